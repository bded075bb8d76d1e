// NuAdd appends new records behind the last one and rewrites the master
// header last, so until the very end the archive reads as it did before.
#include "ops/add.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "codec/dispatch.h"
#include "host/archive_lock.h"
#include "host/cleanup.h"
#include "host/files.h"
#include "host/temp_file.h"
#include "host/time.h"
#include "nufx/record_header.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/disk_source.h"
#include "ops/rebuild.h"
#include "ops/record_sources.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

// Every offset of an archive, master_eof among them, is 32 bits: an archive
// that would grow past that is refused (the callers put the old one back).
void CheckArchiveOffset(off_t end) {
    if (end <= static_cast<off_t>(0xFFFFFFFF)) return;
    errno = EFBIG;
    Fatal("Archive would grow past 4 GiB", "AddFile");
}

// Until Commit, a failure or a terminating signal puts the archive back: an
// archive that existed is cut back to its old length (its master header was
// never touched), a new one is removed.
class AddGuard {
public:
    AddGuard(ArchiveLock& lock, int fd, off_t old_length)
        : path_(lock.path), created_(lock.created), fd_(fd), old_length_(old_length) {
        if (created_) {
            remove_on_signal_ = std::move(lock.remove_on_signal);
        } else {
            truncate_on_signal_ = std::make_unique<TruncateOnSignal>(fd_, old_length_);
        }
    }
    ~AddGuard() {
        if (committed_) return;
        if (created_) {
            ::unlink(path_.c_str());
        } else {
            (void)::ftruncate(fd_, old_length_);
        }
    }
    void Commit() {
        committed_ = true;
        remove_on_signal_.reset();
        truncate_on_signal_.reset();
    }

private:
    std::string path_;
    bool created_;
    int fd_;
    off_t old_length_;
    bool committed_ = false;
    std::unique_ptr<RemoveOnSignal> remove_on_signal_;
    std::unique_ptr<TruncateOnSignal> truncate_on_signal_;
};

class Adder {
public:
    Adder(bool move, bool create) : move_(move), create_(create) {}
    void Add(const char* archive_name, int count, char** names);

private:
    std::unique_ptr<ArchiveList> OpenLocked(const char* archive_name, ArchiveLock& lock);
    void AddInPlace(ArchiveList& archive, ArchiveLock& lock, std::vector<FileInfo>& files, int& refused);
    void AddInEnvelope(ArchiveList& archive, const std::string& path, std::vector<FileInfo>& files, int& refused);
    fourbyt AddRecords(int fd, off_t& end, fourbyt& total_records, std::vector<FileInfo>& files, int& refused);
    void DeleteHostFiles(const char* archive_name, const std::vector<FileInfo>& files, int& refused);

    bool move_;
    bool create_;
};

// The archive to add to, read under the writers' lock, or a new empty one.
std::unique_ptr<ArchiveList> Adder::OpenLocked(const char* archive_name, ArchiveLock& lock) {
    static const char* procName = "Add";
    const bool existed = Exists(archive_name, RunReporter());
    if (!existed && !create_) std::printf("Archive does not exist; creating archive file...\n");
    lock = LockArchive(archive_name, true, RunReporter());
    if (!lock.file.is_open()) {
        if (!existed) Fatal("Unable to create file", "ArcfiCreate");
        if (errno == ENOENT || errno == ENOTDIR) {
            std::fprintf(stderr, "%s: can't find file '%s'\n", prgName, ShownName(archive_name).c_str());
            Quit(-1);
        }
        Fatal("Unable to open archive", procName);
    }
    if (!lock.created) {
        std::unique_ptr<ArchiveList> archive = NuRead(std::move(lock.file), archive_name, RunReporter());
        CheckEnvelopeWritable(*archive);
        // A record written behind one that runs past the end of a cut
        // archive would fill the gap with zeros and hide the damage.
        struct stat status;
        if (::fstat(archive->file.get(), &status) != 0) Fatal("Unable to open archive", procName);
        if (status.st_size < archive->nextposn) {
            errno = 0;
            Fatal("The last record runs past the end of the archive", procName);
        }
        // New records behind a damaged structure would bury the damage.
        RefuseDamaged(*archive);
        return archive;
    }

    auto archive = std::make_unique<ArchiveList>();
    archive->arc_name = archive_name;
    std::memcpy(archive->mhblock.master_id, kMasterId, sizeof kMasterId);
    archive->mhblock.created = GetTime();
    archive->mhblock.mod = archive->mhblock.created;
    archive->mhblock.master_eof = MHsize;
    archive->nextposn = MHsize;
    archive->file = std::move(lock.file);
    return archive;
}

