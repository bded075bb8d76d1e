// The archive reader: loads a NuFX archive's headers into memory, skipping
// thread data, and names the foreign format of a file that is not NuFX.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/large_pages.h"
#include "nufx/envelope.h"
#include "nufx/format.h"

namespace tarlo {

struct ThreadNode {
    THblock thblock{};
    off_t fileposn = 0;  // archive offset of the thread's stored data
};

struct RecordNode {
    RHblock rhblock{};
    std::string filename;   // high bits cleared; "<No Filename>" when unnamed
    twobyt namelen = 0;     // the length stored in the header (0 with a filename thread)
    twobyt filename_len = 0;
    std::vector<ThreadNode> threads;
    fourbyt total_thread_eof = 0;
    fourbyt total_comp_thread_eof = 0;
    bool deleted = false;  // marked for deletion by a rebuild
};

struct ArchiveList {
    std::string arc_name;
    // The one descriptor the whole operation reads the archive through, so a
    // file renamed over the archive meanwhile can never mix into the run.
    FileHandle file;
    MHblock mhblock{};
    std::vector<RecordNode, LargePageAllocator<RecordNode>> records;
    // Positions here (fileposn, nextposn) are offsets in the file; the archive
    // itself starts at envelope.start, 0 unless it sits inside an envelope.
    Envelope envelope;
    off_t nextposn = MHsize;  // just behind the last record read
};

// The archive's own offset of a position in its file: what master_eof and
// the listings count in.
inline off_t ArchiveOffset(const ArchiveList& archive, off_t position) { return position - archive.envelope.start; }

// The bytes the reader consumed for a record's headers: the fixed part with
// its further attributes (never fewer than 60 bytes, namelen included), the
// name and 16 per thread header.
fourbyt RecordHeaderSize(const RecordNode& record);

// The whole record on disk: its headers and every thread's stored data.
off_t RecordSize(const RecordNode& record);

// Opens the archive read-only and loads its structure; the descriptor stays
// open in the list. Every failure ends the run.
std::unique_ptr<ArchiveList> NuRead(const char* archive_name);

// The same on an archive the caller opened (and perhaps locked).
std::unique_ptr<ArchiveList> NuRead(FileHandle file, const char* archive_name);

// Tells the user which other tool a foreign file may belong to.
void OtherArc(const char* what, const char* tool);

}  // namespace tarlo
