// Reading the settings from TARLOOPT and the suboption letters.
#pragma once

#include "base/types.h"

namespace tarlo {

// Gives every setting its default, then applies the TARLOOPT value (none when
// null) and the suboption letters of the option word (already lower-cased,
// without its leading '-'). A suboption wins over TARLOOPT.
void GetDefaults(const char* option_word, const char* tarloopt);

// The value of the decimal digits at the start of text, as a 16-bit number;
// 0 when there are none. Sets *digits to the number of digits read.
twobyt OptNum(const char* text, int* digits = nullptr);

// The position of the first occurrence of key in text, or -1.
int StrPos(const char* text, const char* key);

}  // namespace tarlo