void Adder::Add(const char* archive_name, int count, char** names) {
    int refused = 0;
    std::vector<FileInfo> files = EvalArgs(count, names, refused, archive_name);
    if (files.empty()) {
        if (settings.verbose) std::printf("No files selected.\n");
        Quit(refused > 0 ? -1 : 0);
    }

    ArchiveLock lock;
    std::unique_ptr<ArchiveList> archive = OpenLocked(archive_name, lock);
    CheckRecordCount(archive_name, std::uint64_t{archive->mhblock.total_records} + files.size());
    if (archive->envelope.kind == EnvelopeKind::kNone) {
        AddInPlace(*archive, lock, files, refused);
    } else {
        AddInEnvelope(*archive, lock.path, files, refused);
    }
    if (move_) DeleteHostFiles(archive_name, files, refused);
    if (refused > 0) Quit(-1);
}

// Appends the records behind the last one and writes the master header last.
void Adder::AddInPlace(ArchiveList& archive, ArchiveLock& lock, std::vector<FileInfo>& files, int& refused) {
    static const char* procName = "Add";
    const int fd = archive.file.get();
    struct stat before;
    off_t old_length = !lock.created && ::fstat(fd, &before) == 0 ? before.st_size : 0;
    AddGuard guard(lock, fd, old_length);

    if (::lseek(fd, archive.nextposn, SEEK_SET) < 0) Fatal("Unable to seek in archive", procName);
    if (AddRecords(fd, archive.nextposn, archive.mhblock.total_records, files, refused) == 0) {
        Quit(-1);  // the guard puts the archive back
    }

    std::array<onebyt, MHsize> master =
        MakeMHblock(archive, archive.mhblock.total_records, static_cast<fourbyt>(archive.nextposn));
    // The new records reach the disk before the header that counts them.
    (void)::fsync(fd);
    if (::lseek(fd, 0, SEEK_SET) < 0) Fatal("Unable to rewind archive for master header", procName);
    if (WriteFull(fd, master.data(), MHsize) != static_cast<ssize_t>(MHsize)) {
        Fatal("Unable to update master header", procName);
    }
    guard.Commit();
    // A stream abandoned for storing may have left bytes behind the last record.
    (void)::ftruncate(fd, archive.nextposn);
    if (!archive.file.close()) Fatal("Unable to close archive", procName);
}

// Inside an envelope the file is rebuilt whole, so that the envelope's
// fields and whatever follows the archive stay valid.
void Adder::AddInEnvelope(ArchiveList& archive, const std::string& path, std::vector<FileInfo>& files,
                          int& refused) {
    static const char* procName = "Add";
    const int source = archive.file.get();
    TempArchive temp(path, procName, RunReporter());
    const off_t start = BeginRebuild(archive, temp.fd());
    if (::lseek(source, start + static_cast<off_t>(MHsize), SEEK_SET) < 0) Fatal("Unable to seek in archive", procName);
    off_t end = ArchiveOffset(archive, archive.nextposn);
    CopyRecordBytes(source, temp.fd(), end - static_cast<off_t>(MHsize));
    fourbyt total_records = archive.mhblock.total_records;
    if (AddRecords(temp.fd(), end, total_records, files, refused) == 0) Quit(-1);  // the temporary file is removed

    if (::ftruncate(temp.fd(), start + end) != 0) Fatal("Unable to truncate dest file", procName);
    std::array<onebyt, MHsize> master = MakeMHblock(archive, total_records, static_cast<fourbyt>(end));
    if (::pwrite(temp.fd(), master.data(), MHsize, start) != static_cast<ssize_t>(MHsize)) {
        Fatal("Unable to update master header", procName);
    }
    FinishRebuild(archive, temp.fd(), end);
    temp.Close("Unable to close archive");
    temp.Install();
    if (!archive.file.close()) Fatal("Unable to close archive", procName);
}

