// What delete, update and freshen share: the archive read under the writers'
// lock, and the copying of records from the old archive into a rebuilt one.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "nufx/reader.h"

namespace tarlo {

// The archive to rebuild, read through its locked descriptor (which stays in
// the list), and the path of the file to replace: a symbolic link named on
// the command line is resolved, so the link stays and its file is rebuilt.
struct LockedArchive {
    std::unique_ptr<ArchiveList> archive;
    std::string path;
};

// Locks and reads the archive name for a rebuild. A missing archive gets the
// reader's "can't find file" refusal; one that cannot be opened for writing
// (read-only, say) is fatal for procedure; one whose structure is damaged,
// or that sits in an envelope a writer cannot keep, is refused unchanged.
LockedArchive ReadForRebuild(const char* name, const char* procedure);

// Ends the run with status 255 and the file unchanged when the archive sits
// inside an envelope that a writer cannot keep valid (a self-extracting
// program, a service's header): only Binary II and MacBinary are rewritten,
// and Binary II only when its member's stated length lies within the file.
void CheckEnvelopeWritable(const ArchiveList& archive);

// A rebuilt file keeps the envelope of the old one. BeginRebuild copies the
// bytes before the archive into the new file and leaves it at the first
// record's place; it returns where the archive starts. FinishRebuild, once
// the new archive of archive_length bytes is complete, pads it, copies what
// followed the old archive (inside its member or fork, and after it) and
// mends the envelope's fields.
off_t BeginRebuild(const ArchiveList& old, int destination);
void FinishRebuild(const ArchiveList& old, int destination, off_t archive_length);

// The largest record count the reader can count: it reads the low 16 bits.
inline constexpr fourbyt kMaxRecords = 0xFFFF;

// Refuses, ending the run with status 255 and the archive unchanged, a write
// that would leave the archive name with more than kMaxRecords records.
void CheckRecordCount(const char* name, std::uint64_t total_records);

// Copies size bytes from source to destination, both at their current
// positions, without translation. Every failure is fatal.
void CopyRecordBytes(int source, int destination, off_t size);

}  // namespace tarlo
