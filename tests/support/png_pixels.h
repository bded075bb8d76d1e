// PNG files read back with libpng, for the tests of the picture converters:
// whatever the file's colour type, its pixels as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct RgbPixels {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row
    std::string failure;                // libpng's words when the file did not read

    std::uint32_t At(unsigned x, unsigned y) const { return pixels.at(std::size_t{y} * width + x); }
};

RgbPixels DecodePng(const std::string& png);

// The names of the file's chunks in order ("IHDR", "PLTE", "IDAT", "IEND").
std::vector<std::string> PngChunks(const std::string& png);

}  // namespace fixture
