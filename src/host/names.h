// Names: comparison without regard to the letter case of A to Z, and the
// conversion of stored names into MS-DOS names.
#pragma once

#include <string>

#include "host/name_keys.h"

namespace tarlo {

// Turns one component of an Apple II path into an MS-DOS name in place:
// high bits cleared, / \ ! : and control characters made _, only the last
// dot kept, the base cut to 8 characters and the extension to 3. With
// "longnames" the component is kept whole instead: high bits cleared, / and
// control characters made _, ".." made "_.", cut to 255 characters. The
// result is never longer.
void ConvFileName(std::string& component, const NameKeys& keys);

// Zero when equal ignoring case; otherwise the folded character of the
// second string minus that of the first (as signed 8-bit values) at the first
// difference.
short strcasecmp(const char* first, const char* second);

// The same over at most count characters; a count of 0 or less gives 0.
short strncasecmp(const char* first, const char* second, int count);

}  // namespace tarlo
