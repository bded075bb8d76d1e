// Tests for the NuFX name tables and PrintDate.
#include "nufx/tables.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Field order: second, minute, hour, year, day, month, filler, weekday.
constexpr Time kFriday = {9, 5, 14, 93, 14, 0, 0, 6};  // Fri 15-Jan-93 14:05:09

// Returns a copy of t with the one byte field named by the member pointer set to value. t is taken
// by value, so the shared base kFriday stays unchanged and each case can differ from it in a
// single field.
Time With(Time t, onebyt Time::*field, onebyt value) {
    t.*field = value;
    return t;
}

// One table row: a label for the failure trace, the record to print, the PrintDate mode and the
// exact text expected.
struct DateCase {
    const char* what;
    Time t;
    int mode;
    const char* want;
};

// The rows pin the three modes. Mode 0 gives weekday name, date and seconds; mode 1 drops both;
// mode 2 gives a 12-hour clock with an a or p suffix. Day and month are stored from 0, so day 14
// and month 0 print as 15-Jan. The year is printed as stored, at least two digits wide. In mode 2,
// hours above 12 lose 12 and take p, so 14 gives 02p and 24 gives 12p, while 0 to 12 keep their
// value and take a.
TEST(PrintDate, FormatsEveryMode) {
    const DateCase cases[] = {
        {"worked example, full", kFriday, 0, "Friday, 15-Jan-93  14:05:09"},
        {"worked example, verbose", kFriday, 1, "15-Jan-93  14:05"},
        {"worked example, arc style", kFriday, 2, "15-Jan-93  02:05p"},
        {"weekday 0 adds no name or comma", With(kFriday, &Time::weekday, 0), 0,
         "15-Jan-93  14:05:09"},
        {"weekday 1 is the first name", With(kFriday, &Time::weekday, 1), 0,
         "Sunday, 15-Jan-93  14:05:09"},
        {"weekday 7 is the last name", With(kFriday, &Time::weekday, 7), 0,
         "Saturday, 15-Jan-93  14:05:09"},
        {"weekday beyond the table is left out", With(kFriday, &Time::weekday, 8), 0,
         "15-Jan-93  14:05:09"},
        {"weekday 255 is left out", With(kFriday, &Time::weekday, 255), 0,
         "15-Jan-93  14:05:09"},
        {"second above 59 printed as stored", With(kFriday, &Time::second, 75), 0,
         "Friday, 15-Jan-93  14:05:75"},
        {"year 5 padded", With(kFriday, &Time::year, 5), 1, "15-Jan-05  14:05"},
        {"year 100 three digits", With(kFriday, &Time::year, 100), 1,
         "15-Jan-100  14:05"},
        {"year 255 not checked", With(kFriday, &Time::year, 255), 1,
         "15-Jan-255  14:05"},
        {"last valid day and month", Time{0, 59, 23, 99, 30, 11, 0, 0}, 1,
         "31-Dec-99  23:59"},
        {"hour 24 in 24-hour form", Time{0, 0, 24, 93, 0, 0, 0, 0}, 1,
         "01-Jan-93  24:00"},
        {"hour 24 in 12-hour form", Time{0, 0, 24, 93, 0, 0, 0, 0}, 2,
         "01-Jan-93  12:00p"},
        {"midnight is 00a", With(kFriday, &Time::hour, 0), 2, "15-Jan-93  00:05a"},
        {"noon is 12a", With(kFriday, &Time::hour, 12), 2, "15-Jan-93  12:05a"},
        {"13 is 01p", With(kFriday, &Time::hour, 13), 2, "15-Jan-93  01:05p"},
        {"only the filler set is still a date", Time{0, 0, 0, 0, 0, 0, 1, 0}, 0,
         "01-Jan-00  00:00:00"},
        {"only the weekday set is still a date", Time{0, 0, 0, 0, 0, 0, 0, 1}, 0,
         "Sunday, 01-Jan-00  00:00:00"},
        {"only the weekday set, verbose", Time{0, 0, 0, 0, 0, 0, 0, 1}, 1,
         "01-Jan-00  00:00"},
    };
    // SCOPED_TRACE adds the label and mode to any failure, since every row reports from the same
    // EXPECT line.
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(c.mode));
        EXPECT_STREQ(PrintDate(&c.t, c.mode).c_str(), c.want);
    }
}

// Only an all-zero record is expected to give the no-date text. A single out-of-range day, month,
// hour or minute gives the invalid text in every mode, even on a record that would otherwise name
// its weekday.
TEST(PrintDate, NoDateAndInvalid) {
    const char* const kNoDate = "   [No Date]   ";
    const char* const kInvalid = "   <invalid>   ";
    // Both markers are pinned at 15 characters, so a change in their padding fails here before any
    // comparison is made.
    ASSERT_EQ(std::strlen(kNoDate), 15u);
    ASSERT_EQ(std::strlen(kInvalid), 15u);

    // Value-initialisation sets every field to 0, the one record that is expected to print as no
    // date.
    const Time zero{};
    const DateCase cases[] = {
        {"all zero", zero, -1, kNoDate},
        // Each bad field on an otherwise empty record: invalid beats no-date.
        {"day 31", With(zero, &Time::day, 31), -1, kInvalid},
        {"month 12", With(zero, &Time::month, 12), -1, kInvalid},
        {"hour 25", With(zero, &Time::hour, 25), -1, kInvalid},
        {"minute 60", With(zero, &Time::minute, 60), -1, kInvalid},
        // And on a full date with a weekday, which would otherwise be named.
        {"day 255 on a full date", With(kFriday, &Time::day, 255), -1, kInvalid},
        {"month 255 on a full date", With(kFriday, &Time::month, 255), -1, kInvalid},
        {"hour 25 on a full date", With(kFriday, &Time::hour, 25), -1, kInvalid},
        {"minute 60 on a full date", With(kFriday, &Time::minute, 60), -1, kInvalid},
    };
    for (const DateCase& c : cases) {
        // Each case runs under modes 0 to 2, because the marker text is expected to be the same
        // whatever the mode.
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            EXPECT_STREQ(PrintDate(&c.t, mode).c_str(), c.want);
        }
    }
}

