// Case-insensitive comparison of names: only A to Z fold.
#include "host/names.h"

#include <gtest/gtest.h>


namespace tarlo {
namespace {

// At the first difference after folding, the result is the second byte minus the first: abc
// against abd gives 'd' minus 'c', 1, and ab against abc gives 'c' minus the ending zero, 99. A
// byte above 0x7F counts as a signed char, while A folds to a, so \xC1 against A gives 97 minus
// -63, 160.
TEST(NameComparison, StrcasecmpGivesSecondMinusFirst) {
    struct Case {
        const char* first;
        const char* second;
        int expected;
    } cases[] = {
        {"ReadMe", "README", 0},
        {"abc", "abd", 1},
        {"abd", "abc", -1},
        {"ab", "abc", 99},
        {"abc", "ab", -99},
        {"", "", 0},
        {"\xC1", "a", 'a' - static_cast<signed char>('\xC1')},
        {"\xC1", "A", 'a' - static_cast<signed char>('\xC1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(strcasecmp(c.first, c.second), c.expected);
    }
}

// A count of zero or below compares nothing and gives 0; the comparison also ends at a shared
// terminating zero, so ab and AB match with a count of 10, while doc and docs differ at the fourth
// byte.
TEST(NameComparison, StrncasecmpStopsAfterCount) {
    EXPECT_EQ(strncasecmp("DOCS/README", "docs", 4), 0);
    EXPECT_NE(strncasecmp("doc", "docs", 4), 0);
    EXPECT_EQ(strncasecmp("abc", "xyz", 0), 0);
    EXPECT_EQ(strncasecmp("abc", "xyz", -3), 0);
    EXPECT_EQ(strncasecmp("abcdef", "ABCxyz", 3), 0);
    EXPECT_EQ(strncasecmp("ab", "AB", 10), 0);
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

TEST(ConvFileName, MakesMsDosNames) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"READ.ME.TXT", "READ_ME.TXT"},
        {"verylongname.text", "verylong.tex"},
        {"LETTER", "LETTER"},
        {"CHAPTER.ONE", "CHAPTER.ONE"},
        {"SYSTEM.STARTUP", "SYSTEM.STA"},
        {"BASIC.SYSTEM.X", "BASIC_SY.X"},
        {"AB:CD!EF", "AB_CD_EF"},
        {"A/B\\C", "A_B_C"},
        {"NAME.", "NAME."},
        {"\xCC\xC5\xD4", "LET"},
        {"..", "_."},
        {".", "."},
        {std::string(300, 'Q'), "QQQQQQQQ"},
        {std::string(256, 'Q') + ".TXT", "QQQQQQQQ"},  // a dot past the 255th is not seen
        {std::string(250, 'Q') + ".TEXT", "QQQQQQQQ.TEX"},
        {"AB\x80" "CD", "AB"},  // a bare high bit is a NUL once cleared
        {"A\x01\tB\x7F\x9B", "A__B__"},  // control characters, 0x9B among them once cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string component = c.in;
        ConvFileName(component, NameKeys{});
        EXPECT_EQ(component, c.out);
    }
}

// With long names only the slash among these separators becomes an underscore, and the component
// is cut only at 255 characters; high bits are still cleared and control characters still become
// underscores.
TEST(ConvFileName, LongNamesKeepEveryComponentWhole) {
    const NameKeys keys{.longNames = true};
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"READ.ME.TXT", "READ.ME.TXT"},
        {"verylongname.text", "verylongname.text"},
        {"AB:CD!EF\\G", "AB:CD!EF\\G"},
        {"A/B", "A_B"},
        {"\xCC\xC5\xD4\xD4\xC5\xD2.\xC1", "LETTER.A"},
        {"..", "_."},
        {"...", "..."},
        {".", "."},
        {std::string(300, 'Q'), std::string(255, 'Q')},
        {"AB\x80" "CD", "AB"},
        {"A\x01\tB\x7F\x9B", "A__B__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string component = c.in;
        ConvFileName(component, keys);
        EXPECT_EQ(component, c.out);
    }
}

}  // namespace
}  // namespace tarlo
