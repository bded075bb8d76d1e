// Table-driven CRC-16 (0x1021).
#include "base/crc.h"

#include <array>

namespace tarlo {
namespace {

// Entry i is the CRC of the single byte i from a zero register.
constexpr std::array<twobyt, 256> MakeCrcTable() {
    std::array<twobyt, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<twobyt>(crc);
    }
    return table;
}

constexpr std::array<twobyt, 256> kCrcTable = MakeCrcTable();

}  // namespace

twobyt CalcCRC(twobyt seed, const onebyt* buffer, std::size_t count) {
    unsigned crc = seed;
    for (std::size_t i = 0; i < count; ++i) {
        crc = kCrcTable[((crc >> 8) ^ buffer[i]) & 0xFF] ^ ((crc << 8) & 0xFFFF);
    }
    return static_cast<twobyt>(crc);
}

}  // namespace tarlo
