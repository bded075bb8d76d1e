// NuDelete marks the selected records, then writes the kept ones into a
// temporary archive beside the old one, which replaces it in one rename. A
// name that selects no record fails the run once the rest is done.
#include "ops/delete.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "host/names.h"
#include "host/temp_file.h"
#include "nufx/reader.h"
#include "ops/add.h"
#include "ops/console_reporter.h"
#include "ops/member_names.h"
#include "ops/rebuild.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

// Writes the unmarked records and a fresh master header into the temporary
// archive, inside the old one's envelope if it has one; source stands at the
// old archive's first record.
void RebuildArchive(int source, const ArchiveList& archive, TempArchive& temp, fourbyt new_count) {
    static const char* procName = "RebuildArchive";
    const off_t start = BeginRebuild(archive, temp.fd());
    off_t end = MHsize;
    for (const RecordNode& record : archive.records) {
        off_t size = RecordSize(record);
        if (record.deleted) {
            if (::lseek(source, size, SEEK_CUR) < 0) Fatal("Unable to seek past deleted record", procName);
        } else {
            CopyRecordBytes(source, temp.fd(), size);
            end += size;
        }
    }
    std::array<onebyt, MHsize> master = MakeMHblock(archive, new_count, static_cast<fourbyt>(end));
    if (::lseek(temp.fd(), start, SEEK_SET) < 0) Fatal("Unable to seek back in dest file", procName);
    if (WriteFull(temp.fd(), master.data(), MHsize) != static_cast<ssize_t>(MHsize)) {
        Fatal("Unable to write master header", procName);
    }
    FinishRebuild(archive, temp.fd(), end);
    temp.Close("Unable to close archive");
    if (settings.verbose) std::printf("done.\n");
}

}  // namespace

void NuDelete(const char* archive_name, int count, char** names) {
    static const char* procName = "Delete";
    LockedArchive locked = ReadForRebuild(archive_name, procName);
    std::unique_ptr<ArchiveList>& archive = locked.archive;
    FileHandle& source = archive->file;

    fourbyt remaining = archive->mhblock.total_records;
    bool marked_any = false;
    const std::vector<const char*> wanted(names, names + count);
    std::vector<bool> matched(wanted.size(), false);
    for (RecordNode& record : archive->records) {
        if (record.rhblock.version_number > 3) {
            std::printf("WARNING: '%s' has unknown record version_number\n", ShownName(record.filename).c_str());
        }
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!NameSelects(wanted[i], record)) continue;
            matched[i] = true;
            if (record.deleted) continue;
            if (settings.verbose) std::printf("Marking '%s' as deleted.\n", ShownName(record.filename).c_str());
            record.deleted = true;
            marked_any = true;
            --remaining;
        }
    }

    if (!marked_any) {
        if (settings.verbose) std::printf("No files selected; archive not modified\n");
        if (!source.close()) Fatal("Source (archive) close failed", procName);
        Quit(ReportUnmatched(wanted, matched) ? -1 : 0);
    }
    // Inside an envelope the archive is emptied rather than removed: the
    // envelope may hold more than the archive.
    if (remaining == 0 && archive->envelope.kind == EnvelopeKind::kNone) {
        std::printf("All files in archive marked for deletion...");
        std::fflush(stdout);
        // The lock is held until the file is gone.
        std::printf(" deleteing archive file.\n");
        if (::unlink(locked.path.c_str()) != 0) Fatal("Unable to delete archive", procName);
        if (!source.close()) Fatal("Source (archive) close failed", procName);
        if (ReportUnmatched(wanted, matched)) Quit(-1);
        return;
    }

    if (::lseek(source.get(), archive->envelope.start + static_cast<off_t>(MHsize), SEEK_SET) < 0) {
        Fatal("Unable to seek past master block", procName);
    }
    // The progress text stands before the temporary archive is made, and so
    // before the report of a failure to make it.
    if (settings.verbose) {
        std::printf("Building new archive file...");
        std::fflush(stdout);
    }
    TempArchive temp(locked.path, "RebuildArchive", RunReporter());
    RebuildArchive(source.get(), *archive, temp, remaining);
    if (settings.verbose) {
        std::printf("Deleteing old archive file...");
        std::fflush(stdout);
    }
    temp.Install();
    // Closing the old archive releases the lock, after the rename.
    if (!source.close()) Fatal("Source (archive) close failed", procName);
    if (settings.verbose) std::printf("done.\n");
    if (ReportUnmatched(wanted, matched)) Quit(-1);
}

}  // namespace tarlo
