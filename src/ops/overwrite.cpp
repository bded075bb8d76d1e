// MakeWayFor.
#include "ops/overwrite.h"

#include <cstdio>

#include "ops/prompt.h"
#include "ops/settings.h"

namespace tarlo {

bool MakeWayFor(const std::string& path, bool named) {
    if (settings.interact) {
        // The verbose progress line already names the file, so the short question is enough unless
        // named says this file is not the one shown.
        if (settings.verbose && !named) {
            std::printf("file exists, overwite");
        } else {
            std::printf("%s exists, overwite", path.c_str());
        }
        // After a no, nothing more is printed on the line.
        if (!AskYesNo()) return false;
    }
    if (settings.verbose) {
        std::printf("overwriting...");
        std::fflush(stdout);
    }
    return true;
}

}  // namespace tarlo
