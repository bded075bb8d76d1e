// FindArchiveStart and FrameFor. Binary II headers are little-endian,
// MacBinary headers big-endian.
#include "nufx/envelope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byteorder.h"
#include "base/crc.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

constexpr std::size_t kBlock = 128;           // Binary II and MacBinary both work in 128-byte blocks
constexpr std::size_t kScanLimit = 64 * 1024;  // how far into a file the scan looks for a master header
constexpr onebyt kNufxFileType = 0xE0;

// Binary II header fields.
constexpr std::size_t kBnyFileType = 4;
constexpr std::size_t kBnyBlocks = 8;
constexpr std::size_t kBnyLength = 20;      // three bytes, the fourth at kBnyLengthHigh
constexpr std::size_t kBnyLengthHigh = 116;
constexpr std::size_t kBnyDiskSpace = 117;  // blocks needed by every member

// MacBinary header fields.
constexpr std::size_t kMacNameLength = 1;
constexpr std::size_t kMacDataLength = 83;
constexpr std::size_t kMacResourceLength = 87;
constexpr std::size_t kMacVersionOneZeros = 99;  // bytes 99 to 125 are zero in the first version
constexpr std::size_t kMacCrc = 124;
constexpr fourbyt kMacVersionOneForkLimit = 0x7FFFFF;

// The master header's master_eof.
constexpr std::size_t kMasterEof = 38;

off_t RoundUp(off_t length) { return (length + static_cast<off_t>(kBlock) - 1) / kBlock * kBlock; }

