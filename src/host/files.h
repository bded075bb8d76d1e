// Host file services: existence tests and the attributes of extracted files.
#pragma once

#include <sys/types.h>

#include <ctime>

#include "base/reporter.h"
#include "base/time_record.h"
#include "base/types.h"
#include "host/name_keys.h"

namespace tarlo {

// 1 when something exists at path (a directory or a dangling symbolic link
// counts), 0 when nothing does; any other failure is told to reporter and
// is fatal.
int Exists(const char* path, Reporter& reporter);

class TargetFile;

// The user's umask, which an extraction reads once and keeps. Linux states
// it in /proc/self/status; only where that cannot be read is it read by
// setting it for a moment, for the whole process, which a program running
// other threads should not have done.
mode_t CurrentUmask();

// The time an extracted file takes: the record's modification date when
// the keys keep attributes and the record has one, else the time of
// extraction.
std::time_t ExtractedFileTime(const Time& mod, const NameKeys& keys);

// Gives an extracted file, before it is put in place, its time
// (ExtractedFileTime) and, for the ProDOS access codes that say so, the
// writable (0644) or read-only (0444) mode, less the user's umask.
void SetFInfo(TargetFile& file, const Time& mod, fourbyt access, const NameKeys& keys);

}  // namespace tarlo
