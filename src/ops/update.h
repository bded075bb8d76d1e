// Update (option u) and freshen (option f): replace older members by newer
// host files; update also adds the files the archive does not hold.
#pragma once

#include "base/time_record.h"

namespace tarlo {

void NuUpdate(const char* archive_name, int count, char** names, const char* option_word);

// Whether a file dated file_time is newer than a record dated record_time:
// months first, then the seconds within the month; equal is not newer.
bool IsNewer(const Time& file_time, const Time& record_time);

}  // namespace tarlo
