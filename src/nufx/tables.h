// Names for the codes a NuFX archive stores (thread classes, kinds and
// formats, file systems, storage and file types, months, weekdays) and
// PrintDate, which renders a stored Time for the listings.
#pragma once

#include <cstddef>

#include "nufx/format.h"

namespace tarlo {

// Each table is indexed directly by the code it names and carries no length
// of its own; callers check the code against these sizes before indexing.
inline constexpr std::size_t kWDSize = 8;
inline constexpr std::size_t kMOSize = 12;
inline constexpr std::size_t kTCSize = 4;
inline constexpr std::size_t kTKSize = 12;
inline constexpr std::size_t kTKKinds = 3;  // kinds per class in TK
inline constexpr std::size_t kTFSize = 6;
inline constexpr std::size_t kFIDSize = 14;
inline constexpr std::size_t kSTSize = 14;
inline constexpr std::size_t kFTSize = 256;

extern const char* const WD[8];    // weekday, 1 Sunday .. 7 Saturday
extern const char* const MO[12];   // month counted from 0
extern const char* const TC[4];    // thread_class
extern const char* const TK[12];   // thread kind at class * 3 + kind
extern const char* const TF[6];    // thread_format, full listing
extern const char* const BTF[6];   // thread_format, ARC/ZOO style listing
extern const char* const QTF[6];   // thread_format, verbose listing
extern const char* const FID[14];  // file_sys_id
extern const char* const ST[14];   // storage_type
extern const char* const FT[256];  // ProDOS file type, three characters each

extern const char* const unknownStr;  // "[ unknown ]"

// A date as the listings show it, held by value.
struct DateText {
    char text[64];
    const char* c_str() const { return text; }
};

// Formats *t for a listing: mode 0 with weekday and seconds, mode 1 as
// 24-hour time without seconds, mode 2 as 12-hour time with an a/p suffix.
DateText PrintDate(const Time* t, int mode);

}  // namespace tarlo
