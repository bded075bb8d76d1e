// ConsoleDialog: the question of MakeWayFor, and refusals on standard error.
#include "ops/console_dialog.h"

#include <cstdio>

#include "base/printable.h"
#include "ops/overwrite.h"
#include "ops/settings.h"

namespace tarlo {

bool ConsoleDialog::MakeWayFor(const std::string& path, bool named) { return tarlo::MakeWayFor(path, named); }

void ConsoleDialog::Refused(const std::string& member, const std::string& reason) {
    if (settings.verbose) std::printf("\n");  // ends the progress line
    std::fflush(stdout);
    std::fprintf(stderr, "Unable to extract '%s': %s\n", ShownName(member).c_str(), reason.c_str());
}

void ConsoleDialog::CannotStat(const std::string& path) {
    std::fflush(stdout);
    std::fprintf(stderr, "Unable to stat() '%s'\n", path.c_str());
}

ConsoleDialog& RunDialog() {
    static ConsoleDialog dialog;
    return dialog;
}

}  // namespace tarlo
