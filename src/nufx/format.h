// The NuFX archive layout: block sizes, signatures, the in-memory header
// blocks and the codes their fields carry. Numbers are little-endian on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/time_record.h"
#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t MHsize = 48;       // master header block
inline constexpr std::size_t ATTSIZE = 58;      // fixed part of a record header
inline constexpr std::size_t THsize = 16;       // thread header block
inline constexpr std::size_t RECBUFSIZ = 256;   // most further attribute bytes
inline constexpr std::size_t MAXFILENAME = 1024;  // longest namelen accepted

// The signatures: "NuFile" and "NuFX" with the high bit set on every other letter.
inline constexpr onebyt kMasterId[6] = {0x4E, 0xF5, 0x46, 0xE9, 0x6C, 0xE5};
inline constexpr onebyt kHeaderId[4] = {0x4E, 0xF5, 0x46, 0xD8};

struct MHblock {
    onebyt master_id[6];
    twobyt master_crc;
    fourbyt total_records;
    Time created;
    Time mod;
    twobyt master_version;
    onebyt reserved1[8];
    fourbyt master_eof;
    onebyt reserved2[6];
};

// The 58-byte fixed part of a record header, in host order. total_threads is
// kept as its two halves; the low half is the count every operation uses.
struct RHblock {
    onebyt header_id[4];
    twobyt header_crc;
    twobyt attrib_count;
    twobyt version_number;
    twobyt total_threads;
    twobyt total_threads_hi;
    twobyt file_sys_id;
    onebyt sep;
    onebyt sep_hi;
    fourbyt access;
    fourbyt file_type;
    fourbyt extra_type;
    twobyt storage_type;
    Time created;
    Time mod;
    Time archived;
    twobyt option_size;
};

struct THblock {
    twobyt thread_class;
    twobyt thread_format;
    twobyt thread_kind;
    twobyt thread_crc;
    fourbyt thread_eof;
    fourbyt comp_thread_eof;
};

// thread_class values
inline constexpr twobyt kClassMessage = 0;
inline constexpr twobyt kClassControl = 1;
inline constexpr twobyt kClassData = 2;
inline constexpr twobyt kClassFilename = 3;

// thread_kind values of the data class
inline constexpr twobyt kKindDataFork = 0;
inline constexpr twobyt kKindDiskImage = 1;
inline constexpr twobyt kKindResourceFork = 2;

// thread_format values: the compression methods
inline constexpr twobyt kFormatStored = 0;
inline constexpr twobyt kFormatSqueeze = 1;
inline constexpr twobyt kFormatLzw1 = 2;
inline constexpr twobyt kFormatLzw2 = 3;
inline constexpr twobyt kFormatCompress12 = 4;
inline constexpr twobyt kFormatCompress16 = 5;

}  // namespace tarlo

namespace tarlo {

// The start-up check: the host's integer types and byte order, then the
// archive layout constants. Returns a warning line for anything amiss;
// none is fatal.
std::vector<std::string> CheckTypes();

}  // namespace tarlo
