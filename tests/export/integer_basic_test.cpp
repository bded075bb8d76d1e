// Integer BASIC listings: programs tokenized here from listings, every
// token, numbers and names, text that holds token bytes, and lines whose
// lengths break the chain or never end.
#include "export/integer_basic.h"

#include <gtest/gtest.h>

#include <string>

#include "support/basic_tokenizer.h"
#include "support/codec_bytes.h"

namespace tarlo {
namespace {

using fixture::Bytes;
using fixture::Cat;

// Lists the program and expects no damage note, so a test that uses it fails if the listing stops
// short of its end.
std::string Listing(const Bytes& program) {
    const ExportResult result = ListIntegerBasic(program);
    EXPECT_EQ(result.damage, "");
    return result.bytes;
}

// Characters as Integer BASIC stores them, high bits set.
Bytes High(const std::string& text) {
    // Sets bit 7 on each character, so "X" becomes 0xD8.
    Bytes bytes;
    for (char c : text) bytes.push_back(static_cast<onebyt>(c | 0x80));
    return bytes;
}

// One line of tokens and its listing.
struct LineCase {
    // One line of tokens and the listing it should give.
    const char* label;
    Bytes tokens;
    const char* expected;
};

void ExpectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Listing(fixture::IntegerBasicLine(10, c.tokens)), c.expected);
    }
}

// Each listing is tokenized, then listed again, and must come back character for character,
// spacing included.
TEST(IntegerBasic, ListsTokenizedPrograms) {
    const char* const kListings[] = {
        "10 PRINT \"HELLO\"\n",
        "20 FOR I=1 TO 10 STEP 2\n30 NEXT I\n",
        "40 IF X>5 THEN 100\n",
        "50 CALL -936: GOTO 10\n",
        "60 REM HELLO, \"WORLD\" PRINT\n",
        "70 X= LEN( A$)+ ASC( B$)\n",
        "80 COLOR= 5: PLOT 10,20: HLIN 0,39 AT 5\n",
        "90 PRINT A;B,C: INPUT \"NAME\",N$\n",
        "100 DIM A(10):A(1)=A(2)*3/4\n",
        "110 IF A#B AND C<=D OR E<>F THEN GOSUB 1000\n",
        "120 POKE 768, PEEK (769): RETURN\n",
        "0 END\n32767 END\n",
    };
    for (const char* listing : kListings) {
        SCOPED_TRACE(listing);
        EXPECT_EQ(Listing(fixture::TokenizeIntegerBasic(listing)), listing);
    }
}

TEST(IntegerBasic, SpellsEveryToken) {
    const std::vector<std::string>& tokens = fixture::IntegerBasicTokens();
    ASSERT_EQ(tokens.size(), 0x80u);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const onebyt token = static_cast<onebyt>(i);
        const std::string& spelling = tokens[i];
        SCOPED_TRACE(std::to_string(i) + " " + spelling);
        EXPECT_EQ(IntegerBasicToken(token), spelling);
        // Keywords (spelled with a letter first) are spaced, other tokens bare.
        const bool keyword = !spelling.empty() && spelling[0] >= 'A' && spelling[0] <= 'Z';
        const std::string between = keyword ? " " + spelling + " " : spelling;
        const Bytes program = Cat({fixture::IntegerBasicLine(10, {token}),
                                   fixture::IntegerBasicLine(20, Cat({High("X"), {token}, High("Y")}))});
        EXPECT_EQ(Listing(program), "10 " + spelling + "\n20 X" + between + "Y\n");
    }
    // 0x80 is past the 128 tokens, so it has no spelling.
    EXPECT_EQ(IntegerBasicToken(0x80), "");
}

