// Hi-res screens drawn in six colours and written as PNG.
#include "export/hires.h"

#include <array>
#include <cstring>

namespace tarlo {
namespace {

constexpr unsigned kWidth = 280;
constexpr unsigned kHeight = 192;

// The colours of a byte's 7 pixels, by (bit 0) the pixel left of the byte,
// (bits 1-7) its own pixels, (bit 8) the pixel right of it, (bit 9) its
// palette and (bit 10) whether it starts on an odd column.
struct ByteColours {
    std::array<std::array<onebyt, 8>, 2048> pixels{};
};

constexpr ByteColours MakeByteColours() {
    // A lone lit pixel's colour by palette and column parity.
    constexpr HiresColour kLone[2][2] = {{kHiresViolet, kHiresGreen}, {kHiresBlue, kHiresOrange}};
    ByteColours table;
    for (unsigned index = 0; index < 2048; ++index) {
        const unsigned window = index & 511, palette = index >> 9 & 1, odd = index >> 10;
        for (unsigned bit = 0; bit < 7; ++bit) {
            const bool lit = window >> (bit + 1) & 1;
            const bool neighbour = (window >> bit & 1) || (window >> (bit + 2) & 1);
            table.pixels[index][bit] = !lit ? kHiresBlack : neighbour ? kHiresWhite : kLone[palette][(odd + bit) & 1];
        }
    }
    return table;
}

constexpr ByteColours kByteColours = MakeByteColours();

}  // namespace

IndexedImage DrawHires(std::span<const onebyt> screen) {
    IndexedImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.palette = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x44, 0xFD},
                     {0x14, 0xF5, 0x3C}, {0x14, 0xCF, 0xFD}, {0xFF, 0x6A, 0x3C}};
    image.pixels.resize(kWidth * kHeight);
    for (unsigned y = 0; y < kHeight; ++y) {
        const onebyt* row = screen.data() + 1024 * (y % 8) + 128 * ((y / 8) % 8) + 40 * (y / 64);
        onebyt* pixels = image.pixels.data() + y * kWidth;
        for (unsigned i = 0; i < kWidth / 7; ++i) {
            const unsigned left = i > 0 ? row[i - 1] >> 6 & 1 : 0;
            const unsigned right = i + 1 < kWidth / 7 ? row[i + 1] & 1 : 0;
            const unsigned index = left | (row[i] & 0x7F) << 1 | right << 8 | (row[i] >> 7) << 9 | (i & 1) << 10;
            std::memcpy(pixels + 7 * i, kByteColours.pixels[index].data(), 7);
        }
    }
    return image;
}

ExportResult ConvertHires(std::span<const onebyt> screen) {
    ExportResult result(Converter::kHires);
    if (screen.size() < kHiresShortest || screen.size() > kHiresLength) {
        result.refusal = "a hi-res picture is 8,184 to 8,192 bytes, not " + GroupedCount(screen.size());
        return result;
    }
    if (!WritePng(DrawHires(screen), result.bytes, result.refusal)) result.bytes.clear();
    return result;
}

}  // namespace tarlo
