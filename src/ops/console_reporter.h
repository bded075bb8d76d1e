// The command line's reporter: the core's progress steps, progress mark and
// notices in the program's own words, each on the stream it goes to.
#pragma once

#include "base/reporter.h"

namespace tarlo {

class ConsoleReporter : public Reporter {
public:
    void Progress(Step step) override;
    // One of "/-\|" followed by a backspace, carried on from mark to mark.
    void Spin() override;
    void Tell(const Notice& notice) override;

private:
    int spin_position_ = 0;
};

// The reporter of the run: one for the whole run, so that the progress
// mark carries on from one file to the next.
ConsoleReporter& RunReporter();

}  // namespace tarlo
