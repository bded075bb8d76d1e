// The 2IMG container (.2mg) of Apple II emulators: a 64-byte header, all
// little-endian, then the disk's data. Tarlo writes ProDOS-order images
// with no comment and no creator data, and reads any image whose header,
// data, comment and creator data lie within the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t kTwoImgHeaderSize = 64;

enum class TwoImgFormat : fourbyt { kDosOrder = 0, kProdosOrder = 1, kNibbles = 2 };

// The header of a ProDOS-order image of the given number of 512-byte blocks,
// its data following at 64: creator "TRLO", version 1, flags 0.
std::array<onebyt, kTwoImgHeaderSize> MakeTwoImgHeader(fourbyt blocks);

struct TwoImgImage {
    fourbyt format = 0;       // TwoImgFormat, or another value the file states
    fourbyt flags = 0;        // bit 31 locked; bit 8 with a DOS volume number in bits 0-7
    fourbyt blocks = 0;       // the header's block count (may be 0 but for ProDOS order)
    fourbyt data_offset = 0;
    // The header's data length; in ProDOS order one of 0 is blocks × 512.
    std::uint64_t data_length = 0;
    fourbyt comment_length = 0;       // 0 when there is none
    fourbyt creator_data_length = 0;  // 0 when there is none
};

struct TwoImgRead {
    bool ok = false;
    TwoImgImage image;
    std::string fault;        // what is wrong with the header, when not ok
};

// Reads the header at the start of a file of file_length bytes: the magic,
// a header size of at least 64, and data, comment and creator data that lie
// within the file, behind the header.
TwoImgRead ReadTwoImgHeader(const onebyt* header, std::size_t available, std::uint64_t file_length);

// The blocks of a 2IMG file, as a reader of its disk takes them.
struct TwoImgBody {
    bool ok = false;
    TwoImgImage image;
    bool dos_order = false;    // format 0: a 140 KB floppy in DOS 3.3 sector order
    std::string refusal;       // why the file is no image to read: "holds nibbles (2IMG format 2), not blocks"
};

// Reads the header as ReadTwoImgHeader does, and checks that it describes
// one disk of blocks: a known format other than nibbles, a whole number of
// 512-byte blocks (a DOS-order one a 140 KB floppy), and a block count that
// agrees with the data length (a DOS-order header may give none).
TwoImgBody ReadTwoImgBody(const onebyt* header, std::size_t available, std::uint64_t file_length);

}  // namespace tarlo
