// Spread codes, as the LZW writers keep them in their string tables:
// multiplying by an odd number modulo 2^Bits permutes the Bits-wide values,
// scattering consecutive codes over a table, and multiplying by its inverse
// turns them back.
#pragma once

#include <cstdint>

namespace tarlo {

// 2^32 over the golden ratio: the writers' multiplier for scattering bytes.
inline constexpr std::uint32_t kGoldenRatio32 = 0x9E3779B1u;

template <unsigned Bits, std::uint32_t Multiplier>
struct CodeSpread {
    static_assert(Multiplier % 2 == 1, "only an odd multiplier is a permutation");
    static constexpr std::uint32_t kMask = (std::uint32_t{1} << Bits) - 1;
    static constexpr std::uint32_t kMultiplier = Multiplier & kMask;
    static constexpr std::uint32_t kInverse = [] {
        std::uint32_t inverse = kMultiplier;  // Newton's iteration doubles the correct low bits
        for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - kMultiplier * inverse)) & kMask;
        return inverse;
    }();
    static_assert(((kMultiplier * kInverse) & kMask) == 1);

    static constexpr std::uint32_t Spread(std::uint32_t code) { return (code * kMultiplier) & kMask; }
    static constexpr std::uint32_t Unspread(std::uint32_t spread) { return (spread * kInverse) & kMask; }
};

}  // namespace tarlo
