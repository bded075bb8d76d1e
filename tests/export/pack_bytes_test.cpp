// PackBytes: each kind of run, and the bounds of the packed and unpacked bytes.
#include "export/pack_bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/codec_bytes.h"

namespace tarlo {
namespace {

using fixture::Bytes;

// Each flag byte keeps the run kind in its top two bits and the count less one in its low six. So
// 0x43 is kind 01 with n=4, and 0x81 is kind 10 with two 4-byte groups. 0xC1 is kind 11, giving
// 4×2 bytes, and 0xFF gives 4×64 = 256.
TEST(PackBytes, UnpacksEveryKindOfRun) {
    struct Case {
        const char* label;
        Bytes packed;
        Bytes expected;
    };
    const Case kCases[] = {
        {"bytes as they are", {0x02, 1, 2, 3}, {1, 2, 3}},
        {"64 bytes as they are", fixture::Cat({{0x3F}, Bytes(64, 9)}), Bytes(64, 9)},
        {"one byte repeated", {0x43, 7}, {7, 7, 7, 7}},
        {"one byte 64 times", {0x7F, 5}, Bytes(64, 5)},
        {"four bytes repeated", {0x81, 1, 2, 3, 4}, {1, 2, 3, 4, 1, 2, 3, 4}},
        {"four bytes 64 times", {0xBF, 1, 2, 3, 4}, [] {
             Bytes b;
             for (int i = 0; i < 64; ++i) b.insert(b.end(), {1, 2, 3, 4});
             return b;
         }()},
        {"one byte four times n", {0xC1, 6}, Bytes(8, 6)},
        {"one byte 256 times", {0xFF, 3}, Bytes(256, 3)},
        {"runs one after another", {0x00, 9, 0x41, 8, 0x80, 1, 2, 3, 4, 0xC0, 7}, {9, 8, 8, 1, 2, 3, 4, 7, 7, 7, 7}},
        {"nothing", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // The 0xEE fill lets the last check catch any byte written past result.written.
        std::vector<onebyt> output(1024, 0xEE);
        const PackBytesResult result = UnpackBytes(c.packed, output);
        EXPECT_EQ(result.end, PackBytesEnd::kWhole);
        // A whole input must be read to its last byte, so read equals the packed size.
        EXPECT_EQ(result.read, c.packed.size());
        ASSERT_EQ(result.written, c.expected.size());
        EXPECT_EQ(Bytes(output.begin(), output.begin() + result.written), c.expected);
        EXPECT_EQ(output[result.written], 0xEE);
    }
}

// Each input starts with a whole two-byte run, then a run whose data falls short: 0x02 wants three
// bytes, 0x81 four, and 0x40 and 0xC0 one each. Both counts stop at that run's flag, offset 2,
// with nothing of it written.
TEST(PackBytes, StopsAtARunCutShort) {
    for (const Bytes& packed : {Bytes{0x41, 1, 0x02, 1, 2}, Bytes{0x41, 1, 0x81, 1, 2, 3}, Bytes{0x41, 1, 0x40},
                                Bytes{0x41, 1, 0xC0}}) {
        std::vector<onebyt> output(64);
        const PackBytesResult result = UnpackBytes(packed, output);
        EXPECT_EQ(result.end, PackBytesEnd::kCutShort);
        EXPECT_EQ(result.written, 2u);
        EXPECT_EQ(result.read, 2u);  // the flag of the run cut short
    }
}

TEST(PackBytes, NeverWritesPastTheOutput) {
    // 10 runs of 256 into 1,000 bytes: 3 runs fit, the 4th would not.
    Bytes packed;
    // Each 0xFF flag with its one data byte gives 256 bytes. After three runs (768) the fourth
    // would reach 1,024, past 1,000.
    for (int i = 0; i < 10; ++i) packed.insert(packed.end(), {0xFF, static_cast<onebyt>(i)});
    // The extra byte past the 1,000-byte span shows that nothing is written beyond it.
    std::vector<onebyt> output(1000 + 1, 0xEE);
    const PackBytesResult result = UnpackBytes(packed, std::span<onebyt>(output).first(1000));
    EXPECT_EQ(result.end, PackBytesEnd::kTooLong);
    EXPECT_EQ(result.written, 768u);
    // 6 is three flag-and-data pairs; the fourth run is not read or written even in part, so
    // output[768] keeps its fill.
    EXPECT_EQ(result.read, 6u);
    EXPECT_EQ(output[768], 0xEE);
    EXPECT_EQ(output[1000], 0xEE);
    // Exactly full is whole.
    std::vector<onebyt> exact(256 * 10);
    EXPECT_EQ(UnpackBytes(packed, exact).end, PackBytesEnd::kWhole);
}

}  // namespace
}  // namespace tarlo