// Each call returns its own text, so that two threads (or two dates in one
// line) never overwrite each other's.
TEST(PrintDate, EachCallHoldsItsOwnText) {
    // first is kept while second is made. If PrintDate handed back a shared buffer, first would
    // then read as second's text, and the two checks that follow would fail.
    const DateText first = PrintDate(&kFriday, 1);
    const Time other = With(kFriday, &Time::year, 5);
    const DateText second = PrintDate(&other, 1);
    EXPECT_STREQ(second.c_str(), "15-Jan-05  14:05");
    EXPECT_STREQ(first.c_str(), PrintDate(&kFriday, 1).c_str());
    EXPECT_STRNE(first.c_str(), second.c_str());
}

// Every code is expected to have a three-character entry. Entries that start with '$' must spell
// their own code in two upper-case hex digits (code 13 gives "$0D"), and exactly 100 codes must
// carry a real name.
TEST(NameTables, FileTypes) {
    static_assert(std::size(FT) == kFTSize);
    int named = 0;
    for (std::size_t code = 0; code < kFTSize; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        ASSERT_NE(FT[code], nullptr);
        EXPECT_EQ(std::strlen(FT[code]), 3u);
        if (FT[code][0] == '$') {
            char hex[4];
            // The buffer holds '$', two digits and the terminator; code stays below 256 here, so
            // %02X always writes two digits.
            std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(code));
            EXPECT_STREQ(FT[code], hex);
        } else {
            ++named;
        }
    }
    EXPECT_EQ(named, 100);

    EXPECT_STREQ(FT[0x00], "NON");
    EXPECT_STREQ(FT[13], "$0D");
    EXPECT_STREQ(FT[0x0F], "DIR");
    EXPECT_STREQ(FT[0x2A], "8SC");  // named codes may start with a digit
    EXPECT_STREQ(FT[160], "WP ");
    EXPECT_STREQ(FT[227], "$E3");
    EXPECT_STREQ(FT[0xF9], "OS ");
    EXPECT_STREQ(FT[255], "SYS");
}

TEST(NameTables, ThreadNames) {
    // TF, BTF and QTF are all indexed by thread_format and give a long, a brief and a three-letter
    // name for each format.
    static_assert(std::size(TF) == kTFSize && std::size(BTF) == kTFSize &&
                  std::size(QTF) == kTFSize);
    struct Row {
        const char* tf;
        const char* btf;
        const char* qtf;
    };
    const Row rows[] = {
        {"Uncompressed", "Uncompr", "unc"},
        {"SQueezed (SQ/USQ)", "SQueezed", "squ"},
        {"Dynamic LZW Type I (ShrinkIt)", "LZW/1", "shk"},
        {"Dynamic LZW Type II (ShrinkIt)", "LZW/2", "sh2"},
        {"12-bit UNIX compress", "Unix/12", "u12"},
        {"16-bit UNIX compress", "Unix/16", "u16"},
    };
    for (std::size_t f = 0; f < std::size(rows); ++f) {
        SCOPED_TRACE("thread_format " + std::to_string(f));
        EXPECT_STREQ(TF[f], rows[f].tf);
        EXPECT_STREQ(BTF[f], rows[f].btf);
        EXPECT_STREQ(QTF[f], rows[f].qtf);
    }

    static_assert(std::size(TC) == kTCSize && std::size(TK) == kTKSize);
    EXPECT_STREQ(TC[3], "Filename_thread");
    // TK is one flat array indexed as class * kTKKinds + kind, so class 2, kind 1 is entry 2 *
    // kTKKinds + 1, "Disk image".
    EXPECT_STREQ(TK[0 * kTKKinds + 1], "ASCII text (predef size)");
    EXPECT_STREQ(TK[1 * kTKKinds + 0], "Create directory");
    EXPECT_STREQ(TK[2 * kTKKinds + 0], "File data_fork");
    EXPECT_STREQ(TK[2 * kTKKinds + 1], "Disk image");
    EXPECT_STREQ(TK[2 * kTKKinds + 2], "File resource_fork");
    EXPECT_STREQ(TK[3 * kTKKinds + 0], "Generic filename");
    EXPECT_STREQ(TK[3 * kTKKinds + 2], "<undef>");
    EXPECT_STREQ(unknownStr, "[ unknown ]");
}

TEST(NameTables, SystemsStorageAndCalendar) {
    // These tie each table's element count to its size constant at compile time, so a table that
    // grows or shrinks breaks the build.
    static_assert(std::size(FID) == kFIDSize && std::size(ST) == kSTSize);
    static_assert(std::size(WD) == kWDSize && std::size(MO) == kMOSize);
    EXPECT_STREQ(FID[0], "Reserved/unknown ($00)");
    EXPECT_STREQ(FID[13], "AppleShare");
    EXPECT_STREQ(ST[10], "??? ($0a)");  // lower-case hex here, unlike FT
    EXPECT_STREQ(ST[13], "Subdirectory ($0d)");
    EXPECT_STREQ(WD[0], "[ null ]");
    EXPECT_STREQ(MO[11], "Dec");
}

}  // namespace
}  // namespace tarlo
