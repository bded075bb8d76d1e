// Host times to Time records, in local time (the tests pin the zone to UTC).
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

TEST_F(TimeConversion, GetTimeReusesItsRecordAndReduceTimeIsNow) {
    const Time* first = GetTime();
    const Time* second = GetTime();
    EXPECT_EQ(first, second);
    std::time_t now = std::time(nullptr);
    Time zero{};
    std::time_t reduced = ReduceTime(&zero);
    EXPECT_LE(std::abs(static_cast<long>(reduced - now)), 2);
}

}  // namespace
}  // namespace tarlo
