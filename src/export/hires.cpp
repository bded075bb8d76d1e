// Hi-res screens drawn in six colours and written as PNG.
#include "export/hires.h"

#include <array>

namespace tarlo {
namespace {

constexpr unsigned kWidth = 280;
constexpr unsigned kHeight = 192;

}  // namespace

IndexedImage DrawHires(std::span<const onebyt> screen) {
    IndexedImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.palette = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x44, 0xFD},
                     {0x14, 0xF5, 0x3C}, {0x14, 0xCF, 0xFD}, {0xFF, 0x6A, 0x3C}};
    image.pixels.resize(kWidth * kHeight);
    // The colour of a lone lit pixel by palette bit and column parity.
    constexpr onebyt kLone[2][2] = {{kHiresViolet, kHiresGreen}, {kHiresBlue, kHiresOrange}};
    for (unsigned y = 0; y < kHeight; ++y) {
        const onebyt* row = screen.data() + 1024 * (y % 8) + 128 * ((y / 8) % 8) + 40 * (y / 64);
        // lit[x + 1] for column x, with an unlit column on each side.
        std::array<bool, kWidth + 2> lit{};
        for (unsigned x = 0; x < kWidth; ++x) lit[x + 1] = (row[x / 7] >> (x % 7)) & 1;
        onebyt* pixels = image.pixels.data() + y * kWidth;
        for (unsigned x = 0; x < kWidth; ++x) {
            if (!lit[x + 1]) {
                pixels[x] = kHiresBlack;
            } else if (lit[x] || lit[x + 2]) {
                pixels[x] = kHiresWhite;
            } else {
                pixels[x] = kLone[row[x / 7] >> 7][x & 1];
            }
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
