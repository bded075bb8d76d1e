// Table-driven CRC-16 (0x1021), eight bytes a step.
#include "base/crc.h"

#include <array>

namespace tarlo {
namespace {

using CrcTables = std::array<std::array<twobyt, 256>, 8>;

// tables[0][i] is the CRC of the single byte i from a zero register;
// tables[k][i] is the CRC of byte i followed by k zero bytes. With them the
// eight bytes of a step are independent lookups instead of a chain of eight.
constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        tables[0][i] = static_cast<twobyt>(crc);
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned previous = tables[k - 1][i];
            tables[k][i] = static_cast<twobyt>(tables[0][previous >> 8] ^ ((previous << 8) & 0xFFFF));
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

twobyt CalcCRC(twobyt seed, const onebyt* buffer, std::size_t count) {
    const auto& t = kCrcTables;
    unsigned crc = seed;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const onebyt* b = buffer + i;
        crc = t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
              t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    }
    for (; i < count; ++i) crc = t[0][((crc >> 8) ^ buffer[i]) & 0xFF] ^ ((crc << 8) & 0xFFFF);
    return static_cast<twobyt>(crc);
}

}  // namespace tarlo
