// The Binary II file: members each behind a 128-byte header block, their
// data in whole 128-byte blocks, a member squeezed with SQ when its data
// starts with the SQ header. Decoding only; the walks that list and extract
// members are the callers'.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/time_record.h"
#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t kBinary2Block = 128;
inline constexpr onebyt kBinary2DirectoryType = 0x0F;

// One header block's fields; numbers of more than one byte are little-endian
// in the block.
struct Binary2Header {
    onebyt access = 0;
    onebyt file_type = 0;
    twobyt aux_type = 0;
    onebyt storage_type = 0;
    twobyt size_in_blocks = 0;
    twobyt mod_date = 0, mod_time = 0;        // ProDOS date and time words
    twobyt create_date = 0, create_time = 0;
    fourbyt length = 0;                       // the data's length, 3 bytes in the block
    std::string name;                         // as stored, high bits kept; at most 64 characters
    fourbyt blocks_used = 0;                  // the whole file's, in the first header
    int files_to_follow = 0;

    bool directory() const { return file_type == kBinary2DirectoryType; }
};

// Whether the block has a header's signature: 0A 47 4C and the id 02.
bool IsBinary2Header(const onebyt* block);

// The fields of a header block (kBinary2Block bytes). A name length beyond
// the header's 64 characters is cut to them.
Binary2Header DecodeBinary2Header(const onebyt* block);

// The bytes that a member's data blocks take up.
off_t Binary2DataBytes(fourbyt length);

// A ProDOS date and time word pair as a stored Time. Day and month are
// stored from 1, so a 0 becomes 255 and reads as invalid.
Time ProdosTime(twobyt date, twobyt time);

// The same as a date of the host: the years 0 to 39 are 2000 to 2039.
Time ProdosDate(twobyt date, twobyt time);

// A squeezed member's data starts with 76 FF, a checksum and its
// 0-terminated name; this many bytes hold that header with a name of 64
// characters.
inline constexpr std::size_t kSqueezeHeaderPeek = 70;

struct SqueezeHeader {
    bool squeezed = false;
    twobyt checksum = 0;       // the sum of the expanded bytes modulo 65,536
    std::string name;          // the file's name when it was squeezed
    std::size_t length = 0;    // the header's bytes, up to the stream
};

// Decodes the start of a member's data: peek holds kSqueezeHeaderPeek
// bytes, of which the first peeked were read and the rest are zeros. A name without its 0 byte among the first 64
// characters (or the bytes given) is cut.
SqueezeHeader DecodeSqueezeHeader(const onebyt* peek, std::size_t peeked);

// One member of a Binary II file, as a walk over the whole file finds it.
struct Binary2Member {
    Binary2Header header;
    off_t data_start = 0;     // the file offset of its data (of the SQ header when squeezed)
    SqueezeHeader squeeze;    // of a member with data
};

// How a walk over the file ended.
enum class Binary2Fault {
    kNone,
    kNotBinary2,   // the first block is not a header
    kCutShort,     // a header block or a member's data runs past the end of the file
    kBadHeader,    // a later block where a header should be is not one
};

struct Binary2Listing {
    std::vector<Binary2Member> members;
    Binary2Fault fault = Binary2Fault::kNone;
    std::size_t fault_member = 0;  // the index of the member the fault was met at
};

// Walks every header of the Binary II file in source, from its start, as
// long as the headers say more files follow.
Binary2Listing ListBinary2(ByteSource& source);

}  // namespace tarlo
