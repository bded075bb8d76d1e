// PNG writing: every bit depth read back exactly, the same bytes every time,
// no time chunk, and pictures that cannot be written refused.
#include "export/png_writer.h"

#include <gtest/gtest.h>

#include "support/codec_bytes.h"
#include "support/png_pixels.h"

namespace tarlo {
namespace {

// The palette comes from the first colours×3 noise bytes and the pixels from the rest. Each pixel
// is reduced modulo colours, so every index names a palette entry; with one colour every pixel is
// 0.
IndexedImage Picture(unsigned width, unsigned height, std::size_t colours, unsigned seed) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    const fixture::Bytes noise = fixture::Noise(colours * 3 + std::size_t{width} * height, seed);
    for (std::size_t i = 0; i < colours; ++i) image.palette.push_back({noise[3 * i], noise[3 * i + 1], noise[3 * i + 2]});
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        image.pixels.push_back(static_cast<onebyt>(noise[colours * 3 + i] % colours));
    }
    return image;
}

TEST(PngWriter, ReadsBackExactlyAtEveryDepth) {
    // 1, 2, 4 and 8 bits a pixel; widths that leave part of a row's last byte.
    for (std::size_t colours : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 256u}) {
        for (unsigned width : {1u, 7u, 13u, 280u}) {
            SCOPED_TRACE(std::to_string(colours) + " colours, " + std::to_string(width) + " wide");
            // The seed colours×1000+width differs for each case, so each picture is different
            // noise.
            const IndexedImage image = Picture(width, 9, colours, static_cast<unsigned>(colours * 1000 + width));
            std::string png, failure;
            ASSERT_TRUE(WritePng(image, png, failure)) << failure;
            const fixture::RgbPixels pixels = fixture::DecodePng(png);
            ASSERT_EQ(pixels.failure, "");
            ASSERT_EQ(pixels.width, width);
            ASSERT_EQ(pixels.height, 9u);
            for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                const Rgb colour = image.palette[image.pixels[i]];
                // Decoded pixels are compared as 0xRRGGBB words built from the palette entry the
                // index names.
                ASSERT_EQ(pixels.pixels[i], std::uint32_t{colour.red} << 16 | colour.green << 8 | colour.blue)
                    << "pixel " << i;
            }
        }
    }
}

// A 320×200 picture with 256 colours is written twice; the two outputs must match byte for byte.
TEST(PngWriter, WritesTheSameBytesEveryTimeWithNoTime) {
    const IndexedImage image = Picture(320, 200, 256, 4);
    std::string first, second, failure;
    ASSERT_TRUE(WritePng(image, first, failure));
    ASSERT_TRUE(WritePng(image, second, failure));
    EXPECT_EQ(first, second);
    std::vector<std::string> chunks = fixture::PngChunks(first);
    // std::unique drops only adjacent repeats, so a series of IDAT chunks becomes one name. The
    // expected list still fixes the order and rules out any other chunk, a time chunk included.
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());  // IDAT may be several
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    // Appended after what the string held.
    std::string appended = "x";
    // The writer appends to what the string holds rather than replacing it.
    ASSERT_TRUE(WritePng(image, appended, failure));
    EXPECT_EQ(appended, "x" + first);
}

// Each picture is spoiled in one way only: zero width, one pixel short, no palette, or 257 palette
// entries.
TEST(PngWriter, RefusesWhatIsNoPicture) {
    IndexedImage empty = Picture(4, 4, 2, 1);
    empty.width = 0;
    IndexedImage short_pixels = Picture(4, 4, 2, 1);
    short_pixels.pixels.pop_back();
    IndexedImage no_palette = Picture(4, 4, 2, 1);
    no_palette.palette.clear();
    IndexedImage big_palette = Picture(4, 4, 2, 1);
    big_palette.palette.resize(257);
    for (const IndexedImage* image : {&empty, &short_pixels, &no_palette, &big_palette}) {
        // A refused write must leave the string as it was and give the same message for every kind
        // of damage.
        std::string png = "kept", failure;
        EXPECT_FALSE(WritePng(*image, png, failure));
        EXPECT_EQ(png, "kept");
        EXPECT_EQ(failure, "the picture cannot be written as a PNG");
    }
}

}  // namespace
}  // namespace tarlo
