// LayOutSidecar and ReadSidecar.
#include "host/appledouble.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tarlo {
namespace {

// The header is the magic at 0, the version at 4, bytes 8 to 23 left zero, and the 16-bit entry
// count at 24, for 26 bytes.
constexpr std::size_t kHeaderSize = 26;
// Each descriptor holds three 32-bit values: the entry id, the entry's offset from the file start,
// and its length.
constexpr std::size_t kDescriptorSize = 12;
constexpr std::size_t kDatesSize = 16;
constexpr std::size_t kFinderInfoSize = 32;
constexpr std::size_t kProdosInfoSize = 8;

// Writes into bytes already present: at + 1 must be inside out.
void PutBE16(std::string& out, std::size_t at, twobyt value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

void PutBE32(std::string& out, std::size_t at, fourbyt value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

twobyt GetBE16(const onebyt* p) { return static_cast<twobyt>(p[0] << 8 | p[1]); }

fourbyt GetBE32(const onebyt* p) {
    return static_cast<fourbyt>(p[0]) << 24 | static_cast<fourbyt>(p[1]) << 16 | static_cast<fourbyt>(p[2]) << 8 | p[3];
}

fourbyt SidecarDate(const std::optional<std::time_t>& when) {
    if (!when) return kUnknownSidecarDate;
    // The lower bound also excludes -2^31 itself, because its bit pattern 0x80000000 is
    // kUnknownSidecarDate. For example, midnight 2000-01-02 UTC stores as 86400.
    const std::time_t seconds = *when - kSidecarEpoch;
    // A date the signed 32-bit count cannot hold is as good as unknown.
    if (seconds <= -0x7FFFFFFFLL - 1 || seconds > 0x7FFFFFFFLL) return kUnknownSidecarDate;
    return static_cast<fourbyt>(static_cast<std::int32_t>(seconds));
}

std::optional<std::time_t> HostDate(fourbyt stored) {
    if (stored == kUnknownSidecarDate) return std::nullopt;
    // The stored word is read back as signed, so 0xFFFFFFFF becomes one second before the epoch.
    return kSidecarEpoch + static_cast<std::int32_t>(stored);
}

struct Entry {
    fourbyt id;
    std::string bytes;
};

// pread may return fewer bytes than asked, so the loop goes on until count is met. End of file (0)
// or any error gives false.
bool ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd, bytes, count, offset);
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

// Entries go in a fixed order: real name, dates, Finder info, ProDOS info, then the fork if asked
// for. Each offset is out.size() when that entry is appended.
SidecarHead LayOutSidecar(const SidecarFacts& facts, bool with_fork, fourbyt fork_length) {
    std::vector<Entry> entries;
    entries.push_back({kEntryRealName, facts.real_name});

    std::string dates(kDatesSize, '\0');
    PutBE32(dates, 0, SidecarDate(facts.created));
    PutBE32(dates, 4, SidecarDate(facts.modified));
    // Only the created and modified dates are kept; backup and access are always stored as
    // unknown.
    PutBE32(dates, 8, kUnknownSidecarDate);   // backup
    PutBE32(dates, 12, kUnknownSidecarDate);  // access
    entries.push_back({kEntryFileDates, dates});

    // A ProDOS file's Finder type is 'p', its file type, then its aux type high byte first.
    std::string finder(kFinderInfoSize, '\0');
    finder[0] = 'p';
    finder[1] = static_cast<char>(facts.file_type);
    // The Finder info keeps only the low 16 bits of the aux type; the ProDOS entry below keeps all
    // 32.
    PutBE16(finder, 2, static_cast<twobyt>(facts.aux_type));
    std::memcpy(finder.data() + 4, "pdos", 4);
    entries.push_back({kEntryFinderInfo, finder});

    std::string prodos(kProdosInfoSize, '\0');
    PutBE16(prodos, 0, facts.access);
    PutBE16(prodos, 2, facts.file_type);
    PutBE32(prodos, 4, facts.aux_type);
    entries.push_back({kEntryProdosInfo, prodos});

    const std::size_t count = entries.size() + (with_fork ? 1 : 0);
    SidecarHead head;
    std::string& out = head.bytes;
    // The header and the whole descriptor table are sized first, so each entry's offset taken from
    // out.size() is final. With a fork, count is 5 and the real name starts at 26 + 60 = 86.
    out.assign(kHeaderSize + kDescriptorSize * count, '\0');
    PutBE32(out, 0, kAppleDoubleMagic);
    PutBE32(out, 4, kAppleDoubleVersion);
    // count is at most 5, so it fits the 16-bit field.
    PutBE16(out, 24, static_cast<twobyt>(count));
    std::size_t descriptor = kHeaderSize;
    for (const Entry& entry : entries) {
        PutBE32(out, descriptor, entry.id);
        PutBE32(out, descriptor + 4, static_cast<fourbyt>(out.size()));
        PutBE32(out, descriptor + 8, static_cast<fourbyt>(entry.bytes.size()));
        out += entry.bytes;
        descriptor += kDescriptorSize;
    }
    // Readers elsewhere expect the resource fork last.
    if (with_fork) {
        PutBE32(out, descriptor, kEntryResourceFork);
        // The fork's offset is the end of the head bytes, because the caller writes the fork
        // directly after them.
        PutBE32(out, descriptor + 4, static_cast<fourbyt>(out.size()));
        PutBE32(out, descriptor + 8, fork_length);
        // This is the byte offset within the head of the fork's length field, for rewriting it
        // once the real length is known.
        head.fork_length_at = static_cast<off_t>(descriptor + 8);
    }
    return head;
}

std::optional<SidecarContents> ReadSidecar(int fd, std::string& why) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        why = "cannot be read";
        return std::nullopt;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    onebyt header[kHeaderSize];
    // The size is checked before reading, so a short file gets this reason rather than a read
    // failure.
    if (size < kHeaderSize || !ReadAt(fd, header, kHeaderSize, 0)) {
        why = "is too short for a header";
        return std::nullopt;
    }
    if (GetBE32(header) != kAppleDoubleMagic || GetBE32(header + 4) != kAppleDoubleVersion) {
        why = "is not an AppleDouble version 2 file";
        return std::nullopt;
    }
    const std::size_t count = GetBE16(header + 24);
    // The whole descriptor table must lie inside the file before it is read; count is at most
    // 65,535, so the product cannot overflow.
    if (kHeaderSize + kDescriptorSize * count > size) {
        why = "has more entries than it holds";
        return std::nullopt;
    }
    std::vector<onebyt> descriptors(kDescriptorSize * count);
    if (!ReadAt(fd, descriptors.data(), descriptors.size(), kHeaderSize)) {
        why = "cannot be read";
        return std::nullopt;
    }

    SidecarContents contents;
    bool finder_types = false;
    for (std::size_t i = 0; i < count; ++i) {
        const onebyt* d = descriptors.data() + kDescriptorSize * i;
        const fourbyt id = GetBE32(d);
        // Both values are widened to 64 bits, so offset + length cannot wrap before it is compared
        // with size.
        const std::uint64_t offset = GetBE32(d + 4);
        const std::uint64_t length = GetBE32(d + 8);
        if (offset + length > size) {
            why = "has an entry that reaches past its end";
            return std::nullopt;
        }
        // The buffer has room for 32 bytes; no entry reads more than 8.
        onebyt data[kFinderInfoSize];
        auto read_entry = [&](std::size_t wanted) {
            if (length < wanted) {
                why = "has an entry too short for what it holds";
                return false;
            }
            if (!ReadAt(fd, data, wanted, static_cast<off_t>(offset))) {
                why = "cannot be read";
                return false;
            }
            return true;
        };
        switch (id) {
            // The fork is only located, not read; its bounds were checked above.
            case kEntryResourceFork:
                contents.has_fork = true;
                contents.fork_offset = static_cast<off_t>(offset);
                contents.fork_length = static_cast<fourbyt>(length);
                break;
            case kEntryFileDates:
                // Only the first 8 bytes are used: the created and modified dates. The stored
                // backup and access dates are ignored.
                if (!read_entry(8)) return std::nullopt;
                contents.created = HostDate(GetBE32(data));
                contents.modified = HostDate(GetBE32(data + 4));
                break;
            case kEntryFinderInfo:
                if (!read_entry(8)) return std::nullopt;
                if (data[0] == 'p' && std::memcmp(data + 4, "pdos", 4) == 0) {
                    finder_types = true;
                    // Entry 11 is authoritative whichever order the entries come in. If it came
                    // earlier, Finder types are skipped here; if it comes later, it overwrites
                    // them.
                    if (!contents.has_access) {
                        contents.file_type = data[1];
                        contents.aux_type = GetBE16(data + 2);
                    }
                }
                break;
            case kEntryProdosInfo:
                if (!read_entry(kProdosInfoSize)) return std::nullopt;
                contents.has_access = true;
                contents.access = GetBE16(data);
                // Entry 11 gives a 16-bit file type and a 32-bit aux type; the Finder info gives
                // only 8 and 16 bits. A repeated entry overwrites the one before.
                contents.file_type = GetBE16(data + 2);
                contents.aux_type = GetBE32(data + 4);
                break;
            default: break;  // entries this program does not use
        }
    }
    // Finder info without the ProDOS signature counts for nothing; types then stay at their
    // defaults and has_types is false.
    contents.has_types = contents.has_access || finder_types;
    return contents;
}

}  // namespace tarlo
