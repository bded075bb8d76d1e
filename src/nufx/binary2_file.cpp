// Decoding Binary II header blocks and the SQ header of a squeezed member.
#include "nufx/binary2_file.h"

#include <algorithm>

namespace tarlo {
namespace {

constexpr std::size_t kMaxName = 64;  // the header has room for 64 name characters

// Offsets in a header block.
constexpr std::size_t kAccess = 3;
constexpr std::size_t kFileType = 4;
constexpr std::size_t kAuxType = 5;
constexpr std::size_t kStorageType = 7;
constexpr std::size_t kSizeInBlocks = 8;
constexpr std::size_t kModDate = 10;
constexpr std::size_t kModTime = 12;
constexpr std::size_t kCreateDate = 14;
constexpr std::size_t kCreateTime = 16;
constexpr std::size_t kSecondId = 18;
constexpr std::size_t kLength = 20;  // 3 bytes
constexpr std::size_t kNameLength = 23;
constexpr std::size_t kName = 24;
constexpr std::size_t kBlocksUsed = 117;  // 4 bytes
constexpr std::size_t kFilesToFollow = 127;

// Offsets in the SQ header.
constexpr std::size_t kSqChecksum = 2;
constexpr std::size_t kSqName = 4;

// Little-endian: the low byte comes first.
twobyt Word(const onebyt* bytes) { return static_cast<twobyt>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

bool IsBinary2Header(const onebyt* block) {
    return block[0] == 0x0A && block[1] == 0x47 && block[2] == 0x4C && block[kSecondId] == 0x02;
}

Binary2Header DecodeBinary2Header(const onebyt* block) {
    Binary2Header header;
    header.access = block[kAccess];
    header.file_type = block[kFileType];
    header.aux_type = Word(block + kAuxType);
    header.storage_type = block[kStorageType];
    header.size_in_blocks = Word(block + kSizeInBlocks);
    header.mod_date = Word(block + kModDate);
    header.mod_time = Word(block + kModTime);
    header.create_date = Word(block + kCreateDate);
    header.create_time = Word(block + kCreateTime);
    header.length = block[kLength] | (block[kLength + 1] << 8) | (block[kLength + 2] << 16);
    const std::size_t name_length = std::min<std::size_t>(block[kNameLength], kMaxName);
    header.name.assign(reinterpret_cast<const char*>(block + kName), name_length);
    // The top byte is widened to fourbyt before its shift by 24, so that shift is done unsigned
    // rather than on a promoted int.
    header.blocks_used = static_cast<fourbyt>(block[kBlocksUsed]) | (block[kBlocksUsed + 1] << 8) |
                         (block[kBlocksUsed + 2] << 16) | (static_cast<fourbyt>(block[kBlocksUsed + 3]) << 24);
    header.files_to_follow = block[kFilesToFollow];
    return header;
}

// Rounds up to whole 128-byte blocks: length 129 takes 2 blocks, 256 bytes; length 0 takes none.
off_t Binary2DataBytes(fourbyt length) { return static_cast<off_t>((length + 127) / 128) * kBinary2Block; }

Time ProdosTime(twobyt date, twobyt time) {
    Time t{};
    // Minute is the low 6 bits and hour bits 8 to 12 of the time word; in the date, day is bits 0
    // to 4, month bits 5 to 8 and year bits 9 to 15, so date 0x5A21 is year 45, month 1 and day 1,
    // stored here as 0 and 0.
    t.minute = static_cast<onebyt>(time & 0x3F);
    t.hour = static_cast<onebyt>((time >> 8) & 0x1F);
    t.year = static_cast<onebyt>(date >> 9);
    t.day = static_cast<onebyt>((date & 0x1F) - 1);
    t.month = static_cast<onebyt>(((date >> 5) & 0x0F) - 1);
    return t;
}

Time ProdosDate(twobyt date, twobyt time) {
    Time t = ProdosTime(date, time);
    // A year of 12 is stored as 112, counting from 1900.
    if (t.year < 40) t.year = static_cast<onebyt>(t.year + 100);
    return t;
}

SqueezeHeader DecodeSqueezeHeader(const onebyt* peek, std::size_t peeked) {
    SqueezeHeader header;
    header.squeezed = peeked >= 2 && peek[0] == 0x76 && peek[1] == 0xFF;
    if (!header.squeezed) return header;
    header.checksum = Word(peek + kSqChecksum);
    // Name bytes after the four-byte prefix, at most 64; under five bytes read leaves none.
    const std::size_t available = std::min<std::size_t>(peeked > kSqName ? peeked - kSqName : 0, kMaxName);
    std::size_t name_length = 0;
    while (name_length < available && peek[kSqName + name_length] != 0) ++name_length;
    header.name.assign(reinterpret_cast<const char*>(peek + kSqName), name_length);
    // Two bytes of signature, two of checksum, the name and its 0 byte: a one-letter name gives 6.
    header.length = kSqName + name_length + 1;
    return header;
}

Binary2Listing ListBinary2(ByteSource& source) {
    Binary2Listing listing;
    const off_t size = source.Size();
    off_t position = 0;
    for (;;) {
        onebyt block[kBinary2Block];
        // The members found so far; a fault at index 0 means the file is not Binary II at all.
        const std::size_t index = listing.members.size();
        const ssize_t got = source.ReadAt(block, kBinary2Block, position);
        if (got != static_cast<ssize_t>(kBinary2Block)) {
            listing.fault = index == 0 ? Binary2Fault::kNotBinary2 : Binary2Fault::kCutShort;
            listing.fault_member = index;
            return listing;
        }
        if (!IsBinary2Header(block)) {
            listing.fault = index == 0 ? Binary2Fault::kNotBinary2 : Binary2Fault::kBadHeader;
            listing.fault_member = index;
            return listing;
        }
        Binary2Member member;
        member.header = DecodeBinary2Header(block);
        member.data_start = position + static_cast<off_t>(kBinary2Block);
        position = member.data_start;
        // A directory has no data blocks, so only its header is passed over.
        if (!member.header.directory()) {
            if (member.header.length > 0) {
                // Zeroed first, so bytes past a short read are the zeros DecodeSqueezeHeader
                // expects; a failed read passes 0 bytes.
                onebyt peek[kSqueezeHeaderPeek] = {};
                const ssize_t peeked = source.ReadAt(peek, kSqueezeHeaderPeek, position);
                member.squeeze = DecodeSqueezeHeader(peek, peeked > 0 ? static_cast<std::size_t>(peeked) : 0);
            }
            position += Binary2DataBytes(member.header.length);
        }
        // Taken before the member is moved into the listing.
        const bool more = member.header.files_to_follow > 0;
        listing.members.push_back(std::move(member));
        // A negative size counts as unknown and skips the check; the member whose data overruns is
        // still listed, at fault_member.
        if (size >= 0 && position > size) {
            listing.fault = Binary2Fault::kCutShort;
            listing.fault_member = index;
            return listing;
        }
        // A zero count ends the walk with fault kNone.
        if (!more) return listing;
    }
}

}  // namespace tarlo
