// Builds NuFX archives byte by byte for the tests, computing the CRCs unless
// a test overrides a field to make a damaged archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nufx/format.h"

namespace fixture {

using tarlo::fourbyt;
using tarlo::onebyt;
using tarlo::twobyt;

// A Time from calendar values: month 1-12, day 1-31, weekday 1 (Sunday) to 7.
tarlo::Time MakeTime(int year, int month, int day, int hour, int minute, int second, int weekday = 0);

struct Thread {
    twobyt thread_class = tarlo::kClassData;
    twobyt thread_format = tarlo::kFormatStored;
    twobyt thread_kind = tarlo::kKindDataFork;
    twobyt thread_crc = 0;
    std::optional<fourbyt> thread_eof;       // default: the data's length
    std::optional<fourbyt> comp_thread_eof;  // default: the data's length
    std::string data;                        // the stored bytes

    static Thread Data(std::string bytes);
    static Thread Filename(std::string name, fourbyt room);
    static Thread Comment(std::string text, fourbyt room);
};

struct Record {
    std::string name;
    twobyt attrib_count = 64;
    twobyt version_number = 0;
    std::optional<twobyt> total_threads;  // default: the number of threads
    twobyt total_threads_hi = 0;
    twobyt file_sys_id = 1;
    onebyt sep = '/';
    fourbyt access = 0xE3;
    fourbyt file_type = 0x04;
    fourbyt extra_type = 0;
    twobyt storage_type = 1;
    tarlo::Time created{};
    tarlo::Time mod{};
    tarlo::Time archived{};
    twobyt option_size = 0;
    std::optional<twobyt> namelen;  // default: the name's length
    std::optional<twobyt> header_crc;
    std::vector<Thread> threads;
    bool set_high_bits = false;  // store the name with every high bit set
};

struct Archive {
    std::optional<fourbyt> total_records;  // default: the number of records
    tarlo::Time created{};
    tarlo::Time mod{};
    twobyt master_version = 2;
    std::optional<fourbyt> master_eof;  // default: the true length
    std::optional<twobyt> master_crc;
    std::vector<Record> records;
};

std::string BuildRecord(const Record& record);
std::string Build(const Archive& archive);

// A record holding one stored data fork.
Record StoredFile(std::string name, std::string data);

// CRC-16 (0x1021) from seed 0xFFFF: the thread CRC of record version 2 and up.
twobyt ThreadCrc(const std::string& data);

}  // namespace fixture
