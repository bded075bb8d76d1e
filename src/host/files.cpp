// Host file services over POSIX.
#include "host/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "host/extract_target.h"
#include "host/time.h"

namespace tarlo {

int Exists(const char* path, Reporter& reporter) {
    static const char* const procName = "Exists";
    struct stat info;
    // lstat, so that a symbolic link counts as the thing that is there
    if (::lstat(path, &info) == 0) return 1;
    // ENOTDIR counts as absent too: a component on the way that is not a directory means nothing
    // can stand at path.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    reporter.Tell(Notice{.kind = NoticeKind::kCannotStat, .name = path});
    Fatal("Bad stat()", procName);
}

mode_t CurrentUmask() {
    // "Umask:\t0022" in octal.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            // The space in the format matches any run of whitespace, so the tab in "Umask:\t0022"
            // is skipped and mask becomes octal 022.
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // umask cannot be read without being set, so the previous value it returns is put back at
    // once.
    mode_t current = ::umask(0);
    ::umask(current);
    return current;
}

std::time_t ExtractedFileTime(const Time& mod, const NameKeys& keys) {
    if (keys.KeepsAttributes()) {
        if (std::optional<std::time_t> stored = StoredTime(mod)) return *stored;
    }
    return ReduceTime(&mod);
}

void SetFInfo(TargetFile& file, const Time& mod, fourbyt access, const NameKeys& keys) {
    file.SetTime(ExtractedFileTime(mod, keys));
    // Any other access code sets no mode, so the file keeps TargetFile's default of 0644 before
    // the umask.
    if (access == 0xE3 || access == 0xC3) {
        file.SetMode(0644);
    } else if (access == 0x21 || access == 0x01) {
        file.SetMode(0444);
    }
}

}  // namespace tarlo
