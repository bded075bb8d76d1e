// Choices made without a branch, for hot loops whose conditions follow the
// data so closely that no predictor learns them: there a mispredicted
// branch costs more than computing both sides.
#pragma once

#include <cstdint>

namespace tarlo {

// (x & mask) == 0 ? a : b, as a test and a conditional move.
inline std::uint32_t SelectIfClear(std::uint64_t x, std::uint64_t mask, std::uint32_t a, std::uint32_t b) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("test %[m], %[x]\n\tcmovz %[a], %[b]" : [b] "+r"(b) : [x] "r"(x), [m] "r"(mask), [a] "r"(a) : "cc");
    return b;
#else
    return (x & mask) == 0 ? a : b;
#endif
}

// flag != 0 ? a : b, as a conditional move.
inline std::uint64_t SelectIf(std::uint32_t flag, std::uint64_t a, std::uint64_t b) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("test %[f], %[f]\n\tcmovnz %[a], %[b]" : [b] "+r"(b) : [f] "r"(flag), [a] "r"(a) : "cc");
    return b;
#else
    return flag != 0 ? a : b;
#endif
}

// value, which the compiler can no longer see through: a test built from
// it stays one test, instead of being split into a branch for each part.
inline std::uint32_t Opaque(std::uint32_t value) {
#if defined(__GNUC__)
    asm("" : "+r"(value));
#endif
    return value;
}

}  // namespace tarlo
