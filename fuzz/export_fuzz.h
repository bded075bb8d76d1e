// Shared by the converters' fuzz targets: what every converted copy must be,
// whatever the input. A finding aborts.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/export_result.h"

namespace fuzz {

inline void Require(bool holds) {
    if (!holds) std::abort();
}

// Text a terminal shows as it is: printable ASCII, tab and LF only (so UTF-8).
inline void RequirePlainText(const std::string& text) {
    for (char c : text) Require((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t');
}

// A listing: plain text of whole lines, each line at most a bounded
// multiple of the input (no line or listing grows without bound), and the
// damage, if any, told on the last line.
inline void RequireListing(const tarlo::ExportResult& result, std::size_t input_size) {
    Require(result.converted());
    RequirePlainText(result.bytes);
    Require(result.bytes.empty() || result.bytes.back() == '\n');
    Require(result.bytes.size() <= 16 * input_size + 128);
    if (!result.damage.empty()) {
        const std::string last = "[" + result.damage + "]\n";
        Require(result.bytes.size() >= last.size() &&
                result.bytes.compare(result.bytes.size() - last.size(), last.size(), last) == 0);
    }
}

// A PNG that libpng reads back at one of the widths given, height tall;
// its colours as 0xRRGGBB.
inline std::vector<std::uint32_t> RequirePng(const std::string& png, std::vector<unsigned> widths, unsigned height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Require(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0);
    bool width_allowed = false;
    for (unsigned width : widths) width_allowed = width_allowed || image.width == width;
    Require(width_allowed && image.height == height);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    Require(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0);
    std::vector<std::uint32_t> colours(rgb.size() / 3);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return colours;
}

}  // namespace fuzz
