// PNG files read back through libpng's simplified reader.
#include "support/png_pixels.h"

#include <png.h>

namespace fixture {

RgbPixels DecodePng(const std::string& png) {
    RgbPixels decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This step reads only the header. On failure, width and height stay 0 and libpng's message
    // goes into failure.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        decoded.failure = image.message;
        return decoded;
    }
    // Asking for PNG_FORMAT_RGB makes libpng convert any colour type to three bytes per pixel,
    // with no alpha. A stride of 0 below packs the rows tightly.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        decoded.failure = image.message;
        return decoded;
    }
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.pixels.resize(std::size_t{image.width} * image.height);
    for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
        // Bytes 12 34 56 become the pixel 0x123456.
        decoded.pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return decoded;
}

std::vector<std::string> PngChunks(const std::string& png) {
    std::vector<std::string> chunks;
    // Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, its
    // data and a 4-byte CRC, so the next one starts 12 plus length bytes on. The loop stops when
    // fewer than 8 bytes remain.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = std::size_t{static_cast<unsigned char>(png[at])} << 24 |
                                   std::size_t{static_cast<unsigned char>(png[at + 1])} << 16 |
                                   std::size_t{static_cast<unsigned char>(png[at + 2])} << 8 |
                                   static_cast<unsigned char>(png[at + 3]);
        chunks.push_back(png.substr(at + 4, 4));
        at += 12 + length;
    }
    return chunks;
}

}  // namespace fixture
