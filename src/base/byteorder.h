// Byte order: the host's order flag, the start-up type check, and the
// little-endian loads and stores through which every header field passes.
#pragma once

#include <cstddef>

#include "base/types.h"

namespace tarlo {

// 1 when the host stores numbers high byte first. Set once at start-up.
extern twobyt HiLo;

// Checks the integer types and sets HiLo, warning on standard output about
// anything amiss. CheckTypes adds the archive layout checks to it.
void CheckHostTypes();

// Copies count bytes; numbers are reversed on a high-byte-first host.
void BCopy(const onebyt* source, onebyt* destination, std::size_t count, int is_number);

// Exchanges two bytes of a block on a high-byte-first host.
void HiSwap(onebyt* block, onebyt a, onebyt b);

// Archive numbers are little-endian whatever the host: these read and write
// them explicitly.
inline twobyt GetLE16(const onebyt* p) { return static_cast<twobyt>(p[0] | (p[1] << 8)); }
inline fourbyt GetLE32(const onebyt* p) {
    return static_cast<fourbyt>(p[0]) | (static_cast<fourbyt>(p[1]) << 8) |
           (static_cast<fourbyt>(p[2]) << 16) | (static_cast<fourbyt>(p[3]) << 24);
}
inline void PutLE16(onebyt* p, twobyt value) {
    p[0] = static_cast<onebyt>(value);
    p[1] = static_cast<onebyt>(value >> 8);
}
inline void PutLE32(onebyt* p, fourbyt value) {
    p[0] = static_cast<onebyt>(value);
    p[1] = static_cast<onebyt>(value >> 8);
    p[2] = static_cast<onebyt>(value >> 16);
    p[3] = static_cast<onebyt>(value >> 24);
}

}  // namespace tarlo
