// The '#' type suffix of host names, written and read back.
#include "host/type_suffix.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A # followed by the file type as two hex digits and the aux type as four, zero-padded and in
// lower case.
TEST(TypeSuffixTest, WritesLowerCaseHex) {
    EXPECT_EQ(TypeSuffix(0xFF, 0x2000), "#ff2000");
    EXPECT_EQ(TypeSuffix(0x04, 0x0000), "#040000");
    EXPECT_EQ(TypeSuffix(0xB3, 0xDB07), "#b3db07");
}

// A name counts as typed only with a non-empty name before the # and six hex digits of either case
// after it, optionally followed by r, which marks the resource fork; five digits, a non-hex digit
// or no # give nothing.
TEST(TypeSuffixTest, ReadsNamesWithAndWithoutSuffix) {
    struct Case {
        const char* host;
        bool typed;
        const char* name;
        unsigned file_type;
        unsigned aux_type;
        bool fork;
    } cases[] = {
        {"BASIC.SYSTEM#ff2000", true, "BASIC.SYSTEM", 0xFF, 0x2000, false},
        {"FINDER#b3db07r", true, "FINDER", 0xB3, 0xDB07, true},
        {"UPPER#B3DB07", true, "UPPER", 0xB3, 0xDB07, false},
        {"PLAIN.TXT", false, "", 0, 0, false},
        {"#ff2000", false, "", 0, 0, false},
        {"SHORT#ff200", false, "", 0, 0, false},
        {"NOTHEX#ff20g0", false, "", 0, 0, false},
        {"bar", false, "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::optional<TypedName> typed = ParseTypeSuffix(c.host);
        ASSERT_EQ(typed.has_value(), c.typed);
        if (!typed) continue;
        EXPECT_EQ(typed->name, c.name);
        EXPECT_EQ(typed->file_type, c.file_type);
        EXPECT_EQ(typed->aux_type, c.aux_type);
        EXPECT_EQ(typed->resource_fork, c.fork);
    }
}

}  // namespace
}  // namespace tarlo
