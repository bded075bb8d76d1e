// Applesoft listings: programs tokenized here from listings, every keyword,
// text that holds token bytes, and chains that break, loop or never end.
#include "export/applesoft.h"

#include <gtest/gtest.h>

#include <string>

#include "support/basic_tokenizer.h"
#include "support/codec_bytes.h"

namespace tarlo {
namespace {

using fixture::Bytes;
using fixture::Cat;
using fixture::Text;

std::string Listing(const Bytes& program, unsigned load_address = 0x0801) {
    const ExportResult result = ListApplesoft(program, load_address);
    EXPECT_EQ(result.damage, "");
    return result.bytes;
}

TEST(Applesoft, ListsTokenizedPrograms) {
    // Each listing is what LIST shows: a program tokenized from it lists as it.
    const char* const kListings[] = {
        "10 HOME\n",
        "20 FOR I = 1 TO 10: PRINT I: NEXT I\n",
        "30 PRINT \"HELLO, WORLD\"\n",
        "40 IF X > 5 THEN 100\n",
        "50 X = PEEK ( - 16384): CALL - 936\n",
        "60 HGR : HCOLOR= 3: HPLOT 0,0 TO 279,191\n",
        "70 A$ = LEFT$ (B$,3) + CHR$ (13)\n",
        "80 REM HELLO: PRINT \"NOT A STRING\n",
        "90 DATA 1,2,\"A:B\",PRINT: PRINT \"AFTER\"\n",
        "100 PRINT \"PRINT GOTO\";: GOSUB 1000: RETURN\n",
        "0 END\n63999 END\n",
        "110 ONERR GOTO 200: ON X GOTO 10,20\n",
        "120 DEF FN A(X) = X * X + 1: PRINT FN A(2)\n",
        "130 PRINT SPC( 5); TAB( 10);\"X\"\n",
    };
    for (const char* listing : kListings) {
        SCOPED_TRACE(listing);
        EXPECT_EQ(Listing(fixture::TokenizeApplesoft(listing)), listing);
    }
}

TEST(Applesoft, SpellsEveryToken) {
    const std::vector<std::string>& keywords = fixture::ApplesoftKeywords();
    ASSERT_EQ(keywords.size(), 0xEBu - 0x80u);
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        const onebyt token = static_cast<onebyt>(0x80 + i);
        SCOPED_TRACE(keywords[i]);
        EXPECT_EQ(ApplesoftKeyword(token), keywords[i]);
        // Alone, between characters, and twice: one space on each side, none
        // doubled. After REM and DATA the second is text, shown as a character.
        const Bytes program = fixture::ApplesoftProgram({{10, {token}}, {20, {'X', token, 'Y'}}, {30, {token, token}}});
        const bool text_follows = keywords[i] == "REM" || keywords[i] == "DATA";
        const char shown = static_cast<char>(token & 0x7F);
        const std::string second = !text_follows ? keywords[i] : shown < 0x20 ? std::string("^") + char(shown + 0x40)
                                                                                : std::string(1, shown);
        const std::string expected = "10 " + keywords[i] + "\n20 X " + keywords[i] + " Y\n30 " + keywords[i] + " " +
                                     second + "\n";
        EXPECT_EQ(Listing(program), expected);
    }
    EXPECT_EQ(ApplesoftKeyword(0x7F), "");
    EXPECT_EQ(ApplesoftKeyword(0xEB), "");
}

TEST(Applesoft, ShowsBytesPastTheTableAsTheirValues) {
    EXPECT_EQ(Listing(fixture::ApplesoftProgram({{10, {0xEB, 'X', 0xFF}}})), "10 {$EB} X {$FF}\n");
}

TEST(Applesoft, KeepsTextAsStored) {
    struct Case {
        const char* label;
        Bytes stored;
        const char* expected;
    };
    const Case kCases[] = {
        // Token bytes in a string, after REM and in DATA are text: their high bits cleared.
        {"token bytes in a string", Cat({{0xBA}, Text("\"A\xBA\xC8\xB2\"")}), "10 PRINT \"A:H2\"\n"},
        {"token bytes after REM", Cat({{0xB2}, Text(" \xBA\xAB")}), "10 REM :+\n"},
        {"token bytes in DATA", Cat({{0x83}, Text(" \xC9\xBA,1:"), {0xBA}}), "10 DATA I:,1: PRINT\n"},
        {"a DATA colon in quotes", Cat({{0x83}, Text("\"A:\xBA\":"), {0xBA}}), "10 DATA \"A::\": PRINT\n"},
        {"control characters", Bytes{0xBA, '"', 0x07, 0x87, 0x1B, 0x7F, '"'}, "10 PRINT \"^G^G^[^?\"\n"},
        {"control characters after REM", Bytes{0xB2, 0x0D, 0x8A}, "10 REM ^M^J\n"},
        {"spaces in a string", Cat({{0xBA}, Text("\"  A  \"")}), "10 PRINT \"  A  \"\n"},
        {"a stored space after a keyword", Cat({{0xBA}, Text(" \"A\"")}), "10 PRINT \"A\"\n"},
        {"a stored space before a keyword", Cat({Text("X "), {0xD0}, Text("1")}), "10 X = 1\n"},
        {"two stored spaces after REM", Cat({{0xB2}, Text("  X")}), "10 REM  X\n"},
        {"an unclosed string", Cat({{0xBA}, Text("\"A:"), {0xBA}}), "10 PRINT \"A::\n"},
        {"a keyword last", Cat({Text("A"), {0xC8}}), "10 A +\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Listing(fixture::ApplesoftProgram({{10, c.stored}})), c.expected);
    }
}

TEST(Applesoft, FollowsPointersFromTheLoadAddress) {
    const std::string listing = "10 PRINT 1\n20 PRINT 2\n30 PRINT 3\n";
    for (unsigned load : {0x0801u, 0x4001u, 0x6001u}) {
        SCOPED_TRACE(load);
        EXPECT_EQ(Listing(fixture::TokenizeApplesoft(listing, load), load), listing);
    }
    // Aux type 0 is taken as $0801.
    EXPECT_EQ(Listing(fixture::TokenizeApplesoft(listing, 0x0801), 0), listing);
    // A program saved from elsewhere than its file says (a DOS 3.3 program
    // saved above the hi-res pages) lists by its first line's end.
    EXPECT_EQ(Listing(fixture::TokenizeApplesoft(listing, 0x4001), 0x0801), listing);
    // A pointer may skip bytes, as programs that hide lines from LIST do.
    std::vector<std::size_t> offsets;
    Bytes hidden = fixture::ApplesoftProgram({{10, {0xBA}}, {20, {0xB2}}, {30, {0x80}}}, 0x0801, &offsets);
    const unsigned line_30 = 0x0801 + static_cast<unsigned>(offsets[2]);
    hidden[offsets[0]] = static_cast<onebyt>(line_30);
    hidden[offsets[0] + 1] = static_cast<onebyt>(line_30 >> 8);
    EXPECT_EQ(Listing(hidden), "10 PRINT\n30 END\n");
}

TEST(Applesoft, EndsAtTheZeroPointerOrAtTheFilesEnd) {
    Bytes program = fixture::TokenizeApplesoft("10 END\n");
    EXPECT_EQ(Listing(program), "10 END\n");
    program.insert(program.end(), {0x12, 0x34, 0x56});  // after the program: not listed
    EXPECT_EQ(Listing(program), "10 END\n");
    program.resize(program.size() - 5);  // no zero pointer
    EXPECT_EQ(Listing(program), "10 END\n");
    program.push_back(0x44);  // one byte: no room for a pointer
    EXPECT_EQ(Listing(program), "10 END\n");
    EXPECT_EQ(Listing({}), "");
    EXPECT_EQ(Listing({0, 0}), "");
}

TEST(Applesoft, StopsWhereTheChainBreaks) {
    std::vector<std::size_t> offsets;
    const Bytes whole = fixture::ApplesoftProgram({{10, {0x80}}, {20, {0x80}}, {30, {0x80}}, {40, {0x80}}},
                                                  0x0801, &offsets);
    struct Case {
        const char* label;
        unsigned pointer;  // line 30's next-line pointer
    };
    const Case kCases[] = {
        {"backward", 0x0801},
        {"to itself: a loop", unsigned(0x0801 + offsets[2])},
        {"inside its own line", unsigned(0x0801 + offsets[2] + 4)},
        {"past the end of the file", unsigned(0x0801 + whole.size() + 1)},
        {"far out", 0xFFFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Bytes program = whole;
        program[offsets[2]] = static_cast<onebyt>(c.pointer);
        program[offsets[2] + 1] = static_cast<onebyt>(c.pointer >> 8);
        const ExportResult result = ListApplesoft(program, 0x0801);
        const std::string words = "the line chain breaks at offset " + std::to_string(offsets[2]);
        EXPECT_EQ(result.bytes, "10 END\n20 END\n30 END\n[" + words + "]\n");
        EXPECT_EQ(result.damage, words);
        EXPECT_TRUE(result.converted());
    }
}

TEST(Applesoft, StopsAtALineThatNeverEnds) {
    std::vector<std::size_t> offsets;
    Bytes program = fixture::ApplesoftProgram({{10, {0x80}}, {20, Cat({{0xBA}, Text("\"AB")})}}, 0x0801, &offsets);
    program.resize(program.size() - 3);  // line 20's 0 byte and the zero pointer
    const std::string words = "the line at offset " + std::to_string(offsets[1]) + " has no end";
    ExportResult result = ListApplesoft(program, 0x0801);
    EXPECT_EQ(result.bytes, "10 END\n20 PRINT \"AB\n[" + words + "]\n");
    EXPECT_EQ(result.damage, words);
    // A pointer with no line number after it.
    program.resize(offsets[1] + 3);
    result = ListApplesoft(program, 0x0801);
    EXPECT_EQ(result.bytes, "10 END\n[" + words + "]\n");
    EXPECT_EQ(result.damage, words);
}

}  // namespace
}  // namespace tarlo
