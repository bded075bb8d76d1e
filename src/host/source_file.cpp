// OpenSource and IsStorableFile: fstat for the kind of file, fstatfs for the
// pseudo file systems whose regular-looking files have no true size.
#include "host/source_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace tarlo {
namespace {

bool OnPseudoFileSystem(const struct statfs& system) {
    constexpr long kPseudo[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x73636673,  // securityfs
        0x62656570,  // configfs
    };
    for (long magic : kPseudo) {
        if (static_cast<long>(system.f_type) == magic) return true;
    }
    return false;
}

}  // namespace

int OpenSource(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

int OpenEmptySource() { return ::memfd_create("tarlo-empty", MFD_CLOEXEC); }

bool IsStorableFile(int fd) {
    struct stat status;
    struct statfs system;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::fstatfs(fd, &system) != 0 || !OnPseudoFileSystem(system);
}

bool IsStorableFile(const char* path) {
    struct stat status;
    struct statfs system;
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::statfs(path, &system) != 0 || !OnPseudoFileSystem(system);
}

}  // namespace tarlo
