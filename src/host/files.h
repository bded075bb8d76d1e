// Host file services: existence tests and the attributes of extracted files.
#pragma once

#include <sys/types.h>

#include <ctime>

#include "base/time_record.h"
#include "base/types.h"

namespace tarlo {

// 1 when something exists at path (a directory or a dangling symbolic link
// counts), 0 when nothing does; any other failure is fatal.
int Exists(const char* path);

class TargetFile;

// mode less the user's umask, which is read once, at the first call.
mode_t WithUmask(mode_t mode);

// Whether extracted files keep what their record says beyond the data:
// true with the extension keys "types" or "appledouble".
bool KeepsAttributes();

// The time an extracted file takes: the record's modification date when
// KeepsAttributes() and the record has one, else the time of extraction.
std::time_t ExtractedFileTime(const Time& mod);

// Gives an extracted file, before it is put in place, its time
// (ExtractedFileTime) and, for the ProDOS access codes that say so, the
// writable (0644) or read-only (0444) mode, less the user's umask.
void SetFInfo(TargetFile& file, const Time& mod, fourbyt access);

}  // namespace tarlo
