// Super hi-res screens drawn from their scan-line control bytes and
// palettes, unpacked first when packed, and written as PNG.
#include "export/super_hires.h"

#include <array>
#include <vector>

#include "export/pack_bytes.h"

namespace tarlo {
namespace {

constexpr unsigned kHeight = 200;
// A row holds 320 four-bit or 640 two-bit pixels in 160 bytes, so the 200 rows take 32,000 bytes
// (0x7D00), and the control bytes begin directly after them.
constexpr std::size_t kRowBytes = 160;
constexpr std::size_t kControlBytes = 0x7D00;
// The 16 palettes of 16 two-byte colours take 512 bytes (0x200), so they end at 0x8000, the
// screen's full 32,768 bytes.
constexpr std::size_t kPalettes = 0x7E00;
constexpr onebyt kFillMode = 0x20;
constexpr onebyt k640Mode = 0x80;

ExportResult Draw(std::span<const onebyt> screen, Converter converter) {
    ExportResult result(converter);
    // A failed write leaves the refusal in result.refusal, and the bytes are cleared so that no
    // partial PNG goes out with it.
    if (!WritePng(DrawSuperHires(screen), result.bytes, result.refusal)) result.bytes.clear();
    return result;
}

}  // namespace

IndexedImage DrawSuperHires(std::span<const onebyt> screen) {
    // Nothing here checks the length: the caller must pass at least kSuperHiresLength bytes, or
    // the control and palette reads run past the span.
    const onebyt* control = screen.data() + kControlBytes;
    bool any_640 = false;
    // Every row is scanned before any is drawn because one 640-mode row makes the whole picture
    // 640 wide.
    for (unsigned y = 0; y < kHeight; ++y) any_640 |= (control[y] & k640Mode) != 0;
    const unsigned width = any_640 ? 640 : 320;

    IndexedImage image;
    image.width = width;
    image.height = kHeight;
    image.palette.resize(256);
    for (std::size_t i = 0; i < 256; ++i) {
        const onebyt low = screen[kPalettes + 2 * i];
        const onebyt high = screen[kPalettes + 2 * i + 1];
        // For the word $0F5A (low 0x5A, high 0x0F), red is 17 × 15 = 255, green is 17 × 5 = 85 and
        // blue is 17 × 10 = 170. Multiplying by 17 maps 0–15 onto 0–255.
        image.palette[i] = {static_cast<onebyt>(17 * (high & 15)), static_cast<onebyt>(17 * (low >> 4)),
                            static_cast<onebyt>(17 * (low & 15))};
    }
    image.pixels.resize(std::size_t{width} * kHeight);
    constexpr std::array<onebyt, 4> k640Offsets = {8, 12, 0, 4};
    for (unsigned y = 0; y < kHeight; ++y) {
        const onebyt* row = screen.data() + y * kRowBytes;
        // The control byte's low nibble picks the palette. For example, control 0x83 gives base
        // 48, so this row uses palette indices 48 to 63, and it is a 640-mode row.
        const onebyt base = static_cast<onebyt>((control[y] & 15) * 16);
        onebyt* pixels = image.pixels.data() + std::size_t{y} * width;
        if (control[y] & k640Mode) {
            for (std::size_t i = 0; i < kRowBytes; ++i) {
                for (unsigned p = 0; p < 4; ++p) {
                    // Pixels come from the high bits first. The byte 0xE4 (11 10 01 00) gives bits
                    // 3, 2, 1 and 0. Adding the offsets 8, 12, 0 and 4 makes colours 11, 14, 1 and
                    // 4 above base.
                    const unsigned bits = (row[i] >> (6 - 2 * p)) & 3;
                    *pixels++ = static_cast<onebyt>(base + bits + k640Offsets[p]);
                }
            }
            continue;
        }
        const bool fill = (control[y] & kFillMode) != 0;
        // With repeat 2, a 320-mode row gives 160 bytes × 2 pixels × 2 = 640 pixels, matching the
        // 640-wide rows.
        const unsigned repeat = any_640 ? 2 : 1;
        // left starts at 0, so a leading colour 0 in fill mode stays 0.
        onebyt left = 0;
        for (std::size_t i = 0; i < kRowBytes; ++i) {
            for (unsigned shift : {4u, 0u}) {
                onebyt colour = (row[i] >> shift) & 15;
                // left holds the colour already filled, so a run of zeros all take the last
                // non-zero colour before it.
                if (fill && colour == 0) colour = left;
                left = colour;
                for (unsigned r = 0; r < repeat; ++r) *pixels++ = static_cast<onebyt>(base + colour);
            }
        }
    }
    return image;
}

ExportResult ConvertSuperHires(std::span<const onebyt> screen) {
    // An exact length is required here, although DrawSuperHires only needs at least this many
    // bytes.
    if (screen.size() != kSuperHiresLength) {
        ExportResult result(Converter::kSuperHires);
        result.refusal = "a super hi-res picture is 32,768 bytes, not " + GroupedCount(screen.size());
        return result;
    }
    return Draw(screen, Converter::kSuperHires);
}

ExportResult ConvertPackedSuperHires(std::span<const onebyt> packed) {
    // The buffer is exactly one screen long, which is where unpacking stops.
    std::vector<onebyt> screen(kSuperHiresLength);
    const PackBytesResult unpacked = UnpackBytes(packed, screen);
    // Both conditions must hold: the packed data ended cleanly, and it produced a full screen. A
    // clean end with fewer bytes falls to the last refusal.
    if (unpacked.end != PackBytesEnd::kWhole || unpacked.written != kSuperHiresLength) {
        ExportResult result(Converter::kPackedSuperHires);
        if (unpacked.end == PackBytesEnd::kCutShort) {
            result.refusal = "the packed picture ends inside the run at offset " + std::to_string(unpacked.read);
        } else if (unpacked.end == PackBytesEnd::kTooLong) {
            result.refusal = "a packed super hi-res picture unpacks to more than 32,768 bytes";
        } else {
            result.refusal = "a packed super hi-res picture unpacks to 32,768 bytes, not " +
                             GroupedCount(unpacked.written);
        }
        return result;
    }
    return Draw(screen, Converter::kPackedSuperHires);
}

}  // namespace tarlo
