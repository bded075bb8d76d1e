// PNG encoding through libpng, into a string. libpng reports errors by
// longjmp: the function that sets the jump point holds nothing that needs
// destroying, and the callbacks catch what C++ throws before it reaches C.
#include "export/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace tarlo {
namespace {

struct PngTarget {
    std::string* png;
    char failure[160];
};

void OnError(png_structp png, png_const_charp message) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    std::snprintf(target->failure, sizeof target->failure, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    try {
        target->png->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        png_error(png, "no memory for the PNG");
    }
}

void OnFlush(png_structp) {}

int BitDepth(std::size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// Packs the indices of one row at Depth bits a pixel, the leftmost pixel in
// the high bits.
template <int Depth>
void PackRow(const onebyt* from, unsigned width, onebyt* to) {
    constexpr unsigned kPerByte = 8 / Depth;
    unsigned x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = 0;
        for (unsigned i = 0; i < kPerByte; ++i) byte = byte << Depth | from[x + i];
        *to++ = static_cast<onebyt>(byte);
    }
    if (x < width) {
        unsigned byte = 0;
        for (unsigned i = 0; i < kPerByte; ++i) byte = byte << Depth | (x + i < width ? from[x + i] : 0);
        *to = static_cast<onebyt>(byte);
    }
}

// Each row packed at depth bits a pixel, starting on a byte.
std::vector<onebyt> PackRows(const IndexedImage& image, int depth, std::size_t row_bytes) {
    std::vector<onebyt> packed(row_bytes * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        const onebyt* from = image.pixels.data() + std::size_t{y} * image.width;
        onebyt* to = packed.data() + y * row_bytes;
        switch (depth) {
        case 1: PackRow<1>(from, image.width, to); break;
        case 2: PackRow<2>(from, image.width, to); break;
        case 4: PackRow<4>(from, image.width, to); break;
        default: std::memcpy(to, from, image.width); break;
        }
    }
    return packed;
}

bool Encode(png_structp png, png_infop info, const IndexedImage& image, int depth, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, png_get_error_ptr(png), OnWrite, OnFlush);
    png_set_IHDR(png, info, image.width, image.height, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[PNG_MAX_PALETTE_LENGTH];
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        palette[i] = {image.palette[i].red, image.palette[i].green, image.palette[i].blue};
    }
    png_set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
    // Palette pictures compress best unfiltered. zlib's fastest level takes
    // a quarter of the default's time on a hi-res screen, for a third more
    // bytes (and the same on a super hi-res one); Z_RLE is no faster and
    // makes super hi-res screens three times the size.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

bool WritePng(const IndexedImage& image, std::string& png, std::string& failure) {
    if (image.width == 0 || image.height == 0 || image.palette.empty() ||
        image.palette.size() > PNG_MAX_PALETTE_LENGTH ||
        image.pixels.size() != std::size_t{image.width} * image.height) {
        failure = "the picture cannot be written as a PNG";
        return false;
    }
    const int depth = BitDepth(image.palette.size());
    const std::size_t row_bytes = (std::size_t{image.width} * depth + 7) / 8;
    std::vector<onebyt> packed;
    std::vector<png_bytep> rows;
    try {
        packed = PackRows(image, depth, row_bytes);
        rows.resize(image.height);
    } catch (const std::bad_alloc&) {
        failure = "no memory for the PNG";
        return false;
    }
    for (unsigned y = 0; y < image.height; ++y) rows[y] = packed.data() + y * row_bytes;

    PngTarget target{&png, {}};
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, OnError, OnWarning);
    png_infop info = writer == nullptr ? nullptr : png_create_info_struct(writer);
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        failure = "no memory for the PNG";
        return false;
    }
    const std::size_t start = png.size();
    const bool written = Encode(writer, info, image, depth, rows.data());
    png_destroy_write_struct(&writer, &info);
    if (!written) {
        png.resize(start);
        failure = target.failure;
    }
    return written;
}

}  // namespace tarlo
