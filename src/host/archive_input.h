// The archive a reading operation works on: a file by its name, or, named
// "-", whatever standard input brings, spooled first to a file of no name
// so that the reader may seek in it as in any archive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/types.h"

namespace tarlo {

// The name that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

// How much of standard input is spooled.
struct SpoolLimits {
    // Input that fills this many bytes must show an archive in them;
    // shorter input is taken whole, for the reader to judge.
    std::size_t window = std::size_t{1} << 20;
    // The most taken: no archive is longer, its lengths being 32-bit.
    std::uint64_t most = std::uint64_t{1} << 32;
};

// Whether the first bytes of the input show an archive.
using SignatureCheck = bool (*)(const onebyt* bytes, std::size_t size);

// Why standard input was not taken.
enum class SpoolRefusal { kNone, kNoSignature, kTooLong };

// Copies input to spool within the limits; on a refusal it stops reading
// at once. A failed read or write is fatal.
SpoolRefusal SpoolStream(int input, int spool, SignatureCheck shows_archive, const SpoolLimits& limits = {});

// Opens name for reading, or spools standard input when name is "-".
// Returns the descriptor, or -1 with errno set when the file cannot be
// opened, or -1 with refusal set when standard input was refused; a failed
// spool is fatal.
int OpenArchiveInput(const char* name, SignatureCheck shows_archive, SpoolRefusal& refusal);

}  // namespace tarlo
