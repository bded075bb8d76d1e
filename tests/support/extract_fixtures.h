// Fixtures for extraction with the extension keys: records in the shapes
// GS/ShrinkIt writes, and the files a run should leave, laid out by hand.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "support/nufx_builder.h"

namespace fixture {

inline const tarlo::Time kCreated = MakeTime(1993, 1, 15, 14, 5, 9, 6);
inline const tarlo::Time kModified = MakeTime(1994, 2, 1, 10, 0, 0, 3);
inline constexpr std::uint32_t kUnknownDate = 0x80000000;

// length bytes of a resource fork: runs and repeats that LZW shrinks, with
// every byte value among them.
std::string ForkBytes(std::size_t length);

// A thread of the given kind holding data in LZW/2, with its CRC.
Thread Lzw2Thread(const std::string& data, twobyt kind);

// A file as GS/ShrinkIt stores it: a version-3 record named by a filename
// thread, with ':' separators, and the forks given in LZW/2 (storage type 5
// with a resource fork).
Record GsosFile(const std::string& name, const std::optional<std::string>& data,
                const std::optional<std::string>& fork, fourbyt file_type, fourbyt aux_type);

// A stored date read as UTC, as the tests run tarlo in UTC.
std::time_t UnixTime(const tarlo::Time& time);

// A stored date as a sidecar holds it: seconds since 2000-01-01 00:00 UTC.
std::uint32_t SidecarDate(const tarlo::Time& time);

// An AppleDouble sidecar laid out by hand: the header, then entries 3 (the
// real name), 8 (dates), 9 (Finder info) and 11 (ProDOS info), and 2 (the
// resource fork) last when there is one.
std::string ExpectedSidecar(const std::string& real_name, std::uint32_t created, std::uint32_t modified,
                            std::uint16_t access, std::uint16_t file_type, std::uint32_t aux_type,
                            const std::optional<std::string>& fork = std::nullopt);

// What Tree shows for these files ("path" to contents) and the directories
// on their paths.
std::string ExpectedTree(const std::map<std::string, std::string>& files);

// Big-endian numbers in bytes; out of range throws.
struct BigEndian {
    const std::string& bytes;
    std::uint32_t U16(std::size_t at) const;
    std::uint32_t U32(std::size_t at) const;
};

// The process's umask.
mode_t Umask();

// A 16-bit value as four lower-case hex digits.
std::string Hex4(unsigned value);

}  // namespace fixture
