// AppleDouble version 2 sidecars: the file `._NAME` beside NAME that keeps
// what a Linux file cannot (the ProDOS access, file type and aux type, the
// dates and the resource fork) in the form Mac and AppleShare servers read.
// Every number in a sidecar is big-endian.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "base/types.h"

namespace tarlo {

inline constexpr fourbyt kAppleDoubleMagic = 0x00051607;
inline constexpr fourbyt kAppleDoubleVersion = 0x00020000;

// The entry ids a sidecar of this program holds.
inline constexpr fourbyt kEntryResourceFork = 2;
inline constexpr fourbyt kEntryRealName = 3;
inline constexpr fourbyt kEntryFileDates = 8;
inline constexpr fourbyt kEntryFinderInfo = 9;
inline constexpr fourbyt kEntryProdosInfo = 11;

// What a sidecar tells of its file.
struct SidecarFacts {
    std::string real_name;                 // the name on the Apple II (entry 3)
    std::optional<std::time_t> created;    // entry 8; none is stored as unknown
    std::optional<std::time_t> modified;
    twobyt access = 0xE3;                  // entry 11
    twobyt file_type = 0;
    fourbyt aux_type = 0;
};

// A sidecar up to its resource fork: the header, the descriptors and every
// entry's bytes but the fork's, which follow directly when there is one.
struct SidecarHead {
    std::string bytes;
    // Where the fork's length is stored, to be mended when the fork expands
    // to another length than announced; -1 without a fork.
    off_t fork_length_at = -1;
};

// Lays out the sidecar for facts; with a fork, entry 2 comes last and
// announces fork_length bytes.
SidecarHead LayOutSidecar(const SidecarFacts& facts, bool with_fork, fourbyt fork_length);

// What a sidecar read from disk holds.
struct SidecarContents {
    bool has_types = false;  // from entry 11, else from a ProDOS Finder info (entry 9)
    twobyt access = 0xE3;
    bool has_access = false;  // only entry 11 stores the access
    twobyt file_type = 0;
    fourbyt aux_type = 0;
    std::optional<std::time_t> created;
    std::optional<std::time_t> modified;
    off_t fork_offset = 0;  // the resource fork's bytes in the sidecar
    fourbyt fork_length = 0;
    bool has_fork = false;
};

// Reads the sidecar open at fd. A sidecar is outside input: a wrong magic or
// version, a descriptor table or an entry that reaches past the end, or an
// entry too short for what it holds gives none, with why set to the reason.
std::optional<SidecarContents> ReadSidecar(int fd, std::string& why);

// Seconds since 2000-01-01 00:00 UTC, the sidecar's epoch, and back.
inline constexpr std::time_t kSidecarEpoch = 946684800;
inline constexpr fourbyt kUnknownSidecarDate = 0x80000000;

}  // namespace tarlo
