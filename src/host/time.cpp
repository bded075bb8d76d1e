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
