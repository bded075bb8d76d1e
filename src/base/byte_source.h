// Where the core reads bytes from: an archive or a file to pack, held by a
// descriptor or in memory. The reader and the codecs read only through it.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tarlo {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads until count bytes arrived or the source ended. Returns the number
    // read, or -1 when the read failed before anything arrived; ending early
    // sets errno to 0, so that a report of the short read names no stale error.
    virtual ssize_t Read(void* into, std::size_t count) = 0;
    // Reads at an absolute position without moving the position of Read;
    // returns as Read does.
    virtual ssize_t ReadAt(void* into, std::size_t count, off_t position) = 0;
    // The position of the next byte Read takes, or -1 when it is unknown.
    virtual off_t Tell() = 0;
    // Moves to an absolute position; false when the source cannot go there.
    virtual bool Seek(off_t position) = 0;
    // The number of bytes the source holds, or -1 when it cannot tell.
    virtual off_t Size() = 0;
    // The descriptor behind the source, whose file position is the source's
    // own, so that the kernel may copy from it; -1 for memory.
    virtual int Descriptor() const { return -1; }
    // Whether the source can be used at all (a descriptor that is open).
    virtual bool IsOpen() const { return true; }
};

}  // namespace tarlo
