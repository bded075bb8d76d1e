// Super hi-res screens of the Apple IIgs ($C1 aux $0000; $C0 aux $0001
// packed with PackBytes) as pictures.
#pragma once

#include <span>

#include "base/types.h"
#include "export/export_result.h"
#include "export/png_writer.h"

namespace tarlo {

constexpr std::size_t kSuperHiresLength = 32768;

// The screen as a picture, screen.size() at least kSuperHiresLength: 320 x
// 200, or 640 x 200 when any row's control byte has bit 7 (640 mode) set,
// the 320-mode rows then drawn with each pixel twice. The palette is the
// screen's 16 palettes of 16 colours in order (index 16 p + c), each $0RGB
// word made 8-bit by 17 v. A 320-mode row in fill mode (bit 5) draws colour
// 0 as the pixel to its left (the row's first pixel as colour 0 itself); a
// 640-mode pixel at position p of its byte takes colour bits + [8, 12, 0, 4][p].
IndexedImage DrawSuperHires(std::span<const onebyt> screen);

// The screen as a PNG; a length other than 32,768 is refused.
ExportResult ConvertSuperHires(std::span<const onebyt> screen);

// The packed screen unpacked, then as a PNG; packed bytes that end inside a
// run or unpack to other than 32,768 bytes are refused (unpacking stops at
// 32,768).
ExportResult ConvertPackedSuperHires(std::span<const onebyt> packed);

}  // namespace tarlo
