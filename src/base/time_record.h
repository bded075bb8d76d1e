// The date record the archive formats store: eight single bytes.
#pragma once

#include "base/types.h"

namespace tarlo {

struct Time {
    onebyt second;
    onebyt minute;
    onebyt hour;
    onebyt year;     // years since 1900
    onebyt day;      // day of the month counted from 0
    onebyt month;    // counted from 0
    onebyt filler;
    onebyt weekday;  // 1 Sunday .. 7 Saturday, 0 none
};
static_assert(sizeof(Time) == 8);

}  // namespace tarlo
