// Adding files (options a, c and m), and the record and master header
// writers that every archive writer uses.
#pragma once

#include <sys/types.h>

#include <array>

#include "nufx/reader.h"
#include "ops/select.h"

namespace tarlo {

void NuAdd(const char* archive_name, int count, char** names, const char* option_word);

// Writes one complete record for info at the archive's current position and
// leaves the position behind it. Returns the record's size in bytes, and
// notes in info.stored_from the host files it holds whole. Returns 0, with
// the position back at the record's start, when a file was refused: one
// that is not a regular file, or that changed while it was read.
off_t AddFile(int archive, FileInfo& info);

// The master header for archive with the given count and end offset: version
// 2, the archive's creation date, the current time as its modification date.
std::array<onebyt, MHsize> MakeMHblock(const ArchiveList& archive, fourbyt total_records, fourbyt master_eof);

}  // namespace tarlo
