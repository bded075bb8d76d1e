/*
 * Builds and checks the 64-byte 2IMG header. MakeTwoImgHeader writes the fixed fields of a
 * ProDOS-order image. ReadTwoImgHeader checks only the magic, the header size, and that each
 * stated region lies within the file. ReadTwoImgBody runs it, then judges whether the result is
 * one disk of 512-byte blocks. Both readers return ok false with a message on the first failed
 * check, and neither touches the data.
 */
#include "host/two_img.h"

#include <cstring>

#include "base/byteorder.h"
#include "host/sector_order.h"

namespace tarlo {
namespace {

constexpr onebyt kMagic[4] = {'2', 'I', 'M', 'G'};
constexpr onebyt kCreator[4] = {'T', 'R', 'L', 'O'};
constexpr fourbyt kBlockSize = 512;

}  // namespace

std::array<onebyt, kTwoImgHeaderSize> MakeTwoImgHeader(fourbyt blocks) {
    std::array<onebyt, kTwoImgHeaderSize> header{};
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    std::memcpy(header.data() + 4, kCreator, sizeof kCreator);
    // Offsets 8 and 10 hold the header size (64) and the version (1); the flags at 16 and the
    // comment and creator fields at 32 to 47 stay zero, which the reader takes as none.
    PutLE16(header.data() + 8, kTwoImgHeaderSize);
    PutLE16(header.data() + 10, 1);
    PutLE32(header.data() + 12, static_cast<fourbyt>(TwoImgFormat::kProdosOrder));
    PutLE32(header.data() + 20, blocks);
    PutLE32(header.data() + 24, kTwoImgHeaderSize);
    // 280 blocks give 143,360 bytes of data at offset 64.
    PutLE32(header.data() + 28, blocks * kBlockSize);
    return header;
}

TwoImgRead ReadTwoImgHeader(const onebyt* header, std::size_t available, std::uint64_t file_length) {
    TwoImgRead read;
    // Fewer than 64 bytes at hand cannot hold the fields read below, which reach offset 48.
    if (available < kTwoImgHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        read.fault = "no 2IMG header";
        return read;
    }
    const twobyt header_size = GetLE16(header + 8);
    if (header_size < kTwoImgHeaderSize) {
        read.fault = "its 2IMG header size is " + std::to_string(header_size) + ", less than 64";
        return read;
    }
    TwoImgImage& image = read.image;
    image.format = GetLE32(header + 12);
    image.flags = GetLE32(header + 16);
    image.blocks = GetLE32(header + 20);
    image.data_offset = GetLE32(header + 24);
    image.data_length = GetLE32(header + 28);
    if (image.data_length == 0 && image.format == static_cast<fourbyt>(TwoImgFormat::kProdosOrder)) {
        // This is computed in 64 bits: 280 blocks and a stated length of 0 give 143,360.
        image.data_length = std::uint64_t{image.blocks} * kBlockSize;
    }
    // Each part must lie behind the header and within the file.
    const auto outside = [&](fourbyt offset, std::uint64_t length) {
        // The sum is taken in 64 bits, since length is 64-bit. Data of 143,360 bytes at 64 in a
        // file of 143,424 bytes lies inside, while an offset of 32 lies inside the header.
        return offset < header_size || offset + length > file_length;
    };
    if (outside(image.data_offset, image.data_length)) {
        read.fault = "its 2IMG data (" + std::to_string(image.data_length) + " bytes at " +
                     std::to_string(image.data_offset) + ") lies outside the file";
        return read;
    }
    // A comment or creator data at offset 0 is none.
    const struct {
        const char* what;
        std::size_t field;
        fourbyt& length;
    } extras[] = {{"comment", 32, image.comment_length}, {"creator data", 40, image.creator_data_length}};
    for (const auto& extra : extras) {
        const fourbyt offset = GetLE32(header + extra.field);
        const fourbyt length = GetLE32(header + extra.field + 4);
        // An offset of 0 leaves the length at 0, whatever the header states.
        if (offset == 0) continue;
        if (outside(offset, length)) {
            read.fault = std::string("its 2IMG ") + extra.what + " (" + std::to_string(length) + " bytes at " +
                         std::to_string(offset) + ") lies outside the file";
            return read;
        }
        // length refers into read.image, so this sets its comment_length or creator_data_length.
        extra.length = length;
    }
    read.ok = true;
    return read;
}

TwoImgBody ReadTwoImgBody(const onebyt* header, std::size_t available, std::uint64_t file_length) {
    TwoImgBody body;
    const TwoImgRead read = ReadTwoImgHeader(header, available, file_length);
    if (!read.ok) {
        // Each refusal begins with a verb, as a clause about the file.
        body.refusal = "is not a 2IMG file: " + read.fault;
        return body;
    }
    // This is copied before any refusal, so a refused body still carries what the header said.
    body.image = read.image;
    const fourbyt format = read.image.format;
    if (format == static_cast<fourbyt>(TwoImgFormat::kNibbles)) {
        body.refusal = "holds nibbles (2IMG format 2), not blocks";
        return body;
    }
    if (format != static_cast<fourbyt>(TwoImgFormat::kDosOrder) &&
        format != static_cast<fourbyt>(TwoImgFormat::kProdosOrder)) {
        body.refusal = "has the unknown 2IMG format " + std::to_string(format);
        return body;
    }
    body.dos_order = format == static_cast<fourbyt>(TwoImgFormat::kDosOrder);
    const std::uint64_t length = read.image.data_length;
    if (body.dos_order && length != kFloppyBytes) {
        body.refusal = "holds " + std::to_string(length) +
                       " bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one";
        return body;
    }
    if (length % kBlockSize != 0) {
        body.refusal = "holds " + std::to_string(length) + " bytes, not a whole number of 512-byte blocks";
        return body;
    }
    // The count and the data must describe one disk; a DOS-order header may give no count.
    const bool counted = read.image.blocks != 0 || !body.dos_order;
    if (counted && read.image.blocks != length / kBlockSize) {
        body.refusal = "has a 2IMG header whose block count (" + std::to_string(read.image.blocks) +
                       ") and data length (" + std::to_string(length) + " bytes) disagree";
        return body;
    }
    // This is reached only in ProDOS order, since DOS order needs 143,360 bytes: a header of 0
    // blocks and data length 0, with its length derived as 0, passes the two tests above.
    if (length == 0) {
        body.refusal = "has a 2IMG header of no blocks and no data";
        return body;
    }
    body.ok = true;
    return body;
}

}  // namespace tarlo
