// GS/ShrinkIt records, hand-made sidecars and expected trees.
#include "support/extract_fixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "codec/lzw2_test_encoder.h"

namespace fixture {
namespace {

// Appends bytes from the most significant down: 0x1234 with 2 bytes gives 0x12 then 0x34.
void PutBE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

std::string ForkBytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < length; ++i) {
        // Appends runs of i % 7 + 1 copies of (i * 37) truncated to a char, each followed by
        // "RSRC". The final resize cuts the pattern at exactly length bytes.
        bytes += std::string(i % 7 + 1, static_cast<char>(i * 37));
        bytes += "RSRC";
    }
    bytes.resize(length);
    return bytes;
}

Thread Lzw2Thread(const std::string& data, twobyt kind) {
    const tarlo::lzwtest::Bytes bytes(data.begin(), data.end());
    const tarlo::lzwtest::Bytes packed = tarlo::lzwtest::EncodeLzw2(bytes);
    Thread thread;
    thread.thread_format = tarlo::kFormatLzw2;
    thread.thread_kind = kind;
    // The CRC and the EOF describe the uncompressed bytes, while data holds the packed form.
    thread.thread_crc = tarlo::lzwtest::Lzw2ThreadCrc(bytes);
    thread.thread_eof = static_cast<fourbyt>(data.size());
    thread.data.assign(packed.begin(), packed.end());
    return thread;
}

Record GsosFile(const std::string& name, const std::optional<std::string>& data,
                const std::optional<std::string>& fork, fourbyt file_type, fourbyt aux_type) {
    Record record;
    record.version_number = 3;
    record.sep = ':';
    record.file_type = file_type;
    record.extra_type = aux_type;
    record.storage_type = fork ? 5 : 1;
    record.threads.push_back(Thread::Filename(name, static_cast<fourbyt>(name.size() + 16)));
    // Threads go in a fixed order: filename, data fork, then resource fork. An absent fork adds no
    // thread.
    if (data) record.threads.push_back(Lzw2Thread(*data, tarlo::kKindDataFork));
    if (fork) record.threads.push_back(Lzw2Thread(*fork, tarlo::kKindResourceFork));
    return record;
}

std::time_t UnixTime(const tarlo::Time& time) {
    std::tm parts{};
    parts.tm_sec = time.second;
    parts.tm_min = time.minute;
    parts.tm_hour = time.hour;
    // The stored fields go straight into tm, except the day, which gets 1 added because tm_mday
    // counts from 1.
    parts.tm_mday = time.day + 1;
    parts.tm_mon = time.month;
    parts.tm_year = time.year;
    // timegm reads the fields as UTC whatever TZ is set to.
    return timegm(&parts);
}

std::uint32_t SidecarDate(const tarlo::Time& time) {
    // 946,684,800 is 2000-01-01 00:00 UTC in Unix time. The cast through int32 turns earlier dates
    // into wrapped values, so one second before gives 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(UnixTime(time) - 946684800));
}

std::string ExpectedSidecar(const std::string& real_name, std::uint32_t created, std::uint32_t modified,
                            std::uint16_t access, std::uint16_t file_type, std::uint32_t aux_type,
                            const std::optional<std::string>& fork) {
    std::string dates;
    // The dates entry is 16 bytes: creation and modification, then two dates marked unknown.
    for (std::uint32_t date : {created, modified, kUnknownDate, kUnknownDate}) PutBE(dates, date, 4);
    std::string finder = "p";
    // Finder info holds 'p', the file type's low byte, the aux type's low 16 bits and "pdos",
    // padded with zeros to 32 bytes.
    PutBE(finder, file_type & 0xFF, 1);
    PutBE(finder, aux_type & 0xFFFF, 2);
    finder += "pdos";
    finder.resize(32, '\0');
    std::string prodos;
    PutBE(prodos, access, 2);
    PutBE(prodos, file_type, 2);
    PutBE(prodos, aux_type, 4);

    const std::vector<std::pair<std::uint32_t, std::string>> entries = {
        {3, real_name}, {8, dates}, {9, finder}, {11, prodos}};
    const std::size_t count = entries.size() + (fork ? 1 : 0);
    std::string head;
    // The AppleDouble magic and version 2, followed by 16 filler bytes and a 2-byte entry count,
    // make a 26-byte header.
    PutBE(head, 0x00051607, 4);
    PutBE(head, 0x00020000, 4);
    head.append(16, '\0');
    PutBE(head, static_cast<std::uint32_t>(count), 2);
    std::string body;
    // Each descriptor is 12 bytes (id, offset, length), and the data begins after them: at 74 for
    // four entries and at 86 with a fork.
    std::size_t offset = 26 + 12 * count;
    for (const auto& [id, bytes] : entries) {
        PutBE(head, id, 4);
        PutBE(head, static_cast<std::uint32_t>(offset), 4);
        PutBE(head, static_cast<std::uint32_t>(bytes.size()), 4);
        body += bytes;
        offset += bytes.size();
    }
    if (fork) {
        PutBE(head, 2, 4);
        PutBE(head, static_cast<std::uint32_t>(offset), 4);
        PutBE(head, static_cast<std::uint32_t>(fork->size()), 4);
        body += *fork;
    }
    return head + body;
}

// The set removes duplicate directory lines and sorts every line, so the result can be compared
// with Tree's sorted output.
std::string ExpectedTree(const std::map<std::string, std::string>& files) {
    std::set<std::string> lines;
    for (const auto& [path, contents] : files) {
        lines.insert(path + "=" + contents);
        // For "a/b/c" this adds "a/" and "a/b/" beside "a/b/c=...".
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            lines.insert(path.substr(0, slash) + "/");
        }
    }
    std::string tree;
    for (const std::string& line : lines) tree += line + "\n";
    return tree;
}

std::uint32_t BigEndian::U16(std::size_t at) const {
    // at() throws std::out_of_range when at + 1 lies past the end.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at)) << 8 |
                                      static_cast<unsigned char>(bytes.at(at + 1)));
}

// Combines two big-endian halves: bytes 00 01 00 02 give 0x00010002.
std::uint32_t BigEndian::U32(std::size_t at) const { return U16(at) << 16 | U16(at + 2); }

mode_t Umask() {
    // The mask can only be read by setting it, so the old value is put back straight away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string Hex4(unsigned value) {
    char text[8];
    // The precision forces at least four digits, and the 16-bit mask keeps it to four: 0xAB gives
    // "00ab".
    std::snprintf(text, sizeof text, "%.4x", value & 0xFFFF);
    return text;
}

}  // namespace fixture
