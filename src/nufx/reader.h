// The archive reader: loads a NuFX archive's headers into memory, skipping
// thread data, and names the foreign format of a file that is not NuFX.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/file_handle.h"
#include "base/large_pages.h"
#include "base/reporter.h"
#include "nufx/envelope.h"
#include "nufx/format.h"

namespace tarlo {

struct ThreadNode {
    THblock thblock{};
    off_t fileposn = 0;  // archive offset of the thread's stored data
};

struct RecordNode {
    RHblock rhblock{};
    off_t headerposn = 0;   // file offset of the record header
    std::string filename;   // high bits cleared; "<No Filename>" when unnamed
    twobyt namelen = 0;     // the length stored in the header (0 with a filename thread)
    twobyt filename_len = 0;
    std::vector<ThreadNode> threads;
    fourbyt total_thread_eof = 0;
    fourbyt total_comp_thread_eof = 0;
    bool deleted = false;  // marked for deletion by a rebuild
};

// Something the reader found wrong with the archive's structure and read
// past. A strict read keeps every record it reads (one whose header fails
// its CRC, one that runs past the end of the file) and ends the run at a
// record it cannot read; a salvaging read keeps only records whose headers
// check, and passes over the bytes between them.
struct StructureDamage {
    enum class Kind {
        kMasterCrc,   // the master header fails its CRC
        kRecordCrc,   // record's header fails its CRC (strict reading)
        kPastEnd,     // record's thread data runs past the end of the file (strict reading)
        kUnreadable,  // no record could be read from start up to end (salvaging)
        kCutShort,    // record's threads from the one whose data starts at start run past the end of
                      // the archive, the record ending at end; they were dropped (salvaging)
    };
    Kind kind;
    // The record's index in ArchiveList::records; for bytes passed over, the
    // index the next record found takes.
    std::size_t record = 0;
    off_t start = 0;         // file offsets of the damaged bytes, end excluded
    off_t end = 0;
};

// How NuRead reads.
struct ReadOptions {
    // Goes on past a record that cannot be read or fails its header CRC, at
    // the next offset where a record header checks, and keeps the records it
    // finds, as many as the master header counts at most, never looking past
    // the end of the archive's envelope.
    bool salvage = false;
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
    std::vector<StructureDamage> damage;  // in the order it was found
};

// The length of the name a filename thread holds: the low 16 bits of its
// thread_eof, never more than the comp_thread_eof bytes it stores, so that
// a name never takes in the next thread's data or header.
inline std::size_t FilenameLength(const THblock& thread) {
    return std::min<std::size_t>(thread.thread_eof & 0xFFFF, thread.comp_thread_eof);
}

// Whether the archive's structure is damaged: anything in damage, or a
// number of records other than the master header's total_records.
bool IsDamaged(const ArchiveList& archive);

// The archive's own offset of a position in its file: what master_eof and
// the listings count in.
inline off_t ArchiveOffset(const ArchiveList& archive, off_t position) { return position - archive.envelope.start; }

// The bytes the reader consumed for a record's headers: the fixed part with
// its further attributes (never fewer than 60 bytes, namelen included), the
// name and 16 per thread header, threads dropped by a salvaging read among
// them.
fourbyt RecordHeaderSize(const RecordNode& record);

// The whole record on disk: its headers and every thread's stored data.
off_t RecordSize(const RecordNode& record);

// Opens the archive read-only and loads its structure; the descriptor stays
// open in the list. Warnings and the reasons for a refusal go to reporter;
// a failure throws (FatalError, or Refusal for an archive the reader will
// not read); damage the reader reads past is noted in the list's damage.
std::unique_ptr<ArchiveList> NuRead(const char* archive_name, Reporter& reporter, ReadOptions options = {});

// The same on an archive the caller opened (and perhaps locked).
std::unique_ptr<ArchiveList> NuRead(FileHandle file, const char* archive_name, Reporter& reporter,
                                    ReadOptions options = {});

// The same on any source, a file or memory, which the caller keeps: the
// list's file stays closed, and the threads' data is read from source.
std::unique_ptr<ArchiveList> NuRead(ByteSource& source, const char* archive_name, Reporter& reporter,
                                    ReadOptions options = {});

}  // namespace tarlo
