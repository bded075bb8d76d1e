// Case-insensitive comparison of names: only A to Z fold.
#include "host/names.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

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
