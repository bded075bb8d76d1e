// Host times to Time records, in local time (the tests pin the zone to UTC),
// and stored dates as ISO 8601 text.
#include "host/time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/host_helpers.h"

namespace tarlo {
namespace {

// Each test runs with TZ pinned to UTC.
class TimeConversion : public ::testing::Test {
private:
    fixture::UtcZone utc_;
};

TEST_F(TimeConversion, ExpandTimeFillsEveryByte) {
    struct Case {
        std::time_t when;
        onebyt bytes[8];
    } cases[] = {
        {727106709, {9, 5, 14, 93, 14, 0, 0, 6}},      // Friday 15 January 1993, 14:05:09
        {946684799, {59, 59, 23, 99, 30, 11, 0, 6}},   // Friday 31 December 1999, 23:59:59
        {946684800, {0, 0, 0, 100, 0, 0, 0, 7}},       // Saturday 1 January 2000
        {1709208000, {0, 0, 12, 124, 28, 1, 0, 5}},    // Thursday 29 February 2024, 12:00
        {5995814400, {0, 0, 0, 4, 0, 0, 0, 3}},        // Tuesday 1 January 2160: the year byte wraps (260)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Time out;
        ExpandTime(&c.when, &out);
        EXPECT_EQ(std::memcmp(&out, c.bytes, 8), 0);
    }
}

TEST_F(TimeConversion, GetTimeIsNowAndReduceTimeIsNow) {
    std::time_t now = std::time(nullptr);
    Time expanded;
    ExpandTime(&now, &expanded);
    const Time got = GetTime();
    // Within the same minute, bar a minute turning over between the calls.
    EXPECT_TRUE(got.year == expanded.year && got.month == expanded.month && got.day == expanded.day &&
                (got.minute == expanded.minute || got.second < 2));
    Time zero{};
    std::time_t reduced = ReduceTime(&zero);
    EXPECT_LE(std::abs(static_cast<long>(reduced - now)), 2);
}

// The bytes as stored, whatever the zone: no conversion through the clock.
TEST_F(TimeConversion, IsoDateShowsTheStoredCalendarOrNothing) {
    struct Case {
        onebyt bytes[8];  // second, minute, hour, year, day, month, filler, weekday
        const char* iso;  // null: no date
    } cases[] = {
        {{9, 5, 14, 93, 14, 0, 0, 6}, "1993-01-15T14:05:09"},
        {{0, 0, 0, 100, 0, 0, 0, 0}, "2000-01-01T00:00:00"},
        {{59, 59, 23, 255, 30, 11, 0, 0}, "2155-12-31T23:59:59"},
        {{0, 0, 12, 124, 28, 1, 0, 0}, "2024-02-29T12:00:00"},  // a leap day
        {{0, 30, 2, 124, 30, 2, 0, 1}, "2024-03-31T02:30:00"},  // an hour some zones skip
        {{0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {{0, 0, 0, 0, 0, 0, 9, 7}, nullptr},                    // filler and weekday alone
        {{0, 0, 12, 123, 28, 1, 0, 0}, nullptr},                // 29 February 2023
        {{0, 0, 0, 100, 29, 1, 0, 0}, nullptr},                 // 30 February
        {{0, 0, 0, 93, 30, 3, 0, 0}, nullptr},                  // 31 April
        {{0, 0, 24, 93, 0, 0, 0, 0}, nullptr},
        {{0, 60, 0, 93, 0, 0, 0, 0}, nullptr},
        {{60, 0, 0, 93, 0, 0, 0, 0}, nullptr},
        {{0, 0, 0, 93, 31, 0, 0, 0}, nullptr},
        {{0, 0, 0, 93, 0, 12, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        Time t;
        std::memcpy(&t, c.bytes, sizeof t);
        const std::optional<std::string> iso = IsoDate(t);
        SCOPED_TRACE(c.iso != nullptr ? c.iso : iso.value_or("null"));
        EXPECT_EQ(iso.has_value(), c.iso != nullptr);
        if (iso && c.iso) {
            EXPECT_EQ(*iso, c.iso);
        }
    }
}

}  // namespace
}  // namespace tarlo
