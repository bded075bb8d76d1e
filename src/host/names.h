// Name comparison without regard to the letter case of A to Z.
#pragma once

namespace tarlo {

// Zero when equal ignoring case; otherwise the folded character of the
// second string minus that of the first (as signed 8-bit values) at the first
// difference.
short strcasecmp(const char* first, const char* second);

// The same over at most count characters; a count of 0 or less gives 0.
short strncasecmp(const char* first, const char* second, short count);

}  // namespace tarlo
