// Buffered reading from a byte source, for readers that take many small
// pieces (headers) and skip over large ones (thread data).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "base/byte_source.h"
#include "base/types.h"

namespace tarlo {

class BufferedInput {
public:
    // Reads from source, whose current position is taken as the start; it
    // must outlive the input.
    explicit BufferedInput(ByteSource& source, std::size_t buffer_size = 65536);

    // Reads up to count bytes; returns the number read (fewer at the end of
    // the file), or -1 when the read failed before anything arrived.
    ssize_t read(void* destination, std::size_t count);
    // Moves the position by offset bytes; returns false if the seek failed.
    bool skip(off_t offset);
    // Moves to an absolute position; returns false if the seek failed.
    bool seek(off_t position);
    // The position of the next byte read, or -1 if it is unknown.
    off_t tell() const { return position_; }

private:
    ByteSource& source_;
    std::vector<onebyt> buffer_;
    off_t buffer_start_ = 0;   // file offset of buffer_[0]
    std::size_t buffer_fill_ = 0;
    off_t position_ = 0;
};

}  // namespace tarlo
