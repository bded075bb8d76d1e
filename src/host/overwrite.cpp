// MakeWayFor and CreateNewFile.
#include "host/overwrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/fatal.h"
#include "base/settings.h"
#include "host/files.h"
#include "host/prompt.h"

namespace tarlo {

bool MakeWayFor(const char* path, const char* procedure) {
    // Nothing at the path: there is nothing to ask about or remove, and the caller may create the
    // file.
    if (!Exists(path)) return true;
    if (settings.interact) {
        if (settings.verbose) {
            std::printf("file exists, overwite");
        } else {
            std::printf("%s exists, overwite", path);
        }
        // Without interact set, whatever exists is removed without a question.
        if (!AskYesNo()) return false;
    }
    if (settings.verbose) {
        std::printf("overwriting...");
        // The progress line has no newline, so it is flushed to show before the removal.
        std::fflush(stdout);
    }
    if (::unlink(path) != 0) Fatal("Unable to remove existing file", procedure);
    return true;
}

int CreateNewFile(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC, 0644);
}

}  // namespace tarlo
