// Pictures as PNG files in memory, written with libpng: a palette image
// (every Apple II picture has at most 256 colours, so the palette is exact),
// with no time chunk, so that one picture always makes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

namespace tarlo {

struct Rgb {
    onebyt red = 0;
    onebyt green = 0;
    onebyt blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture as palette indices, row after row.
struct IndexedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<Rgb> palette;     // 1 to 256 colours
    std::vector<onebyt> pixels;   // width * height indices into palette
};

// Appends the PNG of image to png, with the fewest bits per pixel its
// palette allows. False, with the words in failure, when libpng cannot
// (memory ran out; a picture not as described above).
bool WritePng(const IndexedImage& image, std::string& png, std::string& failure);

}  // namespace tarlo
