// LockArchive over flock(2). A new archive is made under a temporary name,
// locked, and then linked to its real name, so no other writer can lock it
// before its maker does.
#include "host/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/temp_file.h"

namespace tarlo {
namespace {

constexpr int kAttempts = 100;

// The file a symbolic link names; any other path as it is.
std::string Resolve(const char* name) {
    struct stat status;
    if (::lstat(name, &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    char* real = ::realpath(name, nullptr);
    if (real == nullptr) return name;  // a dangling link stays what it is
    std::string resolved(real);
    std::free(real);
    return resolved;
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether path still names the open file fd (not unlinked, not replaced).
bool StillNamed(int fd, const std::string& path) {
    struct stat open_file, named;
    if (::fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open_file.st_nlink > 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Makes a new, empty, locked archive at path. Returns -1 with errno EEXIST
// when another file took the name first.
int CreateLocked(const std::string& path, std::unique_ptr<RemoveOnSignal>& remove_on_signal, Reporter& reporter) {
    const std::string temporary = MakeTemp(DirectoryOf(path), reporter);
    SignalsHeld held;
    FileHandle file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.is_open()) {
        if (errno != EEXIST) return -1;
        errno = EAGAIN;  // the temporary name was taken: try another
        return -1;
    }
    RemoveOnSignal remove_temporary(AT_FDCWD, temporary);
    if (!LockExclusive(file.get())) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return -1;
    }
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked) {
        remove_on_signal = std::make_unique<RemoveOnSignal>(AT_FDCWD, path);
        return file.release();
    }
    if (link_error == EEXIST) {
        errno = EEXIST;
        return -1;
    }
    // A file system without hard links: create the name directly. Another
    // writer can then open it before it is locked; it finds it empty.
    FileHandle direct(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!direct.is_open()) return -1;
    remove_on_signal = std::make_unique<RemoveOnSignal>(AT_FDCWD, path);
    if (!LockExclusive(direct.get())) {
        int saved = errno;
        ::unlink(path.c_str());
        remove_on_signal.reset();
        errno = saved;
        return -1;
    }
    return direct.release();
}

}  // namespace

ArchiveLock LockArchive(const char* name, bool create, Reporter& reporter) {
    ArchiveLock lock;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        lock.path = Resolve(name);
        lock.created = false;
        lock.file = FileHandle(::open(lock.path.c_str(), O_RDWR | O_CLOEXEC));
        if (!lock.file.is_open()) {
            if (errno != ENOENT || !create) return lock;
            struct stat status;
            if (::lstat(lock.path.c_str(), &status) == 0) {  // a dangling link: nothing to create through
                errno = ENOENT;
                return lock;
            }
            int fd = CreateLocked(lock.path, lock.remove_on_signal, reporter);
            if (fd < 0) {
                if (errno == EEXIST || errno == EAGAIN) continue;
                return lock;
            }
            lock.file = FileHandle(fd);
            lock.created = true;
            return lock;
        }
        if (!LockExclusive(lock.file.get())) {
            int saved = errno;
            lock.file.close();
            errno = saved;
            return lock;
        }
        if (StillNamed(lock.file.get(), lock.path)) return lock;
        lock.file.close();  // another writer replaced or removed it meanwhile
    }
    lock.file.close();
    errno = EAGAIN;
    return lock;
}

}  // namespace tarlo
