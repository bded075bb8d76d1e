// Applesoft BASIC programs ($FC; DOS 3.3 A) as listings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/types.h"
#include "export/export_result.h"

namespace tarlo {

// The keyword of a token byte ($80-$EA), or "" for a byte that is none.
std::string_view ApplesoftKeyword(onebyt token);

// The listing of a program loaded at load_address (a ProDOS file's aux type;
// $0801 for a DOS 3.3 file; 0 is taken as $0801), one line per program line.
//
// The lines are followed from the first through their next-line pointers
// (pointer - load address = offset). The program ends at a zero pointer, or
// where fewer than 2 bytes are left for one. When the first line's pointer
// does not fit the load address, the program was saved from elsewhere: the
// first line's end then gives the load address.
//
// Each line moves the listing forward by at least 5 bytes, so a chain that
// loops ends too: the listing stops, with its lines so far, and a last line
// "[words]", the same words as result.damage, when
// - a pointer leads before the end of its own line or past the end of the
//   file: "the line chain breaks at offset N", N the offset of that line;
// - a line has no 0 byte before the end of the file: "the line at offset N
//   has no end" (the line is listed as far as it goes).
ExportResult ListApplesoft(std::span<const onebyt> program, std::uint32_t load_address);

}  // namespace tarlo
