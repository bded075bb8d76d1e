// The reader's notices and the damage it read past, in the words of
// tarlo_error.
#pragma once

#include <string>
#include <vector>

#include "base/reporter.h"
#include "nufx/reader.h"

namespace tarlo::api {

// Keeps the words of the first notice it is told, for a refusal to explain.
class KeepingReporter : public Reporter {
public:
    void Progress(Step) override {}
    void Spin() override {}
    void Tell(const Notice& notice) override;

    const std::string& first() const { return first_; }
    bool told(NoticeKind kind) const;

private:
    std::string first_;
    std::vector<NoticeKind> kinds_;
};

// What the first damage found in the archive's structure is, and where.
std::string StructureDamageWords(const ArchiveList& archive);

}  // namespace tarlo::api
