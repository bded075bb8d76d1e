// ProDOS names from host names, and numbered variants of a name.
#include "host/prodos_name.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Letters are upper-cased, anything that is not a letter or digit becomes a dot, a name not
// starting with a letter gets an A in front (an empty one is just A), and the result is cut to 15
// characters: a_very_long_name_indeed.txt ends as A.VERY.LONG.NAM.
TEST(ProdosNameTest, ConvertsOneComponent) {
    struct Case {
        const char* host;
        const char* prodos;
    } cases[] = {
        {"Note.Txt", "NOTE.TXT"},
        {"read me!", "READ.ME."},
        {"2nd-draft", "A2ND.DRAFT"},
        {".profile", "A.PROFILE"},
        {"", "A"},
        {"a_very_long_name_indeed.txt", "A.VERY.LONG.NAM"},
        {"9876543210987654321", "A98765432109876"},
        {"caf\xC3\xA9", "CAF.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ProdosName(c.host), c.prodos);
    }
}

// The number is appended when it fits in max and otherwise overwrites the end; it is never cut, so
// A with 123 and a max of 2 gives four characters, and an empty base gives the number alone.
TEST(ProdosNameTest, NumberedVariantsAppendOrReplace) {
    struct Case {
        const char* base;
        unsigned number;
        std::size_t max;
        const char* result;
    } cases[] = {
        {"ANET", 1, 8, "ANET1"},
        {"LONGNAME", 1, 8, "LONGNAM1"},
        {"LONGNAME", 12, 8, "LONGNA12"},
        {"FIFTEEN.CHARSXX", 3, 15, "FIFTEEN.CHARSX3"},
        {"A", 123, 2, "A123"},
        {"", 4, 8, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(NumberedName(c.base, c.number, c.max), c.result);
    }
}

}  // namespace
}  // namespace tarlo
