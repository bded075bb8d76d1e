// Where the core writes bytes to: an archive, an extracted file, standard
// output, or memory. The codecs write only through it.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tarlo {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes all count bytes unless the write fails. Returns the number
    // written, or -1 when the write failed before anything was written.
    virtual ssize_t Write(const void* bytes, std::size_t count) = 0;
    // The position of the next byte written, or -1 when it is unknown.
    virtual off_t Tell() = 0;
    // Moves to an absolute position (a packer goes back to fill in a header
    // it wrote first); false when the sink cannot go there.
    virtual bool Seek(off_t position) = 0;
    // The descriptor behind the sink, whose file position is the sink's
    // own, so that the kernel may copy into it; -1 for memory.
    virtual int Descriptor() const { return -1; }
    // Whether the sink can be used at all (a descriptor that is open).
    virtual bool IsOpen() const { return true; }
};

}  // namespace tarlo
