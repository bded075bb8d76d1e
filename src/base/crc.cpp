// Table-driven CRC-16 (0x1021), sixteen bytes a step.
#include "base/crc.h"

#include <array>

namespace tarlo {
namespace {

constexpr std::size_t kStep = 16;

using CrcTables = std::array<std::array<twobyt, 256>, kStep>;

// tables[0][i] is the CRC of the single byte i from a zero register;
// tables[k][i] is the CRC of byte i followed by k zero bytes. With them the
// sixteen bytes of a step are independent lookups instead of a chain of
// sixteen.
constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        tables[0][i] = static_cast<twobyt>(crc);
    }
    for (std::size_t k = 1; k < kStep; ++k) {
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
    for (; i + kStep <= count; i += kStep) {
        const onebyt* b = buffer + i;
        crc = t[15][b[0] ^ (crc >> 8)] ^ t[14][b[1] ^ (crc & 0xFF)] ^ t[13][b[2]] ^ t[12][b[3]] ^ t[11][b[4]] ^
              t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^ t[5][b[10]] ^ t[4][b[11]] ^
              t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]];
    }
    for (; i < count; ++i) crc = t[0][((crc >> 8) ^ buffer[i]) & 0xFF] ^ ((crc << 8) & 0xFFFF);
    return static_cast<twobyt>(crc);
}

}  // namespace tarlo
