// The blocks and sectors of an image in either sector order, and the
// bounds of what can be read.
#include "volume/block_device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/memory_stream.h"
#include "support/disk_images.h"

namespace tarlo {
namespace {

// A 140 KB image in DOS order whose every sector is filled with its DOS
// track and sector.
std::string MarkedDosOrderImage() {
    std::string image(143360, '\0');
    for (std::size_t at = 0; at < image.size(); at += 2) {
        image[at] = static_cast<char>(at / 4096);
        image[at + 1] = static_cast<char>(at / 256 % 16);
    }
    return image;
}

TEST(BlockDevice, ReadsTheSameSectorsAndBlocksInEitherOrder) {
    const std::string dos = MarkedDosOrderImage();
    const std::string prodos = fixture::OtherOrder(dos);
    MemorySource dos_source(dos.data(), dos.size());
    MemorySource prodos_source(prodos.data(), prodos.size());
    const BlockDevice in_dos(dos_source, SectorOrder::kDos);
    const BlockDevice in_prodos(prodos_source, SectorOrder::kProdos);
    EXPECT_EQ(in_dos.blocks(), 280u);
    EXPECT_EQ(in_prodos.blocks(), 280u);
    EXPECT_EQ(in_dos.tracks(), 35u);
    onebyt a[512], b[512];
    for (unsigned track = 0; track < 35; ++track) {
        for (unsigned sector = 0; sector < 16; ++sector) {
            ASSERT_TRUE(in_dos.ReadSector(track, sector, a));
            ASSERT_TRUE(in_prodos.ReadSector(track, sector, b));
            EXPECT_EQ(a[0], track);
            EXPECT_EQ(a[1], sector);
            EXPECT_EQ(std::memcmp(a, b, 256), 0);
        }
    }
    // Block 9 is track 1's ProDOS-order sectors 2 and 3: DOS sectors 13 and 12.
    ASSERT_TRUE(in_dos.ReadBlock(9, a));
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 13);
    EXPECT_EQ(a[257], 12);
    for (fourbyt block = 0; block < 280; block += 7) {
        ASSERT_TRUE(in_dos.ReadBlocks(block, 1, a));
        ASSERT_TRUE(in_prodos.ReadBlocks(block, 1, b));
        EXPECT_EQ(std::memcmp(a, b, 512), 0) << block;
    }
}

TEST(BlockDevice, ReadsNothingPastTheImage) {
    const std::string image(64 + 5 * 512 + 100, 'x');
    MemorySource source(image.data(), image.size());
    const BlockDevice device(source, SectorOrder::kProdos, 64);
    EXPECT_EQ(device.blocks(), 5u);
    onebyt bytes[3 * 512];
    EXPECT_TRUE(device.ReadBlocks(2, 3, bytes));
    EXPECT_FALSE(device.ReadBlocks(3, 3, bytes));
    EXPECT_FALSE(device.ReadBlock(5, bytes));
    EXPECT_FALSE(device.ReadBlocks(0xFFFFFFFF, 2, bytes));
    EXPECT_FALSE(device.ReadSector(0, 16, bytes));
    EXPECT_FALSE(device.ReadSector(1, 0, bytes));  // a whole track is 4 KB
    const BlockDevice bounded(source, SectorOrder::kProdos, 64, 2 * 512);
    EXPECT_EQ(bounded.blocks(), 2u);
    const BlockDevice dos(source, SectorOrder::kDos, 64);
    EXPECT_EQ(dos.blocks(), 0u);  // DOS order reads whole tracks only
}

}  // namespace
}  // namespace tarlo
