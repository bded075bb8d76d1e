// Host file services over POSIX.
#include "host/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "base/settings.h"
#include "host/extract_target.h"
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

mode_t WithUmask(mode_t mode) {
    // The umask can only be read by setting it, so it is read once.
    static const mode_t mask = [] {
        mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mode & ~mask;
}

bool KeepsAttributes() { return settings.typeSuffixes || settings.appleDouble; }

std::time_t ExtractedFileTime(const Time& mod) {
    if (KeepsAttributes()) {
        if (std::optional<std::time_t> stored = StoredTime(mod)) return *stored;
    }
    return ReduceTime(&mod);
}

void SetFInfo(TargetFile& file, const Time& mod, fourbyt access) {
    file.SetTime(ExtractedFileTime(mod));
    if (access == 0xE3 || access == 0xC3) {
        file.SetMode(0644);
    } else if (access == 0x21 || access == 0x01) {
        file.SetMode(0444);
    }
}

}  // namespace tarlo
