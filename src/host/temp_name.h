// The names "tarlXXXX.tmp" that temporary files are tried under.
#pragma once

#include <string>

namespace tarlo {

// The next of the names to try; the caller creates it exclusively or tries
// the next. Any thread may ask.
std::string NextTempName();

}  // namespace tarlo
