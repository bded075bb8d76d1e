// The files of a disk image's volume as x, e and p give them under the key
// "files": written below a directory named for the record, holding the
// volume's tree, with their forks, types and dates as the members of an
// archive get them (the same keys, the same guard against clashing names),
// a locked file read-only; or their data forks printed.
#pragma once

#include <string>

#include "host/extract_target.h"
#include "host/member_files.h"
#include "host/name_keys.h"
#include "volume/volume.h"

namespace tarlo {

// The host name of a component of a volume's path, made as a stored name's
// is; a name no host can hold (empty, only dots, holding a '/' or a
// control character) is changed visibly, and changed is set.
std::string VolumeHostName(const std::string& name, const NameKeys& keys, bool& changed);

class VolumeExtractor {
public:
    // target and run_files must outlive the extractor.
    VolumeExtractor(ExtractDirectory& target, RunFiles& run_files) : target_(target), run_files_(run_files) {}

    // Writes the volume's tree into top, a directory below the extraction
    // directory, for the record whose stored name is record_name. Sets
    // damaged for a fork that did not read whole.
    void Extract(const std::string& record_name, const Volume& volume, const HostPath& top, bool& damaged);

private:
    ExtractDirectory& target_;
    RunFiles& run_files_;
};

// Prints the data forks of the volume's files to standard output, each
// under its name in verbose mode. Sets damaged for one that did not read
// whole.
void PrintVolume(const std::string& record_name, const Volume& volume, bool& damaged);

}  // namespace tarlo
