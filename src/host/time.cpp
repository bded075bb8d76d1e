// ExpandTime, GetTime and ReduceTime over the POSIX clock.
#include "host/time.h"

namespace tarlo {

void ExpandTime(const std::time_t* when, Time* out) {
    std::tm local{};
    localtime_r(when, &local);
    out->second = static_cast<onebyt>(local.tm_sec);
    out->minute = static_cast<onebyt>(local.tm_min);
    out->hour = static_cast<onebyt>(local.tm_hour);
    out->year = static_cast<onebyt>(local.tm_year);  // the low 8 bits: wraps after 2155
    out->day = static_cast<onebyt>(local.tm_mday - 1);
    out->month = static_cast<onebyt>(local.tm_mon);
    out->filler = 0;
    out->weekday = static_cast<onebyt>(local.tm_wday + 1);
}

const Time* GetTime() {
    static Time now;
    std::time_t clock = std::time(nullptr);
    ExpandTime(&clock, &now);
    return &now;
}

std::time_t ReduceTime(const Time* /*t*/) { return std::time(nullptr); }

}  // namespace tarlo

namespace tarlo {

std::optional<std::time_t> StoredTime(const Time& t) {
    if (t.second == 0 && t.minute == 0 && t.hour == 0 && t.year == 0 && t.day == 0 && t.month == 0) {
        return std::nullopt;
    }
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

}  // namespace tarlo