// Writes a record for each file at fd's position, counting them into end and
// total_records; returns how many were added.
fourbyt Adder::AddRecords(int fd, off_t& end, fourbyt& total_records, std::vector<FileInfo>& files,
                          int& refused) {
    fourbyt added = 0;
    for (FileInfo& info : files) {
        off_t size = AddFile(fd, info);
        if (size == 0) {
            ++refused;
            continue;
        }
        end += size;
        total_records += 1;
        ++added;
    }
    return added;
}

// Deletes the files whose records were written whole, each only while its
// name still leads to the file as it was read; any other is kept, and the
// run fails.
void Adder::DeleteHostFiles(const char* archive_name, const std::vector<FileInfo>& files, int& refused) {
    struct stat archive;
    const bool have_archive = ::stat(archive_name, &archive) == 0;
    if (settings.verbose) std::printf("Deleteing files...\n");
    for (const FileInfo& info : files) {
        for (const StoredSource& source : info.stored_from) {
            if (settings.verbose) {
                std::printf("%s...", ShownName(source.path).c_str());
                std::fflush(stdout);
            }
            // A file already gone (named twice, say) is no loss; the archive
            // itself, named among the files to move, is never deleted.
            struct stat now;
            const bool gone = ::lstat(source.path.c_str(), &now) != 0;
            const bool is_archive = !gone && have_archive && now.st_dev == archive.st_dev && now.st_ino == archive.st_ino;
            const bool changed = !gone && !is_archive && !StillAsStored(source, now);
            // A file the record does not hold whole is kept, with whatever describes it.
            const bool kept = !info.unstored.empty();
            const bool deleted = !gone && !is_archive && !changed && !kept && ::unlink(source.path.c_str()) == 0;
            if (settings.verbose) std::printf(deleted ? "done.\n" : "failed.\n");
            const char* why = changed ? "changed after it was stored"
                              : kept && source.path == info.host_path ? info.unstored.c_str()
                                                                      : nullptr;
            if (why && !gone && !is_archive) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s: '%s' %s; not deleted\n", prgName, ShownName(source.path).c_str(), why);
                ++refused;
            }
        }
    }
}

}  // namespace

namespace {

// The CRC of version 3 records: CRC-16 from 0xFFFF over the uncompressed bytes.
twobyt ThreadCrcOf(int fd, off_t start, fourbyt length) {
    static const char* procName = "AddFile";
    std::vector<onebyt> buffer(std::min<fourbyt>(length, 1 << 16));
    twobyt crc = 0xFFFF;
    while (length > 0) {
        const std::size_t piece = std::min<std::size_t>(length, buffer.size());
        ssize_t got = ::pread(fd, buffer.data(), piece, start);
        if (got <= 0) {
            if (got == 0) errno = 0;
            Fatal("Source read failed", procName);
        }
        crc = CalcCRC(crc, buffer.data(), static_cast<std::size_t>(got));
        start += got;
        length -= static_cast<fourbyt>(got);
    }
    return crc;
}

// A thread's lengths are 32 bits: a larger file cannot be stored whole.
fourbyt ThreadLength(std::int64_t length) {
    if (length > 0xFFFFFFFFLL) {
        errno = EFBIG;
        Fatal("File too large for an archive", "AddFile");
    }
    return static_cast<fourbyt>(length);
}

// Packs one data thread from source at the archive's position, filling its
// header, and returns the method used. With a CRC wanted, and for
// LZW/2, whose stream has no check value of its own, the header carries the
// uncompressed bytes' CRC as version 3 records do.
int PackThread(int source, off_t source_start, fourbyt length, int archive, twobyt kind, bool with_crc,
                const std::string& name, THblock& thread) {
    static const char* procName = "AddFile";
    const off_t data_start = ::lseek(archive, 0, SEEK_CUR);
    if (data_start < 0) Fatal("Bad seek (Th)", procName);
    // Stored without translation the record's length is known before a byte
    // is written: a record the archive's 32-bit offsets cannot reach is
    // refused at once rather than after gigabytes of writing.
    const bool stored_as_is = (!settings.dopack || settings.packMethod == kFormatStored) && settings.transto < 0;
    if (stored_as_is) CheckArchiveOffset(data_start + static_cast<off_t>(length));

    const int method = settings.dopack ? settings.packMethod : kFormatStored;
    FdSource source_bytes(source);
    FdSink archive_bytes(archive);
    const PackedData packed = PackFile(RunCodecs(), source_bytes, archive_bytes, length, method, name.c_str(),
                                       PackOptions{.lf_line_ends = settings.lfLineEnds});
    const int used = packed.method;
    thread.thread_class = kClassData;
    thread.thread_format = static_cast<twobyt>(settings.dopack ? used : settings.packMethod);
    thread.thread_kind = kind;
    // Line-end translation may have changed the number of bytes.
    const fourbyt thread_eof = packed.thread_eof;
    thread.thread_eof = thread_eof;
    thread.comp_thread_eof = packed.packed_size;
    CheckArchiveOffset(data_start + static_cast<off_t>(packed.packed_size));
    if (with_crc || used == kFormatLzw2) {
        const twobyt crc = packed.translated        ? packed.crc
                           : used == kFormatStored ? ThreadCrcOf(archive, data_start, thread_eof)
                                                   : ThreadCrcOf(source, source_start, length);
        thread.thread_crc = crc;
    }
    return used;
}

}  // namespace

