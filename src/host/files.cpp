// Host file services over POSIX.
#include "host/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"

namespace tarlo {

int Exists(const char* path) {
    static const char* procName = "Exists";
    struct stat info;
    // lstat, so that a symbolic link counts as the thing that is there
    if (::lstat(path, &info) == 0) return 1;
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    std::fprintf(stderr, "Unable to stat() '%s'\n", path);
    Fatal("Bad stat()", procName);
}

}  // namespace tarlo
