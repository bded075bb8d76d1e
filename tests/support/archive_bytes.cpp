// Reading back archive files for the tests: fields, dates, records and the
// master header.
#include "support/archive_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/crc.h"
#include "support/nufx_builder.h"

namespace fixture {

// The bytes are read with at(), so an offset past the end throws std::out_of_range. Each char is
// cast to onebyt before the shift so that a high-bit byte cannot sign-extend. Bytes 0x34 then 0x12
// give 0x1234.
fourbyt Le16(const std::string& bytes, std::size_t at) {
    return static_cast<onebyt>(bytes.at(at)) | static_cast<onebyt>(bytes.at(at + 1)) << 8;
}

// Joins two 16-bit halves, the low half first.
fourbyt Le32(const std::string& bytes, std::size_t at) { return Le16(bytes, at) | Le16(bytes, at + 2) << 16; }

// Copies the eight bytes of the Time object exactly as they lie in memory.
std::string TimeBytes(const tarlo::Time& time) { return std::string(reinterpret_cast<const char*>(&time), 8); }

// gmtime_r breaks the time down in UTC. tm_year counts from 1900, and tm_mon and tm_wday count
// from 0 with Sunday 0, so each is shifted before MakeTime.
tarlo::Time UtcTime(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return MakeTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                    parts.tm_wday + 1);
}

// Records start at offset 48, after the master header, and as many are read as the 32-bit count at
// offset 8 gives. The header length is at record offset 6 and the name length sits in the header's
// last two bytes. The thread count is at offset 10; each 16-byte thread header holds its data
// length at its own offset 12, and all the data follows the last thread header.
std::vector<RecordBytes> Records(const std::string& archive) {
    std::vector<RecordBytes> records;
    std::size_t at = 48;
    for (fourbyt i = 0; i < Le32(archive, 8); ++i) {
        RecordBytes record;
        // A record header is never read shorter than 60 bytes, whatever attrib_count says.
        std::size_t attrib = std::max<std::size_t>(Le16(archive, at + 6), 60);
        std::size_t namelen = Le16(archive, at + attrib - 2);
        record.name = archive.substr(at + attrib, namelen);
        std::size_t pos = at + attrib + namelen;
        std::size_t data_length = 0;
        for (fourbyt t = 0; t < Le16(archive, at + 10); ++t, pos += 16) {
            record.threads.push_back(archive.substr(pos, 16));
            data_length += Le32(archive, pos + 12);
        }
        record.data = archive.substr(pos, data_length);
        record.bytes = archive.substr(at, pos + data_length - at);
        at = pos + data_length;
        record.end = at;
        records.push_back(record);
    }
    return records;
}

void ExpectSoundMaster(const std::string& archive, fourbyt records) {
    // Checks the 6-byte signature, the CRC at 6, the record count at 8, version 2 at 28, zeros in
    // 30 to 37 and 42 to 47, and the end offset at 38.
    EXPECT_EQ(archive.substr(0, 6), "\x4E\xF5\x46\xE9\x6C\xE5");
    const std::string covered = archive.substr(8, 40);  // the master CRC covers bytes 8 to 47
    EXPECT_EQ(Le16(archive, 6), tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(covered.data()), covered.size()));
    EXPECT_EQ(Le32(archive, 8), records);
    EXPECT_EQ(Le16(archive, 28), 2u);
    EXPECT_EQ(archive.substr(30, 8), std::string(8, '\0'));
    EXPECT_EQ(Le32(archive, 38), archive.size());
    EXPECT_EQ(archive.substr(42, 6), std::string(6, '\0'));
}

}  // namespace fixture
