// CheckedEntry, CheckedTime and DiskBlockSize.
#include "api/writer_entry.h"

namespace tarlo::api {
namespace {

// Gregorian leap years: 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000
// has 29.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month must be 1 to 12 to index kDays; CheckedTime calls this only after its month test
    // passes, since && stops at the first false test.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// 1 Sunday .. 7 Saturday, by Sakamoto's rule.
onebyt Weekday(int year, int month, int day) {
    static constexpr int kMonthShift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the last months of the year before, so a leap day falls at
    // that year's end.
    if (month < 3) --year;
    // For 2000-01-01 the year becomes 1999: 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6,
    // which gives 7, a Saturday.
    const int sunday_based = (year + year / 4 - year / 100 + year / 400 + kMonthShift[month - 1] + day) % 7;
    return static_cast<onebyt>(sunday_based + 1);
}

bool Within(int value, int lowest, int highest) { return value >= lowest && value <= highest; }

}  // namespace

void FailWriter(tarlo_status status, std::string words) { throw WriterFailure(status, std::move(words)); }

Time CheckedTime(const tarlo_time& time, const char* which) {
    Time stored{};
    // Year 0 returns the all-zero record before any other field is looked at, so a date of none
    // needs no valid month or day.
    if (time.year == 0) return stored;
    const bool valid = Within(time.year, 1900, 2155) && Within(time.month, 1, 12) &&
                       Within(time.day, 1, DaysInMonth(time.year, time.month)) && Within(time.hour, 0, 23) &&
                       Within(time.minute, 0, 59) && Within(time.second, 0, 59);
    if (!valid) {
        FailWriter(TARLO_E_ARGUMENT, std::string("the ") + which +
                                         " date is no date from 1900 to 2155 (year 0 stands for none)");
    }
    stored.second = static_cast<onebyt>(time.second);
    stored.minute = static_cast<onebyt>(time.minute);
    stored.hour = static_cast<onebyt>(time.hour);
    // Years are stored less 1900, so 2155 becomes 255, the largest value the range test lets
    // through. Day and month below count from 0.
    stored.year = static_cast<onebyt>(time.year - 1900);
    stored.day = static_cast<onebyt>(time.day - 1);
    stored.month = static_cast<onebyt>(time.month - 1);
    stored.weekday = Weekday(time.year, time.month, time.day);
    return stored;
}

EntryFields CheckedEntry(const tarlo_entry& entry) {
    if (entry.name == nullptr) FailWriter(TARLO_E_ARGUMENT, "the entry has no name");
    if (entry.name_length == 0) FailWriter(TARLO_E_ARGUMENT, "the entry's name is empty");
    if (entry.name_length > MAXFILENAME) {
        FailWriter(TARLO_E_LIMIT, "the entry's name is longer than 1,024 bytes");
    }
    // A stored name ends at its first byte that reads as NUL, 0x80 too once
    // its high bit is cleared: the rest would be lost.
    for (std::size_t i = 0; i < entry.name_length; ++i) {
        // Masking with 0x7F makes 0x80 test as zero along with 0x00, while 0x81 or 0x7F pass.
        if ((static_cast<unsigned char>(entry.name[i]) & 0x7F) == 0) {
            FailWriter(TARLO_E_ARGUMENT, "the entry's name holds a NUL at byte " + std::to_string(i));
        }
    }
    // These range tests are what let the casts below keep every bit of separator, file_sys_id and
    // storage_type.
    if (!Within(entry.separator, 0, 0xFF)) FailWriter(TARLO_E_ARGUMENT, "the separator does not fit a byte");
    if (entry.file_sys_id > 0xFFFF) FailWriter(TARLO_E_ARGUMENT, "the file_sys_id does not fit 16 bits");
    if (entry.storage_type > 0xFFFF) FailWriter(TARLO_E_ARGUMENT, "the storage_type does not fit 16 bits");

    EntryFields fields;
    fields.name.assign(entry.name, entry.name_length);
    RHblock& header = fields.header;
    header.file_sys_id = static_cast<twobyt>(entry.file_sys_id);
    header.sep = static_cast<onebyt>(entry.separator);
    header.access = entry.access;
    header.file_type = entry.file_type;
    header.extra_type = entry.aux_type;
    header.storage_type = static_cast<twobyt>(entry.storage_type);
    // Creation is checked before modification, so when both dates are bad the failure names the
    // creation date.
    header.created = CheckedTime(entry.created, "creation");
    header.mod = CheckedTime(entry.modified, "modification");
    return fields;
}

// Any storage_type above 3 is the block size itself: 1024 gives 1024, while 0 or 2 gives 512.
std::uint32_t DiskBlockSize(twobyt storage_type) { return storage_type > 3 ? storage_type : 512; }

}  // namespace tarlo::api
