// Extraction and printing of NuFX members (options x, e and p).
#pragma once

#include <string>

#include "base/types.h"

namespace tarlo {

void NuExtract(const char* archive_name, int count, char** names, const char* option_word);

// The host path for a stored name: each component made an MS-DOS name, the
// directories on the way created. Empty and "." components are dropped, so
// the path never leaves the current directory. The separators in the stored
// name are replaced by '/' in place.
std::string CreatePath(std::string& stored_name, onebyt separator);

}  // namespace tarlo
