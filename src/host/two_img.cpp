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
    read.image.format = GetLE32(header + 12);
    read.image.blocks = GetLE32(header + 20);
    read.image.data_offset = GetLE32(header + 24);
    read.image.data_length = GetLE32(header + 28);
    const std::uint64_t data_end =
        static_cast<std::uint64_t>(read.image.data_offset) + read.image.data_length;
    if (read.image.data_offset < header_size || data_end > file_length) {
        read.fault = "its 2IMG data (" + std::to_string(read.image.data_length) + " bytes at " +
                     std::to_string(read.image.data_offset) + ") lies outside the file";
        return read;
    }
    read.ok = true;
    return read;
}

}  // namespace tarlo