std::size_t ReadAt(ByteSource& source, onebyt* buffer, std::size_t count, off_t offset) {
    const ssize_t got = source.ReadAt(buffer, count, offset);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool MasterHeaderAt(ByteSource& source, off_t offset) {
    onebyt block[MHsize];
    return ReadAt(source, block, MHsize, offset) == MHsize && IsMasterHeader(block);
}

bool IsBinaryII(const onebyt* header) {
    return header[0] == 0x0A && header[1] == 0x47 && header[2] == 0x4C && header[18] == 0x02;
}

fourbyt BE32(const onebyt* bytes) {
    return static_cast<fourbyt>(bytes[0]) << 24 | static_cast<fourbyt>(bytes[1]) << 16 |
           static_cast<fourbyt>(bytes[2]) << 8 | bytes[3];
}

// The length of the member a Binary II header stands for.
fourbyt BinaryIILength(const onebyt* header) {
    return (GetLE32(header + kBnyLength) & 0xFFFFFF) | fourbyt{header[kBnyLengthHigh]} << 24;
}

// The first offset from from on, not past the scanned 64 KiB, where a whole
// master header lies before end; -1 when there is none.
off_t ScanForMaster(ByteSource& source, std::size_t from, off_t end) {
    std::vector<onebyt> window(kScanLimit + MHsize);
    const std::size_t got = ReadAt(source, window.data(), window.size(), 0);
    const std::size_t length = end < static_cast<off_t>(got) ? static_cast<std::size_t>(std::max<off_t>(end, 0)) : got;
    for (std::size_t at = from; at + MHsize <= length && at <= kScanLimit; ++at) {
        if (window[at] == kMasterId[0] && IsMasterHeader(window.data() + at)) return static_cast<off_t>(at);
    }
    return -1;
}

// A Binary II file holds an archive only in its first member: at its start,
// or, in a member of file type $E0, behind the program of a self-extracting
// archive. Only a member of that type is the envelope writers keep.
Envelope InBinaryII(ByteSource& source, const onebyt* header) {
    const bool archive_first = MasterHeaderAt(source, kBlock);
    if (header[kBnyFileType] != kNufxFileType) {
        return archive_first ? Envelope{EnvelopeKind::kOther, kBlock, false, 0} : Envelope{};
    }
    const off_t length = BinaryIILength(header);
    if (archive_first) return {EnvelopeKind::kBinaryII, kBlock, false, length};
    const off_t at = ScanForMaster(source, kBlock + 1, static_cast<off_t>(kBlock) + length);
    if (at < 0) return {};
    return {EnvelopeKind::kOther, at, false, 0};
}

// Whether header is a sound MacBinary header around the archive of master
// header master at 128, in a file of file_size bytes; with_crc tells a
// MacBinary II header from one of the first version. Two zero bytes and a
// small name length are common by chance, so the lengths must hold the
// archive and fit the file, and the header must pass its CRC or, without
// one, have the first version's zeros and fork limits.
bool IsMacBinary(const onebyt* header, const onebyt* master, off_t file_size, bool& with_crc) {
    const onebyt name_length = header[kMacNameLength];
    if (header[0] != 0 || header[74] != 0 || header[82] != 0 || name_length < 1 || name_length > 63) return false;
    const fourbyt data = BE32(header + kMacDataLength);
    const fourbyt resource = BE32(header + kMacResourceLength);
    if (data < GetLE32(master + kMasterEof)) return false;
    // The last fork often comes without its padding.
    const off_t forks_end = resource == 0 ? static_cast<off_t>(kBlock) + data
                                          : static_cast<off_t>(kBlock) + RoundUp(data) + resource;
    if (forks_end > file_size) return false;
    const bool zeros = std::all_of(header + kMacVersionOneZeros, header + kMacCrc + 2, [](onebyt b) { return b == 0; });
    if (zeros && data <= kMacVersionOneForkLimit && resource <= kMacVersionOneForkLimit) {
        with_crc = false;
        return true;
    }
    with_crc = CalcCRC(0, header, kMacCrc) == static_cast<twobyt>(header[kMacCrc] << 8 | header[kMacCrc + 1]);
    return with_crc;
}

// The foreign formats the reader names, a Binary II file aside: an archive
// stored inside one of them is that format's member, not an envelope's.
bool IsOtherForeignFormat(const onebyt* raw) {
    auto starts = [raw](const char* text) { return std::memcmp(raw, text, std::strlen(text)) == 0; };
    return (raw[0] == 0x1F && (raw[1] == 0x1E || raw[1] == 0x9D)) || (raw[0] == 0xFF && raw[1] == 0x1F) ||
           (raw[0] == 0x76 && raw[1] == 0xFF) || (raw[0] == 0x50 && raw[1] == 0x4B && raw[2] == 0x03 && raw[3] == 0x04) ||
           starts("ZOO") || (raw[0] == 0x1A && raw[1] == 0x08) || starts("SIT!") || starts("<ar>") || starts("!<arch>") ||
           starts("#! /bin/sh") || starts("#!/bin/sh") || starts("GIF87a");
}

void PutBE32(std::string& bytes, std::size_t at, fourbyt value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PutLE(std::string& bytes, std::size_t at, std::size_t count, fourbyt value) {
    for (std::size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The ProDOS blocks a file of length bytes takes: its data blocks, and the
// index blocks of a sapling or tree file.
fourbyt ProdosBlocks(fourbyt length) {
    const fourbyt data = std::max<fourbyt>(1, (length + 511) / 512);
    if (data == 1) return 1;
    if (data <= 256) return data + 1;
    return data + (data + 255) / 256 + 1;
}

}  // namespace

const char* EnvelopeName(EnvelopeKind kind) {
    switch (kind) {
        case EnvelopeKind::kBinaryII: return "a Binary II envelope";
        case EnvelopeKind::kMacBinary: return "a MacBinary envelope";
        default: return "another file";
    }
}

bool IsMasterHeader(const onebyt* block) {
    if (std::memcmp(block, kMasterId, sizeof kMasterId) != 0) return false;
    return CalcCRC(0, block + 8, MHsize - 8) == static_cast<twobyt>(block[6] | block[7] << 8);
}

bool ShowsArchiveSignature(const onebyt* bytes, std::size_t size) {
    if (size >= sizeof kMasterId && std::memcmp(bytes, kMasterId, sizeof kMasterId) == 0) return true;
    if (size >= kBlock && IsBinaryII(bytes)) return true;
    for (std::size_t at = 0; at + MHsize <= size; ++at) {
        const void* hit = std::memchr(bytes + at, kMasterId[0], size - MHsize + 1 - at);
        if (hit == nullptr) return false;
        at = static_cast<std::size_t>(static_cast<const onebyt*>(hit) - bytes);
        if (IsMasterHeader(bytes + at)) return true;
    }
    return false;
}

Envelope FindArchiveStart(ByteSource& source, const onebyt* first) {
    onebyt header[kBlock];
    const bool whole_block = ReadAt(source, header, kBlock, 0) == kBlock;
    if (IsBinaryII(first)) return whole_block ? InBinaryII(source, header) : Envelope{};
    onebyt master[MHsize];
    const off_t size = whole_block ? source.Size() : -1;
    if (whole_block && ReadAt(source, master, MHsize, kBlock) == MHsize && IsMasterHeader(master) && size >= 0) {
        bool with_crc = false;
        if (IsMacBinary(header, master, size, with_crc)) {
            return {EnvelopeKind::kMacBinary, kBlock, with_crc, static_cast<off_t>(BE32(header + kMacDataLength))};
        }
    }
    if (IsOtherForeignFormat(first)) return {};
    const off_t at = ScanForMaster(source, 1, static_cast<off_t>(kScanLimit + MHsize));
    if (at < 0) return {};
    return {EnvelopeKind::kOther, at, false, 0};
}

bool LengthPastEnd(const Envelope& envelope, off_t file_size) {
    return envelope.kind == EnvelopeKind::kBinaryII && envelope.start + envelope.stated_length > file_size;
}

EnvelopeFrame FrameFor(const Envelope& envelope, const OldEnvelope& old, off_t new_length) {
    EnvelopeFrame frame;
    frame.prefix = old.prefix;
    const off_t archive_end = envelope.start + old.archive_length;
    if (envelope.kind != EnvelopeKind::kBinaryII && envelope.kind != EnvelopeKind::kMacBinary) {
        frame.suffix_start = std::min(archive_end, old.file_size);
        return frame;
    }
    std::string& header = frame.prefix;
    const bool binary2 = envelope.kind == EnvelopeKind::kBinaryII;
    const auto* raw = reinterpret_cast<const onebyt*>(header.data());
    const off_t stated = binary2 ? BinaryIILength(raw) : BE32(raw + kMacDataLength);
    if (stated < old.archive_length) {
        // A member too short for the archive: only the zeros that end the
        // archive's last block can be taken for padding.
        frame.suffix_start = std::min(archive_end + old.zeros_after, old.file_size);
    } else {
        // What the member held after the archive and its zeros stays in it.
        const off_t member_end = std::min(envelope.start + stated, old.file_size);
        if (member_end > archive_end + old.zeros_after) {
            frame.tail_start = archive_end;
            frame.tail_length = member_end - archive_end;
        }
        frame.suffix_start = std::min(envelope.start + RoundUp(stated), old.file_size);
    }
    const off_t member_length = new_length + frame.tail_length;
    frame.padding = static_cast<std::size_t>(RoundUp(member_length) - member_length);

    const fourbyt length = static_cast<fourbyt>(member_length);
    if (binary2) {
        const fourbyt old_blocks = GetLE16(raw + kBnyBlocks);
        const fourbyt blocks = ProdosBlocks(length);
        PutLE(header, kBnyBlocks, 2, std::min<fourbyt>(blocks, 0xFFFF));
        PutLE(header, kBnyLength, 3, length & 0xFFFFFF);
        PutLE(header, kBnyLengthHigh, 1, length >> 24);
        // The blocks every member needs: this member's share changes.
        const fourbyt space = GetLE32(raw + kBnyDiskSpace);
        PutLE(header, kBnyDiskSpace, 4, space >= old_blocks ? space - old_blocks + blocks : blocks);
    } else {
        PutBE32(header, kMacDataLength, length);
        if (envelope.macbinary_crc) {
            const twobyt crc = CalcCRC(0, reinterpret_cast<const onebyt*>(header.data()), kMacCrc);
            header[kMacCrc] = static_cast<char>(crc >> 8);
            header[kMacCrc + 1] = static_cast<char>(crc);
        }
    }
    return frame;
}

}  // namespace tarlo
