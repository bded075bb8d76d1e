// The converters' dispatch: which converter takes a file of a given ProDOS
// file type, aux type and length, what kind of copy it makes, and the
// conversion itself. Bytes in, bytes out: no file system, no settings, no
// printing; any number of threads may convert at once.
//
//   ExportResult result = ExportFile(0xFC, 0x0801, program);
//   if (result.converted()) write(name + ExportSuffix(result.converter), result.bytes);
//   else if (result.taken()) tell(name + ": " + result.refusal);
//   if (!result.damage.empty()) tell(name + ": " + result.damage);
//
// DOS 3.3 files come with their ProDOS types (T $04 aux 0, I $FA, A $FC aux
// $0801, B $06 aux the load address) and without their length headers.
#pragma once

#include <cstdint>
#include <span>

#include "base/types.h"
#include "export/export_result.h"

namespace tarlo {

// The converter that takes a file of this type and length, or kNone:
// - $FC Applesoft BASIC (the aux type is the load address), $FA Integer BASIC;
// - $04 text (aux 0 sequential, else random-access with records of that
//   length), $B0 source text (sequential);
// - $08 with aux below $4000 (a hi-res screen of any length: a wrong one is
//   refused), and $06 with aux $2000 or $4000 of 8,184 to 8,192 bytes;
// - $C1 aux $0000 (a super hi-res screen: a length other than 32,768 is
//   refused), $C0 aux $0001 (the same, packed).
Converter FindConverter(std::uint32_t file_type, std::uint32_t aux_type, std::uint64_t length);

// What the converter makes (kText or kPng; kNone for kNone).
ExportKind KindOf(Converter converter);

// The suffix a copy's name takes: ".txt" or ".png" ("" for kNone).
const char* ExportSuffix(Converter converter);

// What the converter reads, for messages: "Applesoft BASIC", "a hi-res picture".
const char* ConverterName(Converter converter);

// Converts the file if a converter takes it (result.converter is then set).
ExportResult ExportFile(std::uint32_t file_type, std::uint32_t aux_type, std::span<const onebyt> bytes);

}  // namespace tarlo
