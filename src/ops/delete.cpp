// NuDelete marks the selected records, then writes the kept ones into a
// temporary archive beside the old one, which replaces it in one rename.
#include "ops/delete.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/printable.h"
#include "base/file_handle.h"
#include "base/settings.h"
#include "host/names.h"
#include "host/temp_file.h"
#include "nufx/reader.h"
#include "ops/add.h"
#include "ops/rebuild.h"

namespace tarlo {
namespace {

bool NameMatches(const char* name, const RecordNode& record) {
    std::size_t length = std::strlen(name);
    if (settings.doExpand && length <= record.filename.size()) {
        return strncasecmp(name, record.filename.c_str(), static_cast<int>(length)) == 0;
    }
    return strcasecmp(name, record.filename.c_str()) == 0;
}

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
    for (RecordNode& record : archive->records) {
        if (record.rhblock.version_number > 3) {
            std::printf("WARNING: '%s' has unknown record version_number\n", ShownName(record.filename).c_str());
        }
        for (int i = 0; i < count; ++i) {
            if (!NameMatches(names[i], record)) continue;
            if (settings.verbose) std::printf("Marking '%s' as deleted.\n", ShownName(record.filename).c_str());
            record.deleted = true;
            marked_any = true;
            --remaining;
            break;
        }
    }

    if (!marked_any) {
        if (settings.verbose) std::printf("No files selected; archive not modified\n");
        if (!source.close()) Fatal("Source (archive) close failed", procName);
        Quit(0);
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
    TempArchive temp(locked.path, "RebuildArchive");
    RebuildArchive(source.get(), *archive, temp, remaining);
    if (settings.verbose) {
        std::printf("Deleteing old archive file...");
        std::fflush(stdout);
    }
    temp.Install();
    // Closing the old archive releases the lock, after the rename.
    if (!source.close()) Fatal("Source (archive) close failed", procName);
    if (settings.verbose) std::printf("done.\n");
}

}  // namespace tarlo
