// What converting a file to a readable form comes to: which converter took
// it, the copy it made (UTF-8 text or a PNG), and the words for what it
// refused or for the damage the copy shows.
#pragma once

#include <cstdint>
#include <string>

#include "base/types.h"

namespace tarlo {

// The converters, by what they read. Their numbers stay as they are: the C
// library will hand them out.
enum class Converter : onebyt {
    kNone = 0,           // no converter takes the file
    kApplesoft = 1,      // Applesoft BASIC ($FC) -> listing
    kIntegerBasic = 2,   // Integer BASIC ($FA) -> listing
    kText = 3,           // text ($04, $B0) -> UTF-8
    kHires = 4,          // hi-res screen ($08, $06) -> 280 x 192 PNG
    kSuperHires = 5,     // super hi-res screen ($C1/$0000) -> PNG
    kPackedSuperHires = 6,  // the same packed with PackBytes ($C0/$0001) -> PNG
};

// What a converted copy is.
enum class ExportKind : onebyt { kNone, kText, kPng };

struct ExportResult {
    ExportResult() = default;
    explicit ExportResult(Converter taken_by) : converter(taken_by) {}

    Converter converter = Converter::kNone;
    std::string bytes;    // the converted copy; empty when refused (or when the file converts to nothing)
    std::string refusal;  // why the converter made no copy, e.g. "a hi-res picture is 8,184 to 8,192 bytes, not 100"
    std::string damage;   // what is wrong in a file converted anyway, e.g. "the line chain breaks at offset 1234"

    bool taken() const { return converter != Converter::kNone; }
    bool converted() const { return taken() && refusal.empty(); }
};

// A count as the refusals show it: 32768 -> "32,768".
std::string GroupedCount(std::uint64_t count);

}  // namespace tarlo
