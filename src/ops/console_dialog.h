// The command line's side of an extraction: asks before a file is replaced
// and prints the members it refuses.
#pragma once

#include "host/extract_dialog.h"

namespace tarlo {

class ConsoleDialog : public ExtractDialog {
public:
    bool MakeWayFor(const std::string& path, bool named) override;
    void Refused(const std::string& member, const std::string& reason) override;
    void CannotStat(const std::string& path) override;
};

// The one dialog of the run.
ConsoleDialog& RunDialog();

}  // namespace tarlo
