// FdSource and FdSink: the whole-block loops of file_handle over a descriptor.
#include "base/fd_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_handle.h"

namespace tarlo {

ssize_t FdSource::Read(void* into, std::size_t count) { return ReadFull(fd_, into, count); }

// pread reads at position without moving the descriptor's file offset, so Read's position stays
// where it was; it loops because pread may return fewer bytes than asked.
ssize_t FdSource::ReadAt(void* into, std::size_t count, off_t position) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, bytes + done, count - done, position + static_cast<off_t>(done));
        if (got < 0) {
            // A call interrupted by a signal is retried instead of being reported as a failure.
            if (errno == EINTR) continue;
            // After a partial read, the bytes already in place are counted; -1 only when nothing
            // arrived.
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (got == 0) {
            // Zero means end of file; errno is cleared so that a report of the short read names no
            // stale error.
            errno = 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// F_GETFD fails on a descriptor that is not open; the flags it returns are not used.
bool FdSource::IsOpen() const { return ::fcntl(fd_, F_GETFD) >= 0; }

// lseek by 0 from SEEK_CUR returns the current offset, and -1 on a descriptor that cannot seek,
// such as a pipe.
off_t FdSource::Tell() { return ::lseek(fd_, 0, SEEK_CUR); }

bool FdSource::Seek(off_t position) { return ::lseek(fd_, position, SEEK_SET) >= 0; }

off_t FdSource::Size() {
    struct stat status;
    return ::fstat(fd_, &status) == 0 ? status.st_size : -1;
}

ssize_t FdSink::Write(const void* bytes, std::size_t count) { return WriteFull(fd_, bytes, count); }

bool FdSink::IsOpen() const { return ::fcntl(fd_, F_GETFD) >= 0; }

off_t FdSink::Tell() { return ::lseek(fd_, 0, SEEK_CUR); }

bool FdSink::Seek(off_t position) { return ::lseek(fd_, position, SEEK_SET) >= 0; }

}  // namespace tarlo
