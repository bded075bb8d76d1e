// NuUpdate: a first pass decides which records are replaced and which files
// are new; a second writes the new archive into a temporary file beside the
// old one, which replaces it in one rename.
#include "ops/update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "host/names.h"
#include "host/temp_file.h"
#include "nufx/reader.h"
#include "ops/add.h"
#include "ops/console_reporter.h"
#include "ops/disk_source.h"
#include "ops/prodos_match.h"
#include "ops/rebuild.h"
#include "ops/run_codecs.h"
#include "ops/select.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

constexpr int kNotReplaced = -1;

std::int64_t Months(const Time& t) { return 12LL * t.year + t.month; }

std::int64_t Seconds(const Time& t) { return 86400LL * t.day + 3600LL * t.hour + 60LL * t.minute + t.second; }

void Update(ArchiveList& archive, const std::string& path, int count, char** names, bool freshen) {
    static const char* procName = "Update";
    FileHandle& old_archive = archive.file;

    int refused = 0;
    std::vector<FileInfo> files = EvalArgs(count, names, refused, archive.arc_name.c_str());
    if (settings.prodosNames) DropUncertainMatches(files, archive, refused);
    if (files.empty()) {
        if (settings.verbose) std::printf("No files selected; archive not modified.\n");
        Quit(refused > 0 ? -1 : 0);
    }

    // Under the key GAMES.po, GAMES.2mg and GAMES.dsk are all stored as
    // GAMES, and a record keeps no extension: a file replaces a record only
    // when no other file beside it could have given the record its name.
    std::vector<std::optional<bool>> sole_source(files.size());
    const auto SoleSource = [&](std::size_t slot) {
        if (!sole_source[slot]) {
            const FileInfo& file = files[slot];
            const std::optional<std::string> other =
                ReadsDiskContainers() ? OtherFileOfItsName(file.host_path) : std::nullopt;
            if (other) {
                const std::string why = "would replace '" + ShownName(file.stored_name) + "', which '" +
                                        ShownName(*other) + "' beside it may have given";
                RefuseFile(file.host_path, why.c_str());
                ++refused;
            }
            sole_source[slot] = !other;
        }
        return *sole_source[slot];
    };

    // First pass: the slot of the file that replaces each record.
    std::vector<int> replaced_by(archive.records.size(), kNotReplaced);
    bool changes = false;
    for (std::size_t r = 0; r < archive.records.size(); ++r) {
        const RecordNode& record = archive.records[r];
        if (record.rhblock.version_number > 3) {
            std::printf("WARNING: '%s' has unknown record version_number\n", ShownName(record.filename).c_str());
        }
        for (std::size_t slot = 0; slot < files.size() && replaced_by[r] == kNotReplaced; ++slot) {
            FileInfo& file = files[slot];
            if (strcasecmp(file.stored_name.c_str(), record.filename.c_str()) != 0) continue;
            // An edit changes the file's own date, not its sidecar's: the
            // later of the two counts, and goes into the new record.
            const Time& file_date = IsNewer(file.host_mod, file.mod) ? file.host_mod : file.mod;
            file.in_archive = true;
            if (IsNewer(file_date, record.rhblock.mod) && SoleSource(slot)) {
                // The new record keeps the old one's file and aux types,
                // unless the host file carries types of its own.
                if (!file.typed) {
                    file.file_type = record.rhblock.file_type;
                    file.aux_type = record.rhblock.extra_type;
                    file.blocks_from_length = false;
                }
                file.newest_date = true;
                replaced_by[r] = static_cast<int>(slot);
                changes = true;
            }
        }
    }
    fourbyt new_count = archive.mhblock.total_records;
    if (!freshen) {
        for (const FileInfo& file : files) {
            if (file.in_archive) continue;
            ++new_count;
            changes = true;
        }
    }
    if (!changes) {
        if (settings.verbose) std::printf("No files need updating; archive not modified\n");
        if (!old_archive.close()) Fatal("Source (archive) close failed", procName);
        Quit(refused > 0 ? -1 : 0);
    }
    CheckRecordCount(archive.arc_name.c_str(), new_count);

    // Second pass.
    if (settings.verbose) std::printf("Building new archive file...\n");
    TempArchive temp(path, procName, RunReporter());
    const off_t start = archive.envelope.start;
    if (::lseek(old_archive.get(), start + static_cast<off_t>(MHsize), SEEK_SET) < 0) Fatal("Bad archive seek", procName);
    if (BeginRebuild(archive, temp.fd()) != start) Fatal("Bad dest seek", procName);
    off_t end = MHsize;
    for (std::size_t r = 0; r < archive.records.size(); ++r) {
        off_t size = RecordSize(archive.records[r]);
        if (replaced_by[r] == kNotReplaced) {
            CopyRecordBytes(old_archive.get(), temp.fd(), size);
            end += size;
            continue;
        }
        if (settings.verbose) std::printf("Replacing/");
        off_t written = AddFile(temp.fd(), files[static_cast<std::size_t>(replaced_by[r])]);
        if (written == 0) {
            // The file was refused after all: the old record stays.
            ++refused;
            CopyRecordBytes(old_archive.get(), temp.fd(), size);
            end += size;
            continue;
        }
        if (::lseek(old_archive.get(), size, SEEK_CUR) < 0) Fatal("Bad skip seek", procName);
        end += written;
    }
    if (!freshen) {
        for (FileInfo& file : files) {
            if (file.in_archive) continue;
            off_t written = AddFile(temp.fd(), file);
            if (written == 0) {
                ++refused;
                --new_count;
            }
            end += written;
        }
    }

    // A shrink abandoned for storing may have written past the stored bytes;
    // behind the last record nothing of it may stay.
    if (::ftruncate(temp.fd(), start + end) != 0) Fatal("Unable to truncate dest file", procName);
    std::array<onebyt, MHsize> master = MakeMHblock(archive, new_count, static_cast<fourbyt>(end));
    if (::lseek(temp.fd(), start, SEEK_SET) < 0) Fatal("Bad lseek for master header", procName);
    if (WriteFull(temp.fd(), master.data(), MHsize) != static_cast<ssize_t>(MHsize)) {
        Fatal("Unable to write master header", procName);
    }
    FinishRebuild(archive, temp.fd(), end);
    temp.Close("Destination (new archive) close failed");
    if (settings.verbose) {
        std::printf("Deleteing old archive file...");
        std::fflush(stdout);
    }
    temp.Install();
    // Closing the old archive releases the writers' lock, after the rename.
    if (!old_archive.close()) Fatal("Source (old archive) close failed", procName);
    if (settings.verbose) std::printf("done.\n");
    if (refused > 0) Quit(-1);
}

}  // namespace

bool IsNewer(const Time& file_time, const Time& record_time) {
    if (Months(file_time) != Months(record_time)) return Months(file_time) > Months(record_time);
    return Seconds(file_time) > Seconds(record_time);
}

void NuUpdate(const char* archive_name, int count, char** names, const char* option_word) {
    const bool freshen = option_word[0] == 'f';
    if (settings.transfrom >= 0) {
        settings.transto = settings.transfrom;
        settings.transfrom = -1;
    }
    LockedArchive locked = ReadForRebuild(archive_name, "Update");
    Update(*locked.archive, locked.path, count, names, freshen);
}

}  // namespace tarlo
