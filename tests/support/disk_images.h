// Disk images for the tests of the key "image=": a DOS 3.3 floppy with its
// VTOC, ProDOS volumes with a volume directory at block 2, the sector-order
// conversion and 2IMG files, all built here from the layouts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fixture {

inline constexpr std::size_t kFloppyBytes = 143360;

// A 140 KB DOS 3.3 volume in DOS sector order: a VTOC at track 17, sector 0,
// and every other sector marked with its track and sector.
std::string Dos33Image();

// A ProDOS volume of blocks 512-byte blocks in ProDOS order: the volume
// directory's key block at block 2, every other block marked with its number.
std::string ProdosImage(std::uint32_t blocks);

// A 140 KB image put from one sector order into the other.
std::string OtherOrder(const std::string& image);

// A 2IMG file: its 64-byte header (creator "TEST", version 1) and data.
std::string TwoImgFile(std::uint32_t format, std::uint32_t blocks, const std::string& data);

// A 2IMG file whose header says what is asked: the data, then the comment
// and the creator data, each at the offset its header field gives (0 when
// empty).
struct TwoImgParts {
    std::uint32_t format = 1;
    std::uint32_t blocks = 0;
    std::string data{};
    std::optional<std::uint32_t> data_length{};  // the header's, when not the data's own
    std::string comment{};
    std::string creator_data{};
    std::uint32_t flags = 0;
};
std::string TwoImgFile(const TwoImgParts& parts);

// The header Tarlo writes before a ProDOS-order image of blocks blocks:
// creator "TRLO", the data's length given.
std::string TarloTwoImgHeader(std::uint32_t blocks);

}  // namespace fixture
