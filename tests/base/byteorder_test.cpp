// The byte-order flag and the helpers that follow it.
#include "base/byteorder.h"

#include <gtest/gtest.h>

#include "nufx/format.h"

namespace tarlo {
namespace {

// An empty result from CheckTypes means it found nothing to complain about. HiLo is 1 on a
// big-endian host and 0 on a little-endian one.
TEST(ByteOrder, CheckTypesFindsTheHostSound) {
    EXPECT_TRUE(CheckTypes().empty());
    EXPECT_EQ(HiLo, std::endian::native == std::endian::big ? 1 : 0);
}

TEST(ByteOrder, CopiesFollowTheFlag) {
    const onebyt number[2] = {0x34, 0x12};
    const onebyt time[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    onebyt out[8];

    // With the fourth argument 1, BCopy reverses the two bytes when its last argument is true and
    // copies them in order when it is false. With 0, the eight bytes stay in order even when it is
    // true.
    BCopy(number, out, 2, 1, false);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x12);

    BCopy(number, out, 2, 1, true);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    BCopy(time, out, 8, 0, true);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], time[i]);

    onebyt block[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // HiSwap exchanges bytes 0 and 3 only when its flag is true. The second call leaves the block
    // as it was.
    HiSwap(block, 0, 3, true);
    EXPECT_EQ(block[0], 0xDD);
    EXPECT_EQ(block[3], 0xAA);
    HiSwap(block, 0, 3, false);
    EXPECT_EQ(block[0], 0xDD);
}

TEST(ByteOrder, LittleEndianLoadsAndStoresRoundTrip) {
    onebyt bytes[4];
    // PutLE32 stores the least significant byte first, and GetLE32 reads it back the same way.
    PutLE32(bytes, 0x12345678);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(GetLE32(bytes), 0x12345678u);
    PutLE16(bytes, 0xBEEF);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(GetLE16(bytes), 0xBEEF);
}

}  // namespace
}  // namespace tarlo
