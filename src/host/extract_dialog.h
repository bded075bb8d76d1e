// What an extraction asks and tells whoever runs it: whether a file that
// stands at a target may be replaced, and which members it refuses. The
// command line asks the user and prints; another caller may decide alone.
#pragma once

#include <string>

namespace tarlo {

class ExtractDialog {
public:
    virtual ~ExtractDialog() = default;
    // Something stands at path (shown safely): whether it may be replaced.
    // named: the file is one the progress line does not name.
    virtual bool MakeWayFor(const std::string& path, bool named) = 0;
    // The member (its stored name) is not extracted, for reason.
    virtual void Refused(const std::string& member, const std::string& reason) = 0;
    // The target path (shown safely) cannot be looked up; a fatal error follows.
    virtual void CannotStat(const std::string& path) = 0;
};

}  // namespace tarlo
