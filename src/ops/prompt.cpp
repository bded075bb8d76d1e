// AskYesNo: only the first character of the answer counts.
#include "ops/prompt.h"

#include <cstdio>
#include <cstring>

namespace tarlo {

int AskYesNo() {
    std::printf(" (y/n)? ");
    std::fflush(stdout);
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
    // A long answer is read to its end, so the next question starts afresh.
    if (std::strchr(line, '\n') == nullptr) {
        int c;
        do {
            c = std::getchar();
        } while (c != '\n' && c != EOF);
    }
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace tarlo
