// Update and freshen with "prodos" match a host file to its record by the
// ProDOS name it is stored under. Where names met and were numbered, that
// name depends on which other files are present: when this run numbers a
// family of names otherwise than the archive holds it, no file of that
// family can be matched for certain.
#pragma once

#include <vector>

#include "nufx/reader.h"
#include "ops/select.h"

namespace tarlo {

// Refuses, with a message each, and drops from files those whose record
// cannot be told for certain; counts them in refused.
void DropUncertainMatches(std::vector<FileInfo>& files, const ArchiveList& archive, int& refused);

}  // namespace tarlo
