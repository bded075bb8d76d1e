// Hi-res screens as PNG: each pixel checked against the colour rules worked
// out here, for every colour, both palettes, across bytes, rows in their
// interleaved places, and the screen holes, which hold no pixels.
#include "export/hires.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/codec_bytes.h"
#include "support/png_pixels.h"

namespace tarlo {
namespace {

using fixture::Bytes;

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kViolet = 0xFF44FD, kGreen = 0x14F53C,
                        kBlue = 0x14CFFD, kOrange = 0xFF6A3C;

std::size_t RowOffset(unsigned y) { return 1024 * (y % 8) + 128 * ((y / 8) % 8) + 40 * (y / 64); }

bool Lit(const Bytes& screen, unsigned y, int x) {
    return x >= 0 && x < 280 && (screen[RowOffset(y) + x / 7] >> (x % 7) & 1) != 0;
}

std::uint32_t ExpectedColour(const Bytes& screen, unsigned x, unsigned y) {
    const int column = static_cast<int>(x);
    if (!Lit(screen, y, column)) return kBlack;
    if (Lit(screen, y, column - 1) || Lit(screen, y, column + 1)) return kWhite;
    const bool palette = screen[RowOffset(y) + x / 7] & 0x80;
    if (!palette) return x % 2 == 0 ? kViolet : kGreen;
    return x % 2 == 0 ? kBlue : kOrange;
}

fixture::RgbPixels Drawn(const Bytes& screen) {
    const ExportResult result = ConvertHires(screen);
    EXPECT_TRUE(result.converted()) << result.refusal;
    fixture::RgbPixels pixels = fixture::DecodePng(result.bytes);
    EXPECT_EQ(pixels.failure, "");
    return pixels;
}

// Every pixel as the rules have it; the colours met are added to seen.
void ExpectPixels(const Bytes& screen, std::set<std::uint32_t>* seen = nullptr) {
    const fixture::RgbPixels pixels = Drawn(screen);
    ASSERT_EQ(pixels.width, 280u);
    ASSERT_EQ(pixels.height, 192u);
    int wrong = 0;
    for (unsigned y = 0; y < 192; ++y) {
        for (unsigned x = 0; x < 280; ++x) {
            const std::uint32_t expected = ExpectedColour(screen, x, y);
            if (pixels.At(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels.At(x, y) << " not " << expected;
            }
            if (seen != nullptr) seen->insert(pixels.At(x, y));
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Hires, DrawsEveryPixelByTheRules) {
    // Dense noise lights neighbours (white); noise thinned by two more
    // noises leaves lone pixels in all four colours.
    const Bytes dense = fixture::Noise(8192, 1);
    const Bytes a = fixture::Noise(8192, 2), b = fixture::Noise(8192, 3);
    Bytes sparse(8192);
    for (std::size_t i = 0; i < sparse.size(); ++i) sparse[i] = (dense[i] & a[i] & b[i] & 0x7F) | (a[i] & 0x80);
    std::set<std::uint32_t> seen;
    ExpectPixels(dense, &seen);
    ExpectPixels(sparse, &seen);
    EXPECT_EQ(seen, (std::set<std::uint32_t>{kBlack, kWhite, kViolet, kGreen, kBlue, kOrange}));
}

TEST(Hires, ColoursLonePixelsByColumnAndPalette) {
    struct Case {
        const char* label;
        std::size_t byte;  // in row 0
        onebyt value;
        unsigned x;
        std::uint32_t colour;
    };
    const Case kCases[] = {
        {"palette 0, even x", 0, 0x01, 0, kViolet},   {"palette 0, odd x", 0, 0x02, 1, kGreen},
        {"palette 1, even x", 0, 0x81, 0, kBlue},     {"palette 1, odd x", 0, 0x82, 1, kOrange},
        // Byte 1 starts at x = 7: its bit 0 is odd, its bit 1 even.
        {"byte 1 bit 0, palette 0", 1, 0x01, 7, kGreen}, {"byte 1 bit 1, palette 1", 1, 0x82, 8, kBlue},
        {"the last pixel", 39, 0xC0, 279, kOrange},
        {"the palette bit alone", 0, 0x80, 0, kBlack},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Bytes screen(8192);
        screen[c.byte] = c.value;
        EXPECT_EQ(Drawn(screen).At(c.x, 0), c.colour);
    }
}

TEST(Hires, LitNeighboursAreWhiteAcrossBytesAndPalettes) {
    Bytes screen(8192);
    screen[0] = 0x40;  // x = 6, palette 0
    screen[1] = 0x81;  // x = 7, palette 1
    const fixture::RgbPixels pixels = Drawn(screen);
    EXPECT_EQ(pixels.At(6, 0), kWhite);
    EXPECT_EQ(pixels.At(7, 0), kWhite);
    EXPECT_EQ(pixels.At(5, 0), kBlack);
    EXPECT_EQ(pixels.At(8, 0), kBlack);
    // Pixels of the rows above and below do not count.
    screen.assign(8192, 0);
    screen[RowOffset(0)] = 0x01;
    screen[RowOffset(1)] = 0x01;
    EXPECT_EQ(Drawn(screen).At(0, 1), kViolet);
}

TEST(Hires, FindsEachRowInItsInterleavedPlace) {
    // Row y lights the single pixel x = y, each in its own byte of its row.
    Bytes screen(8192);
    for (unsigned y = 0; y < 192; ++y) screen[RowOffset(y) + y / 7] |= static_cast<onebyt>(1 << (y % 7));
    const fixture::RgbPixels pixels = Drawn(screen);
    for (unsigned y = 0; y < 192; ++y) {
        for (unsigned x = 0; x < 280; ++x) {
            if ((pixels.At(x, y) != kBlack) != (x == y)) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
}

TEST(Hires, IgnoresTheScreenHoles) {
    // The 8 bytes after each 120 of a 128-byte group hold no pixels: set or
    // not, or missing from a file of 8,184 bytes, they draw the same picture.
    Bytes screen = fixture::Noise(8192, 7);
    for (std::size_t group = 0; group < 8192; group += 128) std::fill_n(screen.begin() + group + 120, 8, 0);
    const std::string plain = ConvertHires(screen).bytes;
    Bytes filled = screen;
    for (std::size_t group = 0; group < 8192; group += 128) std::fill_n(filled.begin() + group + 120, 8, 0xFF);
    EXPECT_EQ(ConvertHires(filled).bytes, plain);
    for (std::size_t length : {8184u, 8185u, 8191u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ConvertHires(std::span<const onebyt>(filled).first(length)).bytes, plain);
    }
}

TEST(Hires, RefusesOtherLengths) {
    for (std::size_t length : {0u, 1u, 8183u, 8193u, 16384u}) {
        SCOPED_TRACE(length);
        const ExportResult result = ConvertHires(Bytes(length));
        EXPECT_TRUE(result.taken());
        EXPECT_FALSE(result.converted());
        EXPECT_EQ(result.bytes, "");
        EXPECT_EQ(result.refusal, "a hi-res picture is 8,184 to 8,192 bytes, not " +
                                      std::string(length == 8183 ? "8,183" : length == 8193 ? "8,193"
                                                                         : length == 16384  ? "16,384"
                                                                                            : std::to_string(length)));
    }
}

}  // namespace
}  // namespace tarlo
