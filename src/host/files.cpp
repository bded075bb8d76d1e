// Host file services over POSIX.
#include "host/files.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "host/time.h"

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

void CreateSubdir(const char* path) {
    static const char* procName = "CreateSubdir";
    struct stat info;
    if (::stat(path, &info) == 0) return;
    if (errno != ENOENT) Fatal("Unable to create dir", procName);
    if (::mkdir(path, 0755) != 0) Fatal("Unable to create subdir", procName);
}

void SetFInfo(const char* path, const Time& mod, fourbyt access) {
    std::time_t when = ReduceTime(&mod);
    struct timeval times[2] = {{when, 0}, {when, 0}};
    (void)::utimes(path, times);
    if (access == 0xE3 || access == 0xC3) {
        (void)::chmod(path, 0644);
    } else if (access == 0x21 || access == 0x01) {
        (void)::chmod(path, 0444);
    }
}

}  // namespace tarlo
