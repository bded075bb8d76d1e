// The checks the writer makes of what a caller hands it, and the record
// fields an entry becomes. A failed check throws WriterFailure, which the C
// boundary turns into the writer's status and words.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "nufx/format.h"
#include "tarlo/tarlo.h"

namespace tarlo::api {

class WriterFailure : public std::exception {
public:
    WriterFailure(tarlo_status status, std::string words) : status_(status), words_(std::move(words)) {}
    const char* what() const noexcept override { return words_.c_str(); }
    tarlo_status status() const { return status_; }

private:
    tarlo_status status_;
    std::string words_;
};

[[noreturn]] void FailWriter(tarlo_status status, std::string words);

// The longest part and the farthest archive offset: lengths and offsets are 32 bits.
inline constexpr std::uint64_t kLargestOffset = 0xFFFFFFFF;
// A record count is 32 bits on disk, but archives hold at most this many.
inline constexpr std::uint32_t kMostEntries = 65535;

struct EntryFields {
    RHblock header{};  // the fields the caller gave; version, threads and archived date are the writer's
    std::string name;  // the bytes as given
};

// The checked fields of entry: a name of 1 to 1,024 bytes without a byte
// that reads as NUL (0x00, or 0x80 with its high bit cleared), a separator that
// fits a byte, a file_sys_id and storage type that fit 16 bits, real dates.
EntryFields CheckedEntry(const tarlo_entry& entry);

// The date record for time: year 0 is no date, all zero bytes; else a real
// date from 1900 to 2155, with its day of the week.
Time CheckedTime(const tarlo_time& time, const char* which);

// The block size of a disk image record with this storage_type: older
// archives hold 0 to 3, read as 512.
std::uint32_t DiskBlockSize(twobyt storage_type);

}  // namespace tarlo::api
