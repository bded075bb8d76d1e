// ExpandTime, GetTime and ReduceTime over the POSIX clock.
#include "host/time.h"

#include <cstdio>

namespace tarlo {

void ExpandTime(const std::time_t* when, Time* out) {
    std::tm local{};
    // The time is read as local time, with the zone and daylight saving included.
    localtime_r(when, &local);
    out->second = static_cast<onebyt>(local.tm_sec);
    out->minute = static_cast<onebyt>(local.tm_min);
    out->hour = static_cast<onebyt>(local.tm_hour);
    out->year = static_cast<onebyt>(local.tm_year);  // the low 8 bits: wraps after 2155
    // Day and month are stored counting from 0, and weekday from 1 for Sunday: 15 January 1993
    // gives day 14, month 0, year 93.
    out->day = static_cast<onebyt>(local.tm_mday - 1);
    out->month = static_cast<onebyt>(local.tm_mon);
    out->filler = 0;
    out->weekday = static_cast<onebyt>(local.tm_wday + 1);
}

Time GetTime() {
    Time now;
    std::time_t clock = std::time(nullptr);
    ExpandTime(&clock, &now);
    return now;
}

std::time_t ReduceTime(const Time* /*t*/) { return std::time(nullptr); }

}  // namespace tarlo

namespace tarlo {

namespace {

bool HoldsNoDate(const Time& t) {
    // Weekday and filler are not looked at.
    return t.second == 0 && t.minute == 0 && t.hour == 0 && t.year == 0 && t.day == 0 && t.month == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month counts from 0, so 1 is February: it has 29 days in 2000 and 2024, and 28 in 1900.
    return month == 1 && leap ? 29 : kDays[month];
}

}  // namespace

std::optional<std::time_t> StoredTime(const Time& t) {
    if (HoldsNoDate(t)) return std::nullopt;
    // Only the day's upper bound is checked here, and mktime carries a day past the month's end
    // over: 31 April (month 3, day 30) comes back as 1 May.
    if (t.second > 59 || t.minute > 59 || t.hour > 23 || t.day > 30 || t.month > 11) return std::nullopt;
    std::tm local{};
    local.tm_sec = t.second;
    local.tm_min = t.minute;
    local.tm_hour = t.hour;
    local.tm_mday = t.day + 1;
    local.tm_mon = t.month;
    local.tm_year = t.year;
    local.tm_isdst = -1;  // the zone's rule for that date decides
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

std::optional<std::string> IsoDate(const Time& t) {
    if (HoldsNoDate(t) || t.second > 59 || t.minute > 59 || t.hour > 23 || t.month > 11) return std::nullopt;
    const int year = 1900 + t.year;
    // day counts from 0, so day 30 of April, a 30-day month, is refused.
    if (t.day >= DaysInMonth(year, t.month)) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, t.month + 1, t.day + 1, t.hour,
                  t.minute, t.second);
    return std::string(text);
}

}  // namespace tarlo
