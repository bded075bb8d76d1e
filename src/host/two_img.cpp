#include "host/two_img.h"

#include <cstring>

#include "base/byteorder.h"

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
    PutLE16(header.data() + 8, kTwoImgHeaderSize);
    PutLE16(header.data() + 10, 1);
    PutLE32(header.data() + 12, static_cast<fourbyt>(TwoImgFormat::kProdosOrder));
    PutLE32(header.data() + 20, blocks);
    PutLE32(header.data() + 24, kTwoImgHeaderSize);
    PutLE32(header.data() + 28, blocks * kBlockSize);
    return header;
}

TwoImgRead ReadTwoImgHeader(const onebyt* header, std::size_t available, std::uint64_t file_length) {
    TwoImgRead read;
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
        image.data_length = std::uint64_t{image.blocks} * kBlockSize;
    }
    // Each part must lie behind the header and within the file.
    const auto outside = [&](fourbyt offset, std::uint64_t length) {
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
        if (offset == 0) continue;
        if (outside(offset, length)) {
            read.fault = std::string("its 2IMG ") + extra.what + " (" + std::to_string(length) + " bytes at " +
                         std::to_string(offset) + ") lies outside the file";
            return read;
        }
        extra.length = length;
    }
    read.ok = true;
    return read;
}

}  // namespace tarlo
