// FindArchiveStart and FrameFor. Binary II headers are little-endian,
// MacBinary headers big-endian.
#include "nufx/envelope.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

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
constexpr std::size_t kMacCrc = 124;

off_t RoundUp(off_t length) { return (length + static_cast<off_t>(kBlock) - 1) / kBlock * kBlock; }

std::size_t ReadAt(int fd, onebyt* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool MasterHeaderAt(int fd, off_t offset) {
    onebyt block[MHsize];
    return ReadAt(fd, block, MHsize, offset) == MHsize && IsMasterHeader(block);
}

bool IsBinaryII(const onebyt* header) {
    return header[0] == 0x0A && header[1] == 0x47 && header[2] == 0x4C && header[18] == 0x02;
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

fourbyt GetBE32(const std::string& bytes, std::size_t at) {
    fourbyt value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<onebyt>(bytes[at + i]);
    return value;
}

void PutBE32(std::string& bytes, std::size_t at, fourbyt value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

fourbyt GetLE(const std::string& bytes, std::size_t at, std::size_t count) {
    fourbyt value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | static_cast<onebyt>(bytes[at + i]);
    return value;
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

Envelope FindArchiveStart(int fd, const onebyt* first) {
    Envelope envelope;
    onebyt header[kBlock];
    const std::size_t got = ReadAt(fd, header, kBlock, 0);
    if (got == kBlock) {
        if (IsBinaryII(header) && header[kBnyFileType] == kNufxFileType && MasterHeaderAt(fd, kBlock)) {
            return {EnvelopeKind::kBinaryII, kBlock, false};
        }
        const onebyt name_length = header[kMacNameLength];
        if (header[0] == 0 && header[74] == 0 && name_length >= 1 && name_length <= 63 && MasterHeaderAt(fd, kBlock)) {
            const twobyt crc = CalcCRC(0, header, kMacCrc);
            const bool with_crc = crc == static_cast<twobyt>(header[kMacCrc] << 8 | header[kMacCrc + 1]);
            return {EnvelopeKind::kMacBinary, kBlock, with_crc};
        }
    }
    if (IsOtherForeignFormat(first)) return envelope;

    // The first master header whose signature and CRC both check.
    std::vector<onebyt> window(kScanLimit + MHsize);
    const std::size_t length = ReadAt(fd, window.data(), window.size(), 0);
    for (std::size_t at = 1; at + MHsize <= length && at <= kScanLimit; ++at) {
        if (window[at] == kMasterId[0] && IsMasterHeader(window.data() + at)) {
            return {EnvelopeKind::kOther, static_cast<off_t>(at), false};
        }
    }
    return envelope;
}

EnvelopeFrame FrameFor(const Envelope& envelope, const std::string& old_prefix, off_t old_length, off_t file_size,
                       off_t new_length) {
    EnvelopeFrame frame;
    frame.prefix = old_prefix;
    frame.padding = static_cast<std::size_t>(RoundUp(new_length) - new_length);
    off_t old_stated = old_length;
    if (envelope.kind == EnvelopeKind::kBinaryII) {
        std::string& header = frame.prefix;
        old_stated = GetLE(header, kBnyLength, 3) | GetLE(header, kBnyLengthHigh, 1) << 24;
        const fourbyt length = static_cast<fourbyt>(new_length);
        const fourbyt old_blocks = GetLE(header, kBnyBlocks, 2);
        const fourbyt blocks = ProdosBlocks(length);
        PutLE(header, kBnyBlocks, 2, std::min<fourbyt>(blocks, 0xFFFF));
        PutLE(header, kBnyLength, 3, length & 0xFFFFFF);
        PutLE(header, kBnyLengthHigh, 1, length >> 24);
        // The blocks every member needs: this member's share changes.
        const fourbyt space = GetLE(header, kBnyDiskSpace, 4);
        PutLE(header, kBnyDiskSpace, 4, space >= old_blocks ? space - old_blocks + blocks : blocks);
    } else if (envelope.kind == EnvelopeKind::kMacBinary) {
        std::string& header = frame.prefix;
        old_stated = GetBE32(header, kMacDataLength);
        PutBE32(header, kMacDataLength, static_cast<fourbyt>(new_length));
        if (envelope.macbinary_crc) {
            const twobyt crc = CalcCRC(0, reinterpret_cast<const onebyt*>(header.data()), kMacCrc);
            header[kMacCrc] = static_cast<char>(crc >> 8);
            header[kMacCrc + 1] = static_cast<char>(crc);
        }
    }
    // What followed the archive's blocks (further members, a resource fork)
    // follows the new ones; a stated length that lies never cuts the archive.
    const off_t old_end = envelope.start + RoundUp(std::max(old_stated, old_length));
    frame.suffix_start = std::min(old_end, file_size);
    return frame;
}

}  // namespace tarlo
