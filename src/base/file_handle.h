// A small owner of a low-level (POSIX) file handle, and whole-block reads
// and writes that retry after partial transfers.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tarlo {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release();
    // Closes now, reporting whether the close succeeded.
    bool close();

private:
    int fd_ = -1;
};

// Reads until count bytes arrived or the file ended. Returns the number read,
// or -1 when the read failed before anything arrived. Ending early at the end
// of the file sets errno to 0, so a report of the short read names no stale error.
ssize_t ReadFull(int fd, void* buffer, std::size_t count);

// Writes all count bytes unless the write fails. Returns the number written,
// or -1 when the write failed before anything was written.
ssize_t WriteFull(int fd, const void* buffer, std::size_t count);

}  // namespace tarlo
