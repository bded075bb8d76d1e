// Host file services: existence tests, directories and the attributes of
// extracted files.
#pragma once

#include "base/time_record.h"
#include "base/types.h"

namespace tarlo {

// 1 when something exists at path (a directory or a dangling symbolic link
// counts), 0 when nothing does; any other failure is fatal.
int Exists(const char* path);

// Makes sure a directory exists at path; an existing path of any kind is
// left as it is.
void CreateSubdir(const char* path);

// Gives an extracted file the time of extraction and, for the ProDOS access
// codes that say so, the writable (0644) or read-only (0444) mode.
void SetFInfo(const char* path, const Time& mod, fourbyt access);

}  // namespace tarlo
