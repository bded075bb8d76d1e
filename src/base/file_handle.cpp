// FileHandle and the whole-block read and write loops.
#include "base/file_handle.h"

#include <unistd.h>

#include <cerrno>

namespace tarlo {

// The handle owns its descriptor: a valid one is closed when the handle goes away.
FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // Any descriptor held before is closed first; the self check keeps a self-move from
        // closing the descriptor it would then keep.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::close() {
    if (fd_ < 0) return true;
    // Release empties the handle before the close, so even a failed close leaves it empty and the
    // destructor never closes that number again.
    int fd = release();
    return ::close(fd) == 0;
}

ssize_t ReadFull(int fd, void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            // A failure after some bytes arrived reports those bytes: asked for 100 with 40 read,
            // the result is 40 and errno keeps the failure.
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (got == 0) {
            errno = 0;  // a short count at the end of the file is not an error
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t WriteFull(int fd, const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        // A write that takes nothing for a nonzero count ends the loop with the short count
        // instead of retrying.
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace tarlo
