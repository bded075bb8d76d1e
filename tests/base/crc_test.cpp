// CalcCRC against the published check values, and chaining over pieces.
#include "base/crc.h"

#include <gtest/gtest.h>

#include <string>

namespace tarlo {
namespace {

// Passes the string's bytes to CalcCRC. The seed is a parameter, so the result of one piece can
// seed the next.
twobyt Crc(twobyt seed, const std::string& text) {
    return CalcCRC(seed, reinterpret_cast<const onebyt*>(text.data()), text.size());
}

// Seed 0 reproduces the XMODEM check value and seed 0xFFFF the CCITT-FALSE one. The single byte
// 0x01 from seed 0 gives 0x1021, which is the polynomial itself.
TEST(CalcCRC, MatchesPublishedCheckValues) {
    struct Case {
        const char* text;
        twobyt seed;
        twobyt expected;
    } cases[] = {
        {"123456789", 0x0000, 0x31C3},  // XMODEM
        {"123456789", 0xFFFF, 0x29B1},  // CCITT-FALSE
        {"abc", 0x0000, 0x9DD6},
        {"abc", 0xFFFF, 0x514A},
        {"\x01", 0x0000, 0x1021},
        {"\x02", 0x0000, 0x2042},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Crc(c.seed, c.text), c.expected);
    }
}

// Seeding the second piece with the CRC of the first equals one pass over the whole. The splits
// cover 1, 17 and 999 bytes, near both ends and in the middle.
TEST(CalcCRC, ContinuesAcrossPieces) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
    for (std::size_t split : {std::size_t{1}, std::size_t{17}, std::size_t{999}}) {
        SCOPED_TRACE(split);
        twobyt first = Crc(0xFFFF, data.substr(0, split));
        EXPECT_EQ(Crc(first, data.substr(split)), Crc(0xFFFF, data));
    }
}

// From seed 0, zero bytes leave the register at zero, so a header of 40 zero bytes has CRC 0.
TEST(CalcCRC, ZeroMasterHeaderBytesGiveZero) {
    EXPECT_EQ(Crc(0, std::string(40, '\0')), 0);
}

}  // namespace
}  // namespace tarlo
