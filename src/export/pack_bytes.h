// Apple's PackBytes, as the IIgs packs pictures ($C0 aux $0001) with it.
#pragma once

#include <cstddef>
#include <span>

#include "base/types.h"

namespace tarlo {

enum class PackBytesEnd {
    kWhole,     // every packed byte was read
    kCutShort,  // the packed bytes end inside a run
    kTooLong,   // the runs would fill more than the output holds
};

struct PackBytesResult {
    PackBytesEnd end = PackBytesEnd::kWhole;
    std::size_t written = 0;  // bytes unpacked into the output
    std::size_t read = 0;     // packed bytes read; at a fault, the offset of the run's flag byte
};

// Unpacks into output, never past its end. Each run is a flag byte, whose
// low 6 bits are n - 1, then by its top 2 bits: 00 n bytes as they are; 01
// one byte n times; 10 four bytes, the four n times; 11 one byte 4n times.
PackBytesResult UnpackBytes(std::span<const onebyt> packed, std::span<onebyt> output);

}  // namespace tarlo
