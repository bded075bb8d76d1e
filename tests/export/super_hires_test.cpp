// Super hi-res screens as PNG: each pixel checked against the rules worked
// out here, in 320 and 640 mode, in fill mode, through each palette; packed
// screens through every kind of PackBytes run, and the packed bytes refused.
#include "export/super_hires.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "support/codec_bytes.h"
#include "support/png_pixels.h"

namespace tarlo {
namespace {

using fixture::Bytes;

// 0x7D00 is 32,000, the end of 200 rows of 160 pixel bytes; one control byte per row starts there.
constexpr std::size_t kScbs = 0x7D00;

std::uint32_t PaletteColour(const Bytes& screen, unsigned palette, unsigned colour) {
    // Palettes start at 0x7E00, each 32 bytes holding 16 two-byte colour words, little-endian.
    const std::size_t at = 0x7E00 + 32 * palette + 2 * colour;
    const unsigned word = screen[at] | screen[at + 1] << 8;
    // Bits 8–11, 4–7 and 0–3 of the word give red, green and blue. Each nibble is multiplied by 17
    // so that 0xF becomes 0xFF, and word 0x0555 gives 0x555555; bits 12–15 are dropped.
    return 17 * ((word >> 8) & 15) << 16 | 17 * ((word >> 4) & 15) << 8 | 17 * (word & 15);
}

// The picture by the rules: 640 wide when any row is in 640 mode.
std::vector<std::uint32_t> Expected(const Bytes& screen, unsigned& width) {
    // Only bit 0x80 of a control byte picks 640 mode; the low four bits pick the palette.
    bool any_640 = false;
    for (unsigned y = 0; y < 200; ++y) any_640 = any_640 || (screen[kScbs + y] & 0x80);
    width = any_640 ? 640 : 320;
    std::vector<std::uint32_t> pixels;
    for (unsigned y = 0; y < 200; ++y) {
        const onebyt scb = screen[kScbs + y];
        const onebyt* row = screen.data() + 160 * y;
        if (scb & 0x80) {
            // In 640 mode each byte holds four 2-bit pixels, highest bits first. Pixel x uses
            // colour bits + kOffsets[x % 4], so x=0 with bits 2 is colour 10, and x=2 with bits 2
            // is colour 2.
            constexpr unsigned kOffsets[] = {8, 12, 0, 4};
            for (unsigned x = 0; x < 640; ++x) {
                const unsigned bits = row[x / 4] >> (6 - 2 * (x % 4)) & 3;
                pixels.push_back(PaletteColour(screen, scb & 15, bits + kOffsets[x % 4]));
            }
            continue;
        }
        unsigned left = 0;
        for (unsigned x = 0; x < 320; ++x) {
            // In 320 mode each byte holds two pixels, high nibble first.
            unsigned colour = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
            // In fill mode (0x20), colour 0 takes the colour to its left. Because left holds the
            // replaced value, a run of zeros repeats the last nonzero colour; x=0 keeps colour 0.
            if ((scb & 0x20) && colour == 0 && x > 0) colour = left;
            left = colour;
            // When the picture is 640 wide, each 320-mode pixel is written twice side by side.
            for (unsigned i = 0; i < width / 320; ++i) pixels.push_back(PaletteColour(screen, scb & 15, colour));
        }
    }
    return pixels;
}

void ExpectPixels(const Bytes& screen, const std::string& png) {
    unsigned width = 0;
    const std::vector<std::uint32_t> expected = Expected(screen, width);
    const fixture::RgbPixels pixels = fixture::DecodePng(png);
    ASSERT_EQ(pixels.failure, "");
    ASSERT_EQ(pixels.width, width);
    ASSERT_EQ(pixels.height, 200u);
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the first five wrong pixels are reported, by column and row, but wrong counts them
        // all.
        if (pixels.pixels[i] != expected[i] && ++wrong <= 5) {
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << pixels.pixels[i]
                          << " not " << expected[i];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A screen of noise whose rows have the control bytes scb(y); pixel bytes
// are thinned so that colour 0 is frequent (for fill mode).
Bytes Screen(const std::function<onebyt(unsigned)>& scb) {
    // Seed 5 gives the whole screen, palettes included, and seed 6 a separate mask for the 32,000
    // pixel bytes.
    Bytes screen = fixture::Noise(32768, 5);
    const Bytes mask = fixture::Noise(32000, 6);
    // ANDing with mask|0x33 keeps bits 0, 1, 4 and 5. The other bits survive only where the mask
    // has them, so more nibbles come out 0.
    for (std::size_t i = 0; i < 32000; ++i) screen[i] &= mask[i] | 0x33;
    for (unsigned y = 0; y < 200; ++y) screen[kScbs + y] = scb(y);
    return screen;
}

TEST(SuperHires, DrawsEveryPixelByTheRules) {
    struct Case {
        const char* label;
        std::function<onebyt(unsigned)> scb;
        unsigned width;
    };
    // In the one-row case, row 100 makes the whole picture 640 wide, so the 320-mode rows, some in
    // fill mode, are doubled.
    const Case kCases[] = {
        {"320 mode, each palette", [](unsigned y) { return onebyt(y % 16); }, 320},
        {"320 mode, fill mode on odd rows", [](unsigned y) { return onebyt((y % 16) | (y % 2 ? 0x20 : 0)); }, 320},
        {"one row in 640 mode", [](unsigned y) { return onebyt(y == 100 ? 0x83 : (y % 16) | (y % 3 ? 0x20 : 0)); },
         640},
        {"640 mode, each palette", [](unsigned y) { return onebyt(0x80 | (y % 16)); }, 640},
        // Fill mode means nothing in 640 mode; bits 4 and 6 nothing at all.
        {"640 mode and fill mode", [](unsigned y) { return onebyt(0xE0 | 0x10 | (y % 16)); }, 640},
        {"the unused bits", [](unsigned y) { return onebyt(0x50 | (y % 16)); }, 320},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const Bytes screen = Screen(c.scb);
        const ExportResult result = ConvertSuperHires(screen);
        ASSERT_TRUE(result.converted()) << result.refusal;
        // The width checked here comes from the case, apart from the one Expected works out.
        EXPECT_EQ(fixture::DecodePng(result.bytes).width, c.width);
        ExpectPixels(screen, result.bytes);
    }
}

TEST(SuperHires, FillModeRepeatsThePixelToTheLeft) {
    // The screen is all zeros, so palette 0 and every other row and pixel are black.
    Bytes screen(32768);
    screen[kScbs] = 0x21;                    // row 0: palette 1, fill mode
    screen[0] = 0x05;                        // colour 0 first (stays 0), then 5
    screen[1] = 0x00;                        // two filled with 5
    screen[2] = 0x70;                        // 7, then 7 again
    for (unsigned c = 0; c < 16; ++c) {      // palette 1: colour c is $0ccc
        // The low byte 0xcc and high byte c make word 0x0ccc, so colour c decodes to grey
        // c×0x111111.
        screen[0x7E20 + 2 * c] = static_cast<onebyt>(c * 17);
        screen[0x7E20 + 2 * c + 1] = static_cast<onebyt>(c);
    }
    const fixture::RgbPixels pixels = fixture::DecodePng(ConvertSuperHires(screen).bytes);
    // x=0 stays colour 0 of palette 1, which is 0x0000.
    const std::uint32_t kExpected[] = {0x000000, 0x555555, 0x555555, 0x555555, 0x777777, 0x777777, 0x777777};
    for (unsigned x = 0; x < 7; ++x) EXPECT_EQ(pixels.At(x, 0), kExpected[x]) << "x " << x;
    // The high nibble of a colour word is not a colour.
    screen[0x7E20 + 2 * 5 + 1] = 0xF5;
    EXPECT_EQ(fixture::DecodePng(ConvertSuperHires(screen).bytes).At(1, 0), 0x555555u);
}

TEST(SuperHires, RefusesOtherLengths) {
    // Zero, and one byte either side of 32,768.
    for (std::size_t length : {0u, 32767u, 32769u}) {
        SCOPED_TRACE(length);
        const ExportResult result = ConvertSuperHires(Bytes(length));
        EXPECT_FALSE(result.converted());
        // The refusal writes the length with comma grouping.
        EXPECT_EQ(result.refusal, "a super hi-res picture is 32,768 bytes, not " +
                                      std::string(length == 0 ? "0" : length == 32767 ? "32,767" : "32,769"));
    }
}

// PackBytes as the test packs it: runs of one byte (4n of them as kind 11,
// else kind 01), repeated 4-byte groups (kind 10), the rest as it is (00).
struct Packed {
    Bytes bytes;
    // runs is indexed by kind, 0 to 3.
    std::array<int, 4> runs{};     // how many of each kind
    // last_flag is the offset of the last flag byte written; the cut-short refusal must name it.
    std::size_t last_flag = 0;
};

Packed Pack(const Bytes& data) {
    Packed packed;
    // Writes flag kind<<6 | (n-1), so n must be 1 to 64 for the count to fit in six bits.
    auto run = [&](unsigned kind, std::size_t n) {
        packed.last_flag = packed.bytes.size();
        packed.bytes.push_back(static_cast<onebyt>(kind << 6 | (n - 1)));
        ++packed.runs[kind];
    };
    std::size_t at = 0;
    std::size_t literal = 0;  // bytes waiting to go out as they are
    // The waiting literal bytes are the literal bytes just before at. They go out in runs of at
    // most 64, before any other run, so the output keeps data order.
    auto flush = [&] {
        while (literal > 0) {
            const std::size_t n = std::min<std::size_t>(literal, 64);
            run(0, n);
            packed.bytes.insert(packed.bytes.end(), data.begin() + (at - literal), data.begin() + (at - literal + n));
            literal -= n;
        }
    };
    while (at < data.size()) {
        // same counts copies of data[at], up to 256.
        std::size_t same = 1;
        while (at + same < data.size() && same < 256 && data[at + same] == data[at]) ++same;
        // groups counts how many times the four bytes at at occur back to back, up to 64.
        std::size_t groups = 1;
        while (at + 4 * groups + 4 <= data.size() && groups < 64 &&
               std::equal(data.begin() + at, data.begin() + at + 4, data.begin() + at + 4 * groups)) {
            ++groups;
        }
        // Eight or more copies become kind 11 covering 4×(same/4) bytes. same=10 covers 8 and
        // leaves 2 for the next pass; 256 copies give n=64.
        if (same >= 8) {
            flush();
            const std::size_t n = same >= 8 ? same / 4 : 0;
            run(3, n);
            packed.bytes.push_back(data[at]);
            at += 4 * n;
        } else if (same >= 3) {
            flush();
            run(1, same);
            packed.bytes.push_back(data[at]);
            at += same;
        } else if (groups >= 2 && at + 4 <= data.size()) {
            flush();
            run(2, groups);
            packed.bytes.insert(packed.bytes.end(), data.begin() + at, data.begin() + at + 4);
            at += 4 * groups;
        } else {
            ++literal;
            ++at;
        }
    }
    // Flushes literal bytes left at the end of the data.
    flush();
    return packed;
}

// Runs of each kind: stretches of one byte, repeated groups, noise.
Bytes PackableScreen() {
    // Odd rows are in 640 mode, and row y uses palette y % 16.
    Bytes screen = Screen([](unsigned y) { return onebyt((y % 16) | (y % 2 ? 0x80 : 0)); });
    // Rows 0, 4, 8, … are one byte 160 times, giving kind 11 runs.
    for (std::size_t row = 0; row < 200; row += 4) std::fill_n(screen.begin() + 160 * row, 160, onebyt(row));
    // Rows 1, 5, 9, … repeat 0x10–0x13 forty times, giving kind 10 runs.
    for (std::size_t row = 1; row < 200; row += 4) {
        for (std::size_t i = 0; i < 160; ++i) screen[160 * row + i] = static_cast<onebyt>(0x10 + i % 4);
    }
    // Rows 2, 10, 18, … start with five 0xAA bytes, fewer than eight, for kind 01; noise elsewhere
    // gives kind 00.
    for (std::size_t row = 2; row < 200; row += 8) std::fill_n(screen.begin() + 160 * row, 5, onebyt(0xAA));
    return screen;
}

TEST(SuperHires, UnpacksEveryKindOfRun) {
    const Bytes screen = PackableScreen();
    const Packed packed = Pack(screen);
    // Every kind must occur, or the comparison below would not cover it.
    for (int kind = 0; kind < 4; ++kind) EXPECT_GT(packed.runs[static_cast<std::size_t>(kind)], 0) << "kind " << kind;
    const ExportResult result = ConvertPackedSuperHires(packed.bytes);
    ASSERT_TRUE(result.converted()) << result.refusal;
    EXPECT_EQ(result.converter, Converter::kPackedSuperHires);
    // The packed screen must give the very PNG bytes of the unpacked one.
    EXPECT_EQ(result.bytes, ConvertSuperHires(screen).bytes);
    ExpectPixels(screen, result.bytes);
}

TEST(SuperHires, RefusesPackedBytesThatAreNotAScreen) {
    const Bytes screen = PackableScreen();
    const Packed packed = Pack(screen);
    struct Case {
        const char* label;
        Bytes bytes;
        std::string refusal;
    };
    // 0x00, 0x42 is a one-byte kind 00 run past the end. 4,096 bytes of 0xFF are 2,048 runs of 256
    // bytes. Dropping the last byte leaves the final run without all its data.
    const Case kCases[] = {
        {"nothing", {}, "a packed super hi-res picture unpacks to 32,768 bytes, not 0"},
        {"one byte short", Pack(Bytes(screen.begin(), screen.end() - 1)).bytes,
         "a packed super hi-res picture unpacks to 32,768 bytes, not 32,767"},
        {"a byte past the screen", fixture::Cat({packed.bytes, {0x00, 0x42}}),
         "a packed super hi-res picture unpacks to more than 32,768 bytes"},
        {"far past the screen", Bytes(4096, 0xFF), "a packed super hi-res picture unpacks to more than 32,768 bytes"},
        {"the last run cut short", Bytes(packed.bytes.begin(), packed.bytes.end() - 1),
         "the packed picture ends inside the run at offset " + std::to_string(packed.last_flag)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const ExportResult result = ConvertPackedSuperHires(c.bytes);
        // The packed converter takes each input but converts none, and gives no bytes.
        EXPECT_TRUE(result.taken());
        EXPECT_FALSE(result.converted());
        EXPECT_EQ(result.bytes, "");
        EXPECT_EQ(result.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace tarlo
