// The host files one extracted member becomes, whatever held it (a record
// of an archive, a file of a disk image's volume): its names, chosen once so
// that its forks go together and never replace a file written earlier in
// the run, each file written under a temporary name until it is whole, and
// its AppleDouble sidecar. A fork file or sidecar follows what became of the
// member's main file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "base/time_record.h"
#include "base/types.h"
#include "host/extract_target.h"
#include "host/member_files.h"
#include "host/name_keys.h"

namespace tarlo {

// What a member's files are made from.
struct MemberFacts {
    std::string member;     // the name a refusal gives it
    std::string real_name;  // the name it had on the Apple II, which its sidecar keeps
    fourbyt file_type = 0;
    fourbyt aux_type = 0;
    fourbyt access = 0;
    Time created{};
    Time modified{};
    // The mode its files take, when not the one its access gives (SetFInfo).
    std::optional<mode_t> mode;
};

class MemberWriter {
public:
    // Writes the open file it is given; false when it could not.
    using Fill = std::function<bool(int fd)>;
    using Replace = ExtractDirectory::Replace;

    // target and run_files must outlive the writer.
    MemberWriter(ExtractDirectory& target, RunFiles& run_files) : target_(target), run_files_(run_files) {}

    // Starts a member that writes the files kinds says, named by keys.
    void Start(const MemberKinds& kinds, const NameKeys& keys);
    // Names the member's files from stem, in directory below the extraction
    // directory: stem itself, or a numbered variant when one of its names
    // was written earlier in the run.
    void Name(MemberFacts facts, HostPath directory, const std::string& stem);

    bool named() const { return named_; }
    const MemberNames& names() const { return names_; }
    MainFile main() const { return main_; }

    // In verbose mode, "(as PATH)..." for a file of a renamed member, or
    // one whose name shows what the member's own does not (show).
    void ShowRenamed(const std::string& name, bool show = false) const;

    // Writes name in the member's directory with what fill writes, unless
    // the user declines or the member is refused (then none). A file that
    // fill could not write is dropped (kKept). With set_info it takes the
    // member's date and mode, else (with keys that keep attributes) its
    // date alone. A file of the member's main name tells its companions what
    // became of it.
    std::optional<MainFile> WriteFile(const std::string& name, Replace replace, bool set_info, const Fill& fill);

    // The sidecar beside the main file, with the resource fork fork writes
    // (of fork_length bytes as stated) when given. False when it was not
    // written because the user declined, the member was refused or its
    // main file was kept.
    bool WriteSidecar(const Fill& fork = {}, fourbyt fork_length = 0);

    // The resource fork fill writes, of length bytes as stated: into the
    // sidecar with "appledouble", else into a file of its own beside the
    // main file. Whether it was written.
    bool WriteResourceFork(const Fill& fill, fourbyt length);

private:
    ExtractDirectory& target_;
    RunFiles& run_files_;
    MemberKinds kinds_;
    NameKeys keys_;
    MemberFacts facts_;
    bool named_ = false;
    HostPath directory_;
    MemberNames names_;
    bool renamed_ = false;  // numbered: the names of an earlier member were in the way
    MainFile main_ = MainFile::kPending;
};

}  // namespace tarlo
