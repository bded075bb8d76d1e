// Writing a member's host files.
#include "ops/member_writer.h"

#include <cstdio>
#include <utility>

#include "base/fatal.h"
#include "base/printable.h"
#include "host/files.h"
#include "host/time.h"
#include "ops/settings.h"

namespace tarlo {

// Clears everything the previous member left behind, so names(), named(), the renamed flag and
// main() never carry over; main_ stays kPending until the main file is written, kept or refused.
void MemberWriter::Start(const MemberKinds& kinds, const NameKeys& keys) {
    kinds_ = kinds;
    keys_ = keys;
    facts_ = MemberFacts();
    named_ = false;
    directory_.clear();
    names_ = MemberNames();
    renamed_ = false;
    main_ = MainFile::kPending;
}

void MemberWriter::Name(MemberFacts facts, HostPath directory, const std::string& stem) {
    named_ = true;
    facts_ = std::move(facts);
    std::string fitted = stem;
    // The stem is fitted to the keys before uniqueness is checked, so the numbered variant is
    // built from the fitted form.
    FitStem(fitted, keys_);
    // Every name a candidate stem would produce is handed to UniqueStem, so the main file, fork
    // file and sidecar are checked together and a member is never split across two stems.
    auto names = [&](const std::string& candidate) {
        return NamesFor(candidate, facts_.file_type, facts_.aux_type, kinds_, keys_).All();
    };
    const std::string unique = run_files_.UniqueStem(target_, directory, fitted, keys_, names);
    // The member counts as renamed only when UniqueStem had to move away from the fitted stem;
    // ShowRenamed relies on this.
    renamed_ = unique != fitted;
    names_ = NamesFor(unique, facts_.file_type, facts_.aux_type, kinds_, keys_);
    directory_ = std::move(directory);
}

void MemberWriter::ShowRenamed(const std::string& name, bool show) const {
    if (!(renamed_ || show) || !settings.verbose) return;
    HostPath path = directory_;
    path.push_back(name);
    std::printf("(as %s)...", ShownName(PathText(path, path.size())).c_str());
    std::fflush(stdout);
}

std::optional<MainFile> MemberWriter::WriteFile(const std::string& name, Replace replace, bool set_info,
                                                const Fill& fill) {
    static const char* procName = "ExtractThread";
    HostPath path = directory_;
    path.push_back(name);
    const bool main = name == names_.main;
    ExtractDirectory::Prepared target = target_.Prepare(path, facts_.member, replace);
    // Prepare gives no directory when the user declines or the member is refused; for the main
    // file this counts as kKept, so its companions follow it.
    if (!target.directory) {
        if (main) main_ = MainFile::kKept;
        return std::nullopt;
    }
    TargetFile output(*target.directory, name);
    if (!output.is_open()) Fatal("Unable to open target path", procName);
    MainFile result = target.replacing ? MainFile::kReplaced : MainFile::kNew;
    // When fill fails, the result is kKept and Commit is skipped, so the temporary file never
    // takes the name and run_files_ does not record it.
    if (!fill(output.fd())) {
        result = MainFile::kKept;
    } else {
        if (set_info) {
            SetFInfo(output, facts_.modified, facts_.access, keys_);
            if (facts_.mode) output.SetMode(*facts_.mode);
        } else if (keys_.KeepsAttributes()) {
            output.SetTime(ExtractedFileTime(facts_.modified, keys_));
        }
        output.Commit(procName);
        // Recording the name lets UniqueStem number a later member that wants it.
        run_files_.Note(directory_, name);
    }
    if (main) main_ = result;
    return result;
}

bool MemberWriter::WriteSidecar(const Fill& fork, fourbyt fork_length) {
    static const char* procName = "ExtractThread";
    const std::string& name = names_.sidecar;
    // Whether the sidecar is written, and how it may replace an existing one, follows what became
    // of the main file.
    std::optional<Replace> replace = CompanionReplace(main_);
    if (!replace) return false;
    HostPath path = directory_;
    path.push_back(name);
    ExtractDirectory::Prepared target = target_.Prepare(path, facts_.member, *replace);
    if (!target.directory) return false;
    SidecarFacts facts;
    facts.real_name = facts_.real_name;
    facts.created = StoredTime(facts_.created);
    facts.modified = StoredTime(facts_.modified);
    facts.access = static_cast<twobyt>(facts_.access);
    facts.file_type = static_cast<twobyt>(facts_.file_type);
    facts.aux_type = facts_.aux_type;
    if (tarlo::WriteSidecar(*target.directory, name, facts, ExtractedFileTime(facts_.modified, keys_), procName, fork,
                            fork_length)) {
        // Only a sidecar that was actually written is recorded for later uniqueness checks.
        run_files_.Note(directory_, name);
    }
    return true;
}

bool MemberWriter::WriteResourceFork(const Fill& fill, fourbyt length) {
    // A sidecar name means the resource fork goes inside the AppleDouble sidecar rather than into
    // a file of its own.
    if (!names_.sidecar.empty()) {
        ShowRenamed(names_.sidecar);
        return WriteSidecar(fill, length);
    }
    ShowRenamed(names_.fork);
    const std::optional<Replace> replace = CompanionReplace(main_);
    return replace && WriteFile(names_.fork, *replace, true, fill).has_value();
}

}  // namespace tarlo
