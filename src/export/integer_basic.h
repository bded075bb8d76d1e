// Integer BASIC programs ($FA; DOS 3.3 I) as listings.
#pragma once

#include <span>
#include <string_view>

#include "base/types.h"
#include "export/export_result.h"

namespace tarlo {

// The spelling of a token byte ($00-$7F); "" for $01, the end of a line.
std::string_view IntegerBasicToken(onebyt token);

// The listing of a program, in the style of the Applesoft listing: tokens
// spelled with a letter first are keywords, spaced; the others (operators,
// punctuation, quotes) stand bare. Numbers are stored as values and listed
// in decimal.
//
// The lines follow one another by their length bytes to the end of the
// file; each moves the listing forward by at least 4 bytes (length, line
// number, end byte $01), so a chain that loops ends too. The listing stops,
// with its lines so far and a last line "[words]", the same words as
// result.damage, when
// - a line's length is below 4: "the line chain breaks at offset N";
// - a line runs past the end of the file, or its last byte is not $01:
//   "the line at offset N has no end" (the line is listed as far as it goes).
ExportResult ListIntegerBasic(std::span<const onebyt> program);

}  // namespace tarlo
