// Damaged archives for the tests and the fuzz seeds: ten records of stored
// data, the eighth with a data fork and a resource fork, cut short or broken
// in the ways an archive is damaged in transfer or storage.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/nufx_builder.h"

namespace fixture {

struct DamagedLayout {
    std::string bytes;                // the sound archive
    std::vector<std::string> names;   // FILE0 to FILE9
    std::vector<std::string> data;    // each record's data fork
    std::string resource;             // FILE7's resource fork
    std::vector<std::size_t> starts;  // where each record starts, then the archive's end
};

inline constexpr std::size_t kDamagedRecords = 10;
inline constexpr std::size_t kForkedRecord = 7;
// The bytes of every record but the forked one: 64 + 5 + 16 + 4,880 = 4,965.
inline constexpr std::size_t kDamagedRecordSize = 4965;

// Records FILE0 to FILE9, each of 4,880 stored bytes of its own letter, so
// that an archive cut at 40,000 bytes keeps its first eight records whole
// and ends inside the ninth one's data.
inline DamagedLayout TenRecords() {
    DamagedLayout layout;
    Archive archive;
    for (std::size_t k = 0; k < kDamagedRecords; ++k) {
        const std::string name = "FILE" + std::to_string(k);
        const char letter = static_cast<char>('a' + k);
        Record record = StoredFile(name, std::string(4880, letter));
        if (k == kForkedRecord) {
            record.threads[0].data.resize(2000);
            layout.resource = std::string(2880, static_cast<char>(letter - 'a' + 'A'));
            Thread fork = Thread::Data(layout.resource);
            fork.thread_kind = tarlo::kKindResourceFork;
            record.threads.push_back(fork);
        }
        layout.names.push_back(name);
        layout.data.push_back(record.threads[0].data);
        archive.records.push_back(record);
    }
    layout.bytes = Build(archive);
    std::size_t at = 48;
    for (const Record& record : archive.records) {
        layout.starts.push_back(at);
        at += BuildRecord(record).size();
    }
    layout.starts.push_back(at);
    return layout;
}

// The archive with one byte of a record's header changed: its file type,
// which the header CRC covers.
inline std::string WithBrokenCrc(const DamagedLayout& layout, std::size_t record) {
    std::string bytes = layout.bytes;
    bytes[layout.starts[record] + 22] ^= 0x01;
    return bytes;
}

// The archive with a record's signature "NuFX" broken in its last letter.
inline std::string WithBrokenSignature(const DamagedLayout& layout, std::size_t record) {
    std::string bytes = layout.bytes;
    bytes[layout.starts[record] + 3] = 'X';
    return bytes;
}

// The archive with garbage inserted behind a record; its master_eof counts
// the garbage, so that only the records tell of it.
inline std::string WithGarbage(const DamagedLayout& layout, std::size_t after, const std::string& garbage) {
    Archive archive;
    std::string records = layout.bytes.substr(48);
    archive.master_eof = static_cast<fourbyt>(layout.bytes.size() + garbage.size());
    archive.total_records = static_cast<fourbyt>(kDamagedRecords);
    std::string master = Build(archive).substr(0, 48);
    records.insert(layout.starts[after + 1] - 48, garbage);
    return master + records;
}

// Bytes that look like record headers and are not: a whole header with a
// wrong CRC, one with too many attributes, and a bare signature.
inline std::string FalseHeaders() {
    std::string garbage(300, '\x20');
    const std::string sound = BuildRecord(StoredFile("FALSE", "x"));
    std::string bad_crc = sound.substr(0, 64 + 5 + 16);
    bad_crc[4] ^= 0x55;
    garbage.replace(10, bad_crc.size(), bad_crc);
    std::string too_many = sound.substr(0, 64);
    too_many[6] = static_cast<char>(0xFF);
    garbage.replace(120, too_many.size(), too_many);
    garbage.replace(290, 4, sound.substr(0, 4));
    return garbage;
}

}  // namespace fixture
