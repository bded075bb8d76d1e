// The names of the command line matched to an archive's records (x, e, p
// and d): which records a name selects, and the report of the names that
// selected none.
#pragma once

#include <vector>

#include "nufx/reader.h"

namespace tarlo {

// Whether name selects the record: equal to its stored name, case ignored,
// or with the suboption + a leading part of it.
bool NameSelects(const char* name, const RecordNode& record);

// Prints "Tarlo: 'NAME' selects no member" on standard error for each name
// whose matched entry is false; true when there was one.
bool ReportUnmatched(const std::vector<const char*>& names, const std::vector<bool>& matched);

}  // namespace tarlo
