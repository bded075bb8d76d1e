// MemorySource and MemorySink.
#include "base/memory_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarlo {

ssize_t MemorySource::Read(void* into, std::size_t count) {
    const ssize_t got = ReadAt(into, count, static_cast<off_t>(position_));
    // The position moves only by what ReadAt copied, so a read at or past the end leaves it where
    // it was.
    if (got > 0) position_ += static_cast<std::size_t>(got);
    return got;
}

ssize_t MemorySource::ReadAt(void* into, std::size_t count, off_t position) {
    if (position < 0) {
        errno = EINVAL;
        return -1;
    }
    const auto at = static_cast<std::size_t>(position);
    // A position at or past the end leaves nothing: with size 10, at 7 and count 5, three bytes
    // are copied and errno is 0.
    const std::size_t available = at < size_ ? size_ - at : 0;
    const std::size_t taken = std::min(count, available);
    if (taken > 0) std::memcpy(into, bytes_ + at, taken);
    if (taken < count) errno = 0;  // the end of the bytes, not an error
    return static_cast<ssize_t>(taken);
}

bool MemorySource::Seek(off_t position) {
    if (position < 0) return false;
    position_ = static_cast<std::size_t>(position);
    return true;
}

ssize_t MemorySink::Write(const void* bytes, std::size_t count) {
    // Writing past the vector's end grows it first; bytes between the old end and the position
    // become zero.
    if (bytes_.size() < position_ + count) bytes_.resize(position_ + count);
    if (count > 0) std::memcpy(bytes_.data() + position_, bytes, count);
    position_ += count;
    return static_cast<ssize_t>(count);
}

bool MemorySink::Seek(off_t position) {
    if (position < 0) return false;
    position_ = static_cast<std::size_t>(position);
    // A seek past the end grows the vector at once with zero bytes, so the gap is there even if
    // nothing follows it.
    if (bytes_.size() < position_) bytes_.resize(position_);
    return true;
}

}  // namespace tarlo