// A marker byte 0xB0 to 0xB9 is followed by a two-byte value, low byte first: 0xFF 0x7F is 0x7FFF,
// listed as 32767. The value is read unsigned, so 0xFF 0xFF lists as 65535, not as a negative
// number.
TEST(IntegerBasic, ListsNumbersFromTheirValues) {
    const std::vector<LineCase> kCases = {
        {"zero", {0xB0, 0x00, 0x00}, "10 0\n"},
        {"one byte", {0xB2, 0xFF, 0x00}, "10 255\n"},
        {"two bytes", {0xB2, 0x00, 0x01}, "10 256\n"},
        {"the largest", {0xB3, 0xFF, 0x7F}, "10 32767\n"},
        {"past the largest", {0xB6, 0xFF, 0xFF}, "10 65535\n"},
        // The value alone counts: the digit byte only marks a number.
        {"a marker unlike the value", {0xB9, 0x07, 0x00}, "10 7\n"},
        {"after an operator", Cat({High("A"), {0x12}, {0xB1, 0x01, 0x00}}), "10 A+1\n"},
        {"a value holding token bytes", {0xB1, 0x5D, 0x28}, "10 10333\n"},
        {"a value holding $01", {0xB1, 0x01, 0x01}, "10 257\n"},
        // Digits continue a name: B1 is a variable, then a number after it.
        {"digits in a name", Cat({High("B12"), {0x16}, {0xB3, 0x03, 0x00}}), "10 B12=3\n"},
        {"a name after a number", Cat({{0xB4, 0x04, 0x00}, High("A1")}), "10 4A1\n"},
        {"a number cut by the line's end", {0xB5, 0x85}, "10 5^E\n"},
    };
    ExpectLines(kCases);
}

// 0x28 opens a string and 0x29 closes it. Bytes between them print as characters, with control
// codes in caret form: 0x87 is ^G, 0x8D is ^M and 0xFF is ^?.
TEST(IntegerBasic, KeepsStringsAndRemTextAsStored) {
    const std::vector<LineCase> kCases = {
        // Token bytes in a string and after REM are characters: PRINT ($61) reads 'a'.
        {"token bytes in a string", Cat({{0x61, 0x28}, {0x61, 0x5D, 0x16}, High("B"), {0x29}}), "10 PRINT \"a]^VB\"\n"},
        {"digits in a string", Cat({{0x28}, High("12"), {0x29}}), "10 \"12\"\n"},
        {"token bytes after REM", Cat({{0x5D}, High(" X"), {0x29, 0x28, 0x61}}), "10 REM X)(a\n"},
        {"control characters", Cat({{0x28}, {0x87, 0x8D, 0xFF}, {0x29}}), "10 \"^G^M^?\"\n"},
        {"an unclosed string", Cat({{0x28}, High("AB")}), "10 \"AB\n"},
    };
    ExpectLines(kCases);
}

// The second line's length byte is too small to reach its own end byte. The break is reported at
// that line's offset, which is the first line's size.
TEST(IntegerBasic, StopsWhereTheChainBreaks) {
    const Bytes first = fixture::IntegerBasicLine(10, {0x51});  // END
    const std::string words = "the line chain breaks at offset " + std::to_string(first.size());
    for (onebyt length : {0, 1, 3}) {
        SCOPED_TRACE(int(length));
        // Length 0 would list the same line for ever.
        const Bytes program = Cat({first, {length, 20, 0, 0x51, 0x01}, first});
        const ExportResult result = ListIntegerBasic(program);
        EXPECT_EQ(result.bytes, "10 END\n[" + words + "]\n");
        EXPECT_EQ(result.damage, words);
    }
}

TEST(IntegerBasic, StopsAtALineThatNeverEnds) {
    const Bytes first = fixture::IntegerBasicLine(10, {0x51});
    const std::string words = "the line at offset " + std::to_string(first.size()) + " has no end";
    struct Case {
        const char* label;
        Bytes second;
        const char* listed;
    };
    // The second line holds 7 bytes. A length of 9 runs past the file; a length of 7 fits, but the
    // line's last byte is 'B' rather than an end byte.
    const Case kCases[] = {
        {"a length past the file", Cat({{9, 20, 0, 0x61, 0x28}, High("AB")}), "20 PRINT \"AB"},
        {"no end byte", Cat({{7, 20, 0, 0x61, 0x28}, High("AB")}), "20 PRINT \"AB"},
        {"a line number cut short", {9, 20}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Bytes program = Cat({first, c.second});
        // Only this case is followed by a further line, to show that the listing stops there.
        if (std::string(c.label) == "no end byte") program = Cat({program, first});
        const ExportResult result = ListIntegerBasic(program);
        // A line whose number is cut short lists nothing before the bracketed note.
        const std::string listed = c.listed == nullptr ? "" : std::string(c.listed) + "\n";
        EXPECT_EQ(result.bytes, "10 END\n" + listed + "[" + words + "]\n");
        EXPECT_EQ(result.damage, words);
    }
}

// No bytes give an empty listing and no damage note.
TEST(IntegerBasic, ListsNothingFromNoBytes) { EXPECT_EQ(Listing({}), ""); }

}  // namespace
}  // namespace tarlo
