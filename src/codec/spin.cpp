// Spin: one of "/-\|" followed by a backspace, carried on across the run.
#include "codec/spin.h"

#include <cstdio>

namespace tarlo {
namespace {

const char kMarks[] = "/-\\|";
int position = 0;  // lives for the whole run, never reset

}  // namespace

void Spin() {
    ++position;
    if (position < 0 || position > 3) position = 0;
    std::putchar(kMarks[position]);
    std::putchar('\b');
    std::fflush(stdout);
}

}  // namespace tarlo
