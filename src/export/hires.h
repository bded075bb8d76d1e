// Hi-res screens ($08 with aux below $4000; $06 loaded at $2000 or $4000)
// as 280 x 192 pictures.
#pragma once

#include <span>

#include "base/types.h"
#include "export/export_result.h"
#include "export/png_writer.h"

namespace tarlo {

constexpr std::size_t kHiresShortest = 8184;  // a screen without its last 8 unused bytes
constexpr std::size_t kHiresLength = 8192;

// The colours of the hi-res palette, as DrawHires indexes them.
enum HiresColour : onebyt { kHiresBlack, kHiresWhite, kHiresViolet, kHiresGreen, kHiresBlue, kHiresOrange };

// The screen as a picture, screen.size() at least kHiresShortest. Row y is
// 40 bytes from 1024 (y mod 8) + 128 ((y / 8) mod 8) + 40 (y / 64); bits 0-6
// of a byte are 7 pixels, bit 0 leftmost, bit 7 the byte's palette. A lit
// pixel beside a lit one (left or right, across bytes) is white; a lone lit
// pixel at column x is violet (palette 0, x even), green (0, odd), blue (1,
// even) or orange (1, odd); an unlit one black.
IndexedImage DrawHires(std::span<const onebyt> screen);

// The screen as a PNG; a length outside 8,184-8,192 is refused.
ExportResult ConvertHires(std::span<const onebyt> screen);

}  // namespace tarlo
