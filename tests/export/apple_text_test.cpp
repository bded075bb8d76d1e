// Apple II text as UTF-8: high bits, line ends, control characters, and the
// 0 byte that ends a sequential file but not a random-access one.
#include "export/apple_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/codec_bytes.h"

namespace tarlo {
namespace {

using fixture::Text;

TEST(AppleText, MakesUtf8) {
    struct Case {
        const char* label;
        std::string text;
        bool sequential;
        std::string expected;
    };
    const Case kCases[] = {
        {"high bits cleared", "\xC8\xC5\xCC\xCC\xCF hi", true, "HELLO hi"},
        {"CR made LF", "A\rB\x8D" "C\r", true, "A\nB\nC\n"},
        {"CR LF one line end", "A\r\nB\x8D\x8A" "C\r\r\n", true, "A\nB\nC\n\n"},
        {"tab and LF kept", "A\tB\nC\x89\x8A", true, "A\tB\nC\t\n"},
        {"other control characters dropped", std::string("A\x01\x07\x1B\x7F\x80\x87\xFF\x0B\x0C" "B", 11), true, "AB"},
        {"a 0 byte ends a sequential file", std::string("AB\0CD", 5), true, "AB"},
        {"after its high-bit twin", std::string("A\x80" "B\0C", 5), true, "AB"},
        {"a random-access file is whole", std::string("A\r\0\0B\r\0\0", 8), false, "A\nB\n"},
        {"nothing", "", true, ""},
        {"a 0 byte first", std::string("\0A", 2), true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const ExportResult result = ConvertAppleText(Text(c.text), c.sequential);
        EXPECT_EQ(result.bytes, c.expected);
        EXPECT_TRUE(result.converted());
        EXPECT_EQ(result.damage, "");
    }
}

TEST(AppleText, EveryByteComesOutAsAscii) {
    std::vector<onebyt> all(256);
    for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<onebyt>((i + 1) & 0xFF);  // 0 last
    const std::string text = ConvertAppleText(all, true).bytes;
    std::string printable;
    for (char c = ' '; c < 0x7F; ++c) printable += c;
    // 01-7F then 80-FF: tab and LF in each half, CR as LF, then the printable characters.
    const std::string half = "\t\n\n" + printable;
    EXPECT_EQ(text, half + half);
}

}  // namespace
}  // namespace tarlo
