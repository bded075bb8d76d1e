// Conversions between host times (POSIX seconds, broken down in local time)
// and the archive's Time records.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "base/time_record.h"

namespace tarlo {

// Fills *out from the host time *when, in local time.
void ExpandTime(const std::time_t* when, Time* out);

// The current local time.
Time GetTime();

// The host time set on extracted files: the time of extraction; the record
// is not read.
std::time_t ReduceTime(const Time* t);

// The host time a stored date names, read as local time. None for a record
// that holds no date (every calendar byte zero) or no possible one.
std::optional<std::time_t> StoredTime(const Time& t);

// A stored date as ISO 8601 text, "1993-01-15T14:05:09": the date and time
// its bytes name, as the listings show them, in no particular zone. None for
// a record that holds no date (every calendar byte zero) or a date no
// calendar has (the 31st of April, hour 24).
std::optional<std::string> IsoDate(const Time& t);

}  // namespace tarlo
