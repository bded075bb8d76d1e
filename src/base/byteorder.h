// Byte order: the host's order, fixed when the program is built, the
// start-up type check, and the little-endian loads and stores through which
// every header field passes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/types.h"

namespace tarlo {

// 1 when the host stores numbers high byte first.
inline constexpr twobyt HiLo = std::endian::native == std::endian::big ? 1 : 0;

// Checks the integer types, returning a warning line for anything amiss.
// CheckTypes adds the archive layout checks to it.
std::vector<std::string> CheckHostTypes();

// Copies count bytes; numbers are reversed when high_byte_first (by
// default, on a high-byte-first host).
void BCopy(const onebyt* source, onebyt* destination, std::size_t count, int is_number,
           bool high_byte_first = HiLo != 0);

// Exchanges two bytes of a block when high_byte_first.
void HiSwap(onebyt* block, onebyt a, onebyt b, bool high_byte_first = HiLo != 0);

// Archive numbers and the codecs' bit streams are little-endian whatever
// the host: these read and write them explicitly, with one move on a
// low-byte-first host (the codecs use them in their inner loops).
inline twobyt GetLE16(const onebyt* p) { return static_cast<twobyt>(p[0] | (p[1] << 8)); }
inline void PutLE16(onebyt* p, twobyt value) {
    p[0] = static_cast<onebyt>(value);
    p[1] = static_cast<onebyt>(value >> 8);
}

template <typename Number>
inline Number GetLE(const onebyt* p) {
    Number value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        for (std::size_t i = sizeof value; i-- > 0;) value = static_cast<Number>(value << 8 | p[i]);
    }
    return value;
}
template <typename Number>
inline void PutLE(onebyt* p, Number value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof value; ++i) p[i] = static_cast<onebyt>(value >> (8 * i));
    }
}

inline fourbyt GetLE32(const onebyt* p) { return GetLE<fourbyt>(p); }
inline void PutLE32(onebyt* p, fourbyt value) { PutLE<fourbyt>(p, value); }
inline std::uint64_t GetLE64(const onebyt* p) { return GetLE<std::uint64_t>(p); }
inline void PutLE64(onebyt* p, std::uint64_t value) { PutLE<std::uint64_t>(p, value); }

}  // namespace tarlo
