// Reads back what tarlo wrote: little-endian fields, NuFX dates as stored,
// the records of an archive file cut apart, and the master header checked.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "nufx/format.h"

namespace fixture {

// The little-endian 16-bit value at offset at; out of range throws.
tarlo::fourbyt Le16(const std::string& bytes, std::size_t at);

// The little-endian 32-bit value at offset at; out of range throws.
tarlo::fourbyt Le32(const std::string& bytes, std::size_t at);

// The 8 bytes a Time record is stored as.
std::string TimeBytes(const tarlo::Time& time);

// A host time as a NuFX date in UTC, weekday 1 for Sunday.
tarlo::Time UtcTime(std::time_t when);

// One record of an archive, cut whole from the file by the sizes its
// headers give.
struct RecordBytes {
    std::string bytes;
    std::string name;
    std::vector<std::string> threads;  // the 16-byte thread headers
    std::string data;                  // every thread's stored data
    std::size_t end = 0;               // the offset just past the record, by its headers
};

// The records of an archive file, as many as its master header counts.
std::vector<RecordBytes> Records(const std::string& archive);

// A master header as every writer leaves it: signature, valid CRC, version
// 2, zero reserved areas and an end offset equal to the file's length.
void ExpectSoundMaster(const std::string& archive, tarlo::fourbyt records);

}  // namespace fixture
