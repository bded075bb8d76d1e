// The host files an extracted member becomes. With the extension keys its
// file names carry its ProDOS type ("types": NAME#ttaaaa, a disk image
// NAME.po, the resource fork NAME#ttaaaar) and an AppleDouble sidecar ._NAME
// stands beside its file ("appledouble"; the resource fork then goes into
// the sidecar). The names written in a run are kept, so that no member
// replaces the file of another: a member whose names meet them takes a
// numbered name instead.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/types.h"
#include "host/appledouble.h"
#include "host/extract_target.h"
#include "host/name_keys.h"

namespace tarlo {

// The threads a member has that become files.
struct MemberKinds {
    bool data_fork = false;
    bool disk_image = false;
    bool resource_fork = false;  // counts only with "types" or "appledouble"
};

// The names of a member's files in its directory; a name is empty when the
// member does not write that file.
struct MemberNames {
    std::string data;     // the data fork, or the empty file of a member with only a resource fork
    std::string disk;     // the disk image
    std::string main;     // the file the sidecar describes: data, else disk
    std::string fork;     // the resource fork, with "types" alone
    std::string sidecar;  // with "appledouble"
    std::vector<std::string> All() const;
};

// The names for a member whose host name (without any suffix) is stem.
MemberNames NamesFor(const std::string& stem, fourbyt file_type, fourbyt aux_type, const MemberKinds& kinds,
                     const NameKeys& keys);

// With "longnames", cuts a member's host name so that every name the keys
// make from it stays within 255 bytes; 8.3 names always fit.
void FitStem(std::string& stem, const NameKeys& keys);

// The numbered variant of stem: the number replaces the end of the base (the
// part before the last dot) and the extension stays (ANET.DOC, 1: ANET1.DOC).
// The base keeps 8 characters at most, or with "longnames" the whole name
// keeps the room FitStem leaves.
std::string NumberedStem(const std::string& stem, unsigned number, const NameKeys& keys);

// The files written so far in a run, by their paths below the extraction
// directory.
class RunFiles {
public:
    // The stem a member takes in directory: stem itself unless one of the
    // names it gives was written earlier in the run; then the first numbered
    // variant none of whose names was written in the run or stands on disk.
    std::string UniqueStem(const ExtractDirectory& target, const HostPath& directory, const std::string& stem,
                           const NameKeys& keys,
                           const std::function<std::vector<std::string>(const std::string&)>& names);
    void Note(const HostPath& directory, const std::string& name);

private:
    bool Written(const HostPath& directory, const std::string& name) const;

    std::set<std::string> written_;
    // Per stem the number to try next: the numbers before it are taken, so
    // many members of one name cost no more than one search each.
    std::map<std::string, unsigned> next_number_;
};

// What became of a member's own file, which its sidecar and fork file follow.
enum class MainFile {
    kPending,   // not written yet
    kNew,       // written where nothing stood
    kReplaced,  // written over a file the user let be replaced
    kKept,      // not written: declined, refused or not expanded
};

// How a companion file treats a file at its name after main: none when the
// companion is not written at all, since its file was kept.
std::optional<ExtractDirectory::Replace> CompanionReplace(MainFile main);

// Writes the sidecar name in directory, reported for procedure: the header
// and entries for facts, then, when fork is given, the resource fork that
// fork writes at the file's position (false when it could not: then nothing
// is put in place). An expanded fork of another length than fork_length
// gets its entry's length mended. Returns whether the sidecar was written.
bool WriteSidecar(const TargetDirectory& directory, const std::string& name, const SidecarFacts& facts,
                  std::time_t when, const char* procedure, const std::function<bool(int fd)>& fork = {},
                  fourbyt fork_length = 0);

}  // namespace tarlo
