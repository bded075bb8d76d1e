// The 2IMG header and the two sector orders of a 140 KB floppy image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/byteorder.h"
#include "host/sector_order.h"
#include "host/two_img.h"

namespace tarlo {
namespace {

TEST(TwoImg, HeaderOfAProdosOrderImage) {
    // This is a header for 1,600 blocks; only its first 32 bytes are compared.
    const auto header = MakeTwoImgHeader(1600);
    const onebyt expected[64] = {'2', 'I', 'M', 'G', 'T', 'R', 'L', 'O', 64, 0, 1, 0, 1, 0, 0, 0,
                                 0,   0,   0,   0,   0x40, 0x06, 0, 0, 64, 0, 0, 0, 0, 0x80, 0x0C, 0};
    EXPECT_EQ(0, std::memcmp(header.data(), expected, sizeof expected));
    // The file length is the 64-byte header plus 1,600×512 = 819,200 data bytes.
    const TwoImgRead read = ReadTwoImgHeader(header.data(), header.size(), 64 + 1600 * 512);
    ASSERT_TRUE(read.ok) << read.fault;
    EXPECT_EQ(read.image.format, 1u);
    EXPECT_EQ(read.image.blocks, 1600u);
    EXPECT_EQ(read.image.data_offset, 64u);
    EXPECT_EQ(read.image.data_length, 1600u * 512);
}

// The offsets used follow from the faults: 8 header size, 20 blocks, 24 data offset, 28 data
// length, 32/36 comment, 40/44 creator data.
TEST(TwoImg, HeadersRefused) {
    struct Case {
        const char* what;
        void (*spoil)(onebyt* header);
        std::uint64_t file_length;
        const char* fault;
    };
    // 0xFFFFFF00+512 passes 2^32, so the check needs a sum wider than 32 bits. A zero length with
    // 0xFFFFFFFF blocks gives 0xFFFFFFFF×512 = 2,199,023,255,040. A comment of 2 at 576 needs 578
    // bytes against 577. A comment at 63 overlaps the header.
    const Case cases[] = {
        {"magic", [](onebyt* h) { h[0] = 'X'; }, 64 + 512, "no 2IMG header"},
        {"header size", [](onebyt* h) { PutLE16(h + 8, 48); }, 64 + 512, "its 2IMG header size is 48, less than 64"},
        {"data past the end", [](onebyt*) {}, 64 + 511, "its 2IMG data (512 bytes at 64) lies outside the file"},
        {"data inside the header", [](onebyt* h) { PutLE32(h + 24, 10); }, 64 + 512,
         "its 2IMG data (512 bytes at 10) lies outside the file"},
        {"offset and length past 4 GiB", [](onebyt* h) { PutLE32(h + 24, 0xFFFFFF00); }, 64 + 512,
         "its 2IMG data (512 bytes at 4294967040) lies outside the file"},
        {"no data length, blocks past the end", [](onebyt* h) { PutLE32(h + 28, 0); PutLE32(h + 20, 0xFFFFFFFF); },
         64 + 512, "its 2IMG data (2199023255040 bytes at 64) lies outside the file"},
        {"comment past the end", [](onebyt* h) { PutLE32(h + 32, 576); PutLE32(h + 36, 2); }, 64 + 513,
         "its 2IMG comment (2 bytes at 576) lies outside the file"},
        {"comment in the header", [](onebyt* h) { PutLE32(h + 32, 63); PutLE32(h + 36, 1); }, 64 + 512,
         "its 2IMG comment (1 bytes at 63) lies outside the file"},
        {"creator data past 4 GiB", [](onebyt* h) { PutLE32(h + 40, 576); PutLE32(h + 44, 0xFFFFFFFF); }, 64 + 512,
         "its 2IMG creator data (4294967295 bytes at 576) lies outside the file"},
    };
    for (const Case& c : cases) {
        // A fresh one-block header for each case keeps the spoils apart.
        auto header = MakeTwoImgHeader(1);
        c.spoil(header.data());
        const TwoImgRead read = ReadTwoImgHeader(header.data(), header.size(), c.file_length);
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_EQ(read.fault, c.fault) << c.what;
    }
    // 63 bytes is one short of the header.
    EXPECT_FALSE(ReadTwoImgHeader(MakeTwoImgHeader(1).data(), 63, 1000).ok);
}

// In ProDOS order a data length of 0 means blocks × 512; the comment and
// creator data are where the header says, and none at offset 0.
TEST(TwoImg, LengthsAndExtras) {
    auto header = MakeTwoImgHeader(3);
    // A data length of 0 makes a ProDOS-order reader use blocks×512, here 3×512 = 1,536.
    PutLE32(header.data() + 28, 0);
    PutLE32(header.data() + 16, 0x80000000);
    // The comment sits right after the 1,536 data bytes, and the file ends with its fifth byte.
    PutLE32(header.data() + 32, 64 + 1536);
    PutLE32(header.data() + 36, 5);
    PutLE32(header.data() + 44, 7);  // at offset 0: none
    TwoImgRead read = ReadTwoImgHeader(header.data(), header.size(), 64 + 1536 + 5);
    ASSERT_TRUE(read.ok) << read.fault;
    EXPECT_EQ(read.image.data_length, 1536u);
    EXPECT_EQ(read.image.flags, 0x80000000u);
    EXPECT_EQ(read.image.comment_length, 5u);
    // A creator length of 7 with offset 0 counts as no creator data.
    EXPECT_EQ(read.image.creator_data_length, 0u);
    // Other orders keep the length they give.
    PutLE32(header.data() + 12, static_cast<fourbyt>(TwoImgFormat::kDosOrder));
    read = ReadTwoImgHeader(header.data(), header.size(), 64 + 1536 + 5);
    ASSERT_TRUE(read.ok) << read.fault;
    EXPECT_EQ(read.image.data_length, 0u);
}

// Each 256-byte sector of the image filled with its own number in the order given.
std::vector<onebyt> NumberedSectors() {
    // kFloppyBytes/kSectorSize sectors are each filled with their index; indices past 255 wrap
    // because of s % 256.
    std::vector<onebyt> image(kFloppyBytes);
    for (std::size_t s = 0; s < image.size() / kSectorSize; ++s) {
        std::memset(image.data() + s * kSectorSize, static_cast<int>(s % 256), kSectorSize);
    }
    return image;
}

TEST(SectorOrder, ProdosSectorsGoToTheirDosPlaces) {
    std::vector<onebyt> image = NumberedSectors();
    // Track 1 starts at sector 16, sixteen sectors a track.
    SwapSectorOrder(image.data());
    // Track 1's ProDOS-order sector 1 (the second half of block 8) is DOS sector 14.
    EXPECT_EQ(image[(16 + 14) * kSectorSize], 17);
    EXPECT_EQ(image[(16 + 1) * kSectorSize], 16 + 14);
    EXPECT_EQ(image[(16 + 0) * kSectorSize], 16);
    EXPECT_EQ(image[(16 + 15) * kSectorSize], 16 + 15);
    // Two swaps must restore every sector.
    SwapSectorOrder(image.data());
    EXPECT_EQ(image, NumberedSectors());
}

TEST(SectorOrder, Dos33VolumeFoundByItsVtoc) {
    std::vector<onebyt> image(kFloppyBytes);
    // The volume table is read at track 17, sector 0, that is sector 17×16.
    onebyt* vtoc = image.data() + 17 * 16 * kSectorSize;
    vtoc[1] = 17;
    vtoc[2] = 15;
    vtoc[3] = 3;
    vtoc[0x34] = 35;
    vtoc[0x35] = 16;
    EXPECT_TRUE(HoldsDos33Volume(image.data()));
    // Adding one to field 1, 3, 0x34 or 0x35 must each make the check fail; field 2 is not spoiled
    // here.
    for (std::size_t field : {1u, 3u, 0x34u, 0x35u}) {
        std::vector<onebyt> spoiled = image;
        ++spoiled[17 * 16 * kSectorSize + field];
        EXPECT_FALSE(HoldsDos33Volume(spoiled.data())) << field;
    }
}

// Block 2 holds a volume directory's key block: no previous block, a next
// block inside the volume, storage type $F.
TEST(SectorOrder, ProdosVolumeFoundAtBlock2) {
    std::vector<onebyt> image(kFloppyBytes);
    // Block 2 starts at byte 1,024. Bytes 0–1 are the previous block, bytes 2–3 the next block
    // (3), and the high nibble of byte 4 the storage type.
    onebyt* key = image.data() + 2 * 512;
    key[2] = 3;
    key[4] = 0xF4;
    EXPECT_TRUE(ShowsProdosVolume(image.data(), kFloppyBlocks));
    const struct {
        std::size_t at;
        onebyt value;
    } spoils[] = {{0, 1}, {1, 1}, {3, 2}, {4, 0xE4}, {4, 0x04}};
    for (const auto& spoil : spoils) {
        std::vector<onebyt> spoiled = image;
        spoiled[2 * 512 + spoil.at] = spoil.value;
        EXPECT_FALSE(ShowsProdosVolume(spoiled.data(), kFloppyBlocks)) << spoil.at << " " << int{spoil.value};
    }
}

}  // namespace
}  // namespace tarlo
