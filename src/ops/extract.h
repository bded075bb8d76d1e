// Extraction and printing of NuFX members (options x, e and p).
#pragma once

#include <string>

#include "base/types.h"
#include "host/extract_target.h"

namespace tarlo {

void NuExtract(const char* archive_name, int count, char** names, const char* option_word);

// The host path for a stored name, component by component, each made an
// MS-DOS name. Empty and "." components are dropped, so the path never
// leaves the current directory. The separators in the stored name are
// replaced by '/' in place. Nothing is created: ExtractDirectory walks it.
HostPath CreatePath(std::string& stored_name, onebyt separator);

}  // namespace tarlo