off_t AddFile(int archive, FileInfo& info) {
    static const char* procName = "AddFile";
    if (settings.verbose) {
        if (info.wanted_name.empty()) {
            std::printf("Adding '%s' (data)...", ShownName(info.stored_name).c_str());
        } else {
            std::printf("Adding '%s' (data)...(as %s)...", ShownName(info.wanted_name).c_str(),
                        ShownName(info.stored_name).c_str());
        }
        std::fflush(stdout);
    }
    struct stat archive_status;
    if (::fstat(archive, &archive_status) != 0) Fatal("Unable to examine archive", procName);
    RecordSources sources;
    if (!sources.Open(info, archive_status)) return 0;
    // A record with a resource fork is a version 3 extended file: a filename
    // thread, the data fork and the resource fork, each with its CRC.
    const bool forked = info.has_fork;
    if (forked && ::lseek(sources.fork(), info.fork.offset, SEEK_SET) < 0) Fatal("Unable to seek in file", procName);
    // Under the key "image=", d reads the container it is given and stores
    // the blocks as GS/ShrinkIt does: version 3, blocks of 512, their count.
    std::optional<DiskSource> disk;
    if (ReadsDiskContainers() && info.has_data) {
        disk = ReadDiskSource(sources.data(), info.host_path, info.length);
        if (!disk->refusal.empty()) {
            if (settings.verbose) std::printf("\n");
            RefuseFile(info.host_path, disk->refusal.c_str());
            return 0;
        }
        if (::lseek(disk->fd, disk->offset, SEEK_SET) < 0) Fatal("Unable to seek in file", procName);
    }
    const fourbyt length = disk ? disk->length : info.has_data ? ThreadLength(info.length) : 0;
    const fourbyt fork_length = forked ? ThreadLength(info.fork.length) : 0;

    // With a filename thread the name lives there, and the header's namelen is 0.
    const std::string& name = info.stored_name;
    const std::size_t header_name_length = forked ? 0 : name.size();
    const std::size_t thread_count = forked ? 3 : 1;
    RHblock fields{};
    fields.total_threads = static_cast<twobyt>(thread_count);
    fields.file_sys_id = info.file_sys_id;
    fields.sep = info.sep;
    fields.access = info.access;
    fields.file_type = info.file_type;
    fields.extra_type = info.aux_type;
    fields.storage_type = forked ? 5 : 0;  // 5 is a file with a resource fork
    if (disk) {
        fields.file_sys_id = disk->file_sys_id;
        fields.extra_type = disk->blocks;
        fields.storage_type = 512;
    }
    fields.created = info.created;
    fields.mod = info.mod;
    fields.archived = GetTime();

    off_t record_start = ::lseek(archive, 0, SEEK_CUR);
    off_t threads_at = ::lseek(archive, static_cast<off_t>(kRecordHeaderSize + header_name_length), SEEK_CUR);
    if (record_start < 0 || threads_at < 0) Fatal("Bad seek (R.rel)", procName);
    if (::lseek(archive, static_cast<off_t>(THsize * thread_count), SEEK_CUR) < 0) Fatal("Bad seek (Th)", procName);

    std::vector<THblock> threads(thread_count, THblock{});
    THblock* data_thread = threads.data();
    if (forked) {
        THblock& filename_thread = threads.front();
        filename_thread.thread_class = kClassFilename;
        filename_thread.thread_eof = static_cast<fourbyt>(name.size());
        filename_thread.comp_thread_eof = static_cast<fourbyt>(name.size());
        if (WriteFull(archive, name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
            Fatal("Unable to store filename", procName);
        }
        ++data_thread;
    }
    int used = kFormatStored;
    try {
        {
            // A disk image is never text: it is stored without translation.
            SettingGuard<std::int16_t> keep_to(settings.transto);
            if (settings.diskData) settings.transto = -1;
            used = disk ? PackThread(disk->fd, disk->offset, length, archive, kKindDiskImage, true, name, *data_thread)
                        : PackThread(sources.data(), 0, length, archive,
                                     settings.diskData ? kKindDiskImage : kKindDataFork, forked, name, *data_thread);
        }
        if (forked) {
            if (settings.verbose) {
                std::printf("(resource fork)...");
                std::fflush(stdout);
            }
            // A resource fork is never text: it is stored without translation.
            SettingGuard<std::int16_t> keep_to(settings.transto);
            settings.transto = -1;
            const int fork_used =
                PackThread(sources.fork(), info.fork.offset, fork_length, archive, kKindResourceFork, true, name,
                           data_thread[1]);
            if (fork_used == kFormatLzw2) used = fork_used;
        }
    } catch (const FatalError&) {
        // A file cut short while it was read ends its stream early: that
        // file is refused, and the run goes on.
        if (sources.Unchanged()) throw;
        if (::lseek(archive, record_start, SEEK_SET) < 0) Fatal("Bad seek (R.abs)", procName);
        return 0;
    }
    // Version 3 records carry the data CRCs that forks and LZW/2 need.
    fields.version_number = forked || disk || used == kFormatLzw2 ? 3 : 0;
    std::vector<onebyt> thread_headers;
    for (const THblock& thread : threads) {
        const std::array<onebyt, THsize> bytes = MakeThreadHeader(thread);
        thread_headers.insert(thread_headers.end(), bytes.begin(), bytes.end());
    }

    off_t data_end = ::lseek(archive, 0, SEEK_CUR);
    if (data_end < 0 || ::lseek(archive, threads_at, SEEK_SET) < 0) Fatal("Bad seek (Th2)", procName);
    if (WriteFull(archive, thread_headers.data(), thread_headers.size()) !=
        static_cast<ssize_t>(thread_headers.size())) {
        Fatal("Unable to write thread", procName);
    }
    if (::lseek(archive, data_end, SEEK_SET) < 0) Fatal("Bad seek (TmpA)", procName);
    // A file that changed while it was read would leave a record of the
    // wrong length or of mixed bytes: it is refused, and its bytes are
    // written over by what comes next.
    if (!sources.Unchanged()) {
        if (::lseek(archive, record_start, SEEK_SET) < 0) Fatal("Bad seek (R.abs)", procName);
        return 0;
    }
    if (!sources.Close()) Fatal("Unable to close file", procName);

    const std::array<onebyt, kRecordHeaderSize> header =
        MakeRecordHeader(fields, std::string_view(name).substr(0, header_name_length), thread_headers);

    if (::lseek(archive, record_start, SEEK_SET) < 0) Fatal("Bad seek (R.abs)", procName);
    if (WriteFull(archive, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
        Fatal("Unable to write record", procName);
    }
    if (WriteFull(archive, name.data(), header_name_length) != static_cast<ssize_t>(header_name_length)) {
        Fatal("Unable to store filename", procName);
    }
    if (::lseek(archive, data_end, SEEK_SET) < 0) Fatal("Bad seek (TmpB)", procName);
    info.stored_from = sources.Stored();
    if (disk) info.unstored = disk->unstored;
    if (settings.verbose) std::printf("done.\n");
    return data_end - record_start;
}

std::array<onebyt, MHsize> MakeMHblock(const ArchiveList& archive, fourbyt total_records, fourbyt master_eof) {
    return MakeMasterHeader(total_records, master_eof, archive.mhblock.created, GetTime());
}

void NuAdd(const char* archive_name, int count, char** names, const char* option_word) {
    // Added files are converted from this system's line ends to the chosen ones.
    if (settings.transfrom >= 0) {
        settings.transto = settings.transfrom;
        settings.transfrom = -1;
    }
    Adder(option_word[0] == 'm', option_word[0] == 'c').Add(archive_name, count, names);
}

}  // namespace tarlo
