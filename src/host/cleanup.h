// What a terminating signal must undo before the run ends: temporary files
// to remove and archives to cut back to their old length. While any of these
// guards lives, SIGINT, SIGTERM and SIGHUP undo every registered step and end
// the run with status 255; SIGXFSZ is ignored for the whole run, so that a
// write past the file-size limit fails and reaches the normal clean-up.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace tarlo {

// Holds SIGINT, SIGTERM and SIGHUP back for its scope, so that a step and
// the guard that undoes it are made together: a signal that arrives between
// them acts once the scope ends.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// Removes the file name (relative to the directory descriptor directory, or
// AT_FDCWD) if a signal ends the run before Release or the guard's end.
class RemoveOnSignal {
public:
    RemoveOnSignal(int directory, const std::string& name);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    void Release();

private:
    int slot_;
};

// Cuts the open file fd back to length if a signal ends the run before
// Release or the guard's end.
class TruncateOnSignal {
public:
    TruncateOnSignal(int fd, off_t length);
    ~TruncateOnSignal();
    TruncateOnSignal(const TruncateOnSignal&) = delete;
    TruncateOnSignal& operator=(const TruncateOnSignal&) = delete;

    void Release();

private:
    int slot_;
};

// Ignores SIGXFSZ. The driver calls it once, before any operation writes.
void IgnoreFileSizeSignal();

}  // namespace tarlo
