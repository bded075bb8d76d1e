// The C API's writing half. Each part is packed into a spool file as it
// comes; tarlo_writer_end then writes the record (its header, the thread
// headers, the parts in thread order) into a temporary archive beside the
// target, which tarlo_writer_close completes and links into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "api/c_enum.h"
#include "api/export.h"
#include "api/writer_entry.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/memory_stream.h"
#include "base/reporter.h"
#include "codec/codec_context.h"
#include "codec/dispatch.h"
#include "host/temp_name.h"
#include "host/time.h"
#include "nufx/record_header.h"
#include "tarlo/tarlo.h"

namespace tarlo::api {
namespace {

// Indexed by part number, in the order of tarlo_part: data, resource, disk, comment.
constexpr std::size_t kPartKinds = 4;
constexpr const char* kPartNames[kPartKinds] = {"data", "resource", "disk", "comment"};

// A part packed into the spool, waiting for its record.
struct SpooledPart {
    THblock thread{};
    // Offset within the spool; the spool holds only the current entry's parts.
    off_t offset = 0;  // where its packed bytes start in the spool
};

// An entry between tarlo_writer_begin and tarlo_writer_end: its checked fields and at most one
// spooled part per kind.
struct BegunEntry {
    EntryFields fields;
    std::array<std::optional<SpooledPart>, kPartKinds> parts;
};

// Text for an errno value through the generic category.
std::string ErrnoWords(int error) { return std::error_code(error, std::generic_category()).message(); }

[[noreturn]] void FailHost(const std::string& what, int error) {
    FailWriter(TARLO_E_IO, what + ": " + ErrnoWords(error));
}

// Keeps the trailing slash so a file name can be appended directly: "a/b/c" gives "a/b/", and "c"
// gives "", which stands for the current directory.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new file "tarlXXXX.tmp" in directory, never one that exists,
// and sets name to it.
FileHandle CreateTemporary(const std::string& directory, std::string& name) {
    // Tries up to 100 names. O_EXCL means an existing file is never opened, and O_NOFOLLOW refuses
    // a symbolic link at the name. Any error other than EEXIST stops the search at once.
    for (int tries = 0; tries < 100; ++tries) {
        name = directory + NextTempName();
        FileHandle file(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.is_open()) return file;
        if (errno != EEXIST) break;
    }
    // errno is still the last open's error; after 100 taken names it is EEXIST.
    FailHost("cannot create a temporary file in '" + (directory.empty() ? std::string(".") : directory) + "'",
             errno);
}

// A file of no name in directory, which goes when it is closed.
FileHandle OpenSpool(const std::string& directory) {
    // O_TMPFILE asks for an unnamed file in the directory. Where that fails, a named temporary is
    // created and its name unlinked at once, so the open descriptor keeps a file with no name.
    FileHandle spool(::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (spool.is_open()) return spool;
    std::string name;
    spool = CreateTemporary(directory, name);
    ::unlink(name.c_str());
    return spool;
}

// The thread of an empty data fork, which a record holds when it was given
// no data: as an empty file is stored.
THblock EmptyDataFork() {
    // The CRC of zero bytes is the seed, 0xFFFF.
    return THblock{.thread_class = kClassData, .thread_format = kFormatStored, .thread_kind = kKindDataFork,
                   .thread_crc = 0xFFFF, .thread_eof = 0, .comp_thread_eof = 0};
}

void AppendBytes(std::vector<onebyt>& record, const void* bytes, std::size_t count) {
    const onebyt* from = static_cast<const onebyt*>(bytes);
    record.insert(record.end(), from, from + count);
}

}  // namespace
}  // namespace tarlo::api

// The state carried from tarlo_writer_open through tarlo_writer_close. The calls must come in the
// order open, then for each entry begin, parts and end, then close. Records are written from
// offset MHsize onward, and the master header goes in last, at offset 0.
struct tarlo_writer {
    std::string path;
    // Cleared once the archive has been linked into place, so Discard no longer removes it.
    std::string temp_path;  // the archive under construction; empty once nothing of ours is there
    tarlo::FileHandle archive;
    tarlo::FileHandle spool;
    // Bytes of the current entry's packed parts in the spool; End sets it back to 0.
    off_t spool_end = 0;
    tarlo::SilentReporter reporter;
    // The codecs pack into the spool; packLzw2 is turned on for packing.
    tarlo::CodecContext codecs{reporter, tarlo::CodecOptions{.packLzw2 = true}};
    // Starts just past the master header, which Complete writes last.
    std::uint64_t end = tarlo::MHsize;  // where the next record goes
    tarlo::fourbyt total_records = 0;
    // Taken at Open and written into the master header by Complete.
    tarlo::Time created{};
    std::optional<tarlo::api::BegunEntry> entry;
    // Once set, Guarded returns it for every later call without running the work.
    tarlo_status failure = TARLO_OK;
    std::string error;

    tarlo_writer() = default;
    tarlo_writer(const tarlo_writer&) = delete;
    tarlo_writer& operator=(const tarlo_writer&) = delete;
    // Deleting a writer without completing it removes the temporary archive.
    ~tarlo_writer() { Discard(); }

    void Open(const char* target);
    void Begin(const tarlo_entry& given);
    void Part(int part_number, std::uint32_t method, const void* data, std::size_t length);
    void End();
    void Complete();

    // Removes the archive under construction.
    void Discard() noexcept {
        // The files are closed before the name is unlinked; each step is noexcept.
        archive.close();
        spool.close();
        if (!temp_path.empty()) ::unlink(temp_path.c_str());
        temp_path.clear();
    }
    // Keeps the words of a failure, after which the writer takes no more.
    tarlo_status Poison(tarlo_status status, const char* words) noexcept {
        failure = status;
        try {
            error = words;
        } catch (...) {
            error.clear();
        }
        Discard();
        return status;
    }

private:
    tarlo::api::BegunEntry& Begun(const char* call);
    void CheckReach(std::uint64_t more, const char* what) const;
};

namespace tarlo::api {
namespace {

// Runs work on writer and turns whatever it throws into the writer's status
// and words: nothing thrown crosses the C boundary.
template <typename Work>
tarlo_status Guarded(tarlo_writer* writer, Work work) noexcept {
    if (writer == nullptr) return TARLO_E_ARGUMENT;
    if (writer->failure != TARLO_OK) return writer->failure;
    try {
        work(*writer);
        return TARLO_OK;
    } catch (const WriterFailure& failure) {
        // Failures raised through FailWriter carry their own status and words.
        return writer->Poison(failure.status(), failure.what());
    } catch (const std::bad_alloc&) {
        return writer->Poison(TARLO_E_NOMEM, "out of memory");
    } catch (const FatalError& fatal) {
        // Building the errno words can throw; the fallback keeps fatal.what().
        try {
            const std::string words =
                fatal.error_number() != 0 ? fatal.message() + ": " + ErrnoWords(fatal.error_number()) : fatal.message();
            return writer->Poison(TARLO_E_IO, words.c_str());
        } catch (...) {
            return writer->Poison(TARLO_E_IO, fatal.what());
        }
    } catch (const Refusal&) {
        return writer->Poison(TARLO_E_UNSUPPORTED, "the method was refused");
    } catch (const std::exception& other) {
        return writer->Poison(TARLO_E_IO, other.what());
    } catch (...) {
        return writer->Poison(TARLO_E_IO, "an unexpected failure");
    }
}

}  // namespace
}  // namespace tarlo::api

using tarlo::api::FailHost;
using tarlo::api::FailWriter;

// Refuses a path that exists. lstat is used, so a dangling symbolic link also counts as existing.
// The errno check is reached only when lstat failed, and anything but ENOENT is a host failure.
// The temporary archive and the spool go in the target's directory.
void tarlo_writer::Open(const char* target) {
    if (target == nullptr || *target == '\0') FailWriter(TARLO_E_ARGUMENT, "no path was given");
    path = target;
    struct stat status;
    if (::lstat(target, &status) == 0) FailWriter(TARLO_E_IO, "'" + path + "' exists");
    if (errno != ENOENT) FailHost("cannot look up '" + path + "'", errno);
    const std::string directory = tarlo::api::DirectoryOf(path);
    archive = tarlo::api::CreateTemporary(directory, temp_path);
    spool = tarlo::api::OpenSpool(directory);
    created = tarlo::GetTime();
}

tarlo::api::BegunEntry& tarlo_writer::Begun(const char* call) {
    // Every per-entry call but Begin needs an entry begun.
    if (!entry) FailWriter(TARLO_E_ARGUMENT, std::string(call) + " without an entry begun");
    return *entry;
}

// Refuses a record that would take the archive past its 32-bit offsets: more
// bytes of it beyond what the header, the name and the spool already hold.
void tarlo_writer::CheckReach(std::uint64_t more, const char* what) const {
    const std::uint64_t reach = end + tarlo::kRecordHeaderSize + entry->fields.name.size() +
                                static_cast<std::uint64_t>(spool_end) + more;
    if (reach > tarlo::api::kLargestOffset) FailWriter(TARLO_E_LIMIT, std::string(what) + " past 4 GiB");
}

// One entry at a time, and no more than kMostEntries in an archive. The given fields pass through
// CheckedEntry before they are kept.
void tarlo_writer::Begin(const tarlo_entry& given) {
    if (entry) FailWriter(TARLO_E_ARGUMENT, "tarlo_writer_begin with an entry begun and not ended");
    if (total_records >= tarlo::api::kMostEntries) {
        FailWriter(TARLO_E_LIMIT, "an archive holds at most 65,535 entries");
    }
    entry = tarlo::api::BegunEntry{.fields = tarlo::api::CheckedEntry(given), .parts = {}};
}

// Packs one part into the spool after checking, in order: part number, data, method, duplicates,
// mixing of disk and forks, length, disk size and reach. Every check runs before the spool is
// touched.
void tarlo_writer::Part(int part_number, std::uint32_t method, const void* data, std::size_t length) {
    using namespace tarlo;
    api::BegunEntry& begun = Begun("tarlo_writer_part");
    if (part_number < 0 || static_cast<std::size_t>(part_number) >= api::kPartKinds) {
        FailWriter(TARLO_E_ARGUMENT, "no such part");
    }
    const auto slot = static_cast<std::size_t>(part_number);
    const auto part = static_cast<tarlo_part>(part_number);
    const std::string part_name = api::kPartNames[slot];
    if (data == nullptr && length > 0) FailWriter(TARLO_E_ARGUMENT, "the " + part_name + " part has no data");
    // SQueeze is only read; any method number above kFormatCompress16 is unknown.
    if (method == kFormatSqueeze) FailWriter(TARLO_E_UNSUPPORTED, "SQueeze (method 1) is read, not written");
    if (method > kFormatCompress16) {
        FailWriter(TARLO_E_UNSUPPORTED, "method " + std::to_string(method) + " is unknown");
    }
    // Each kind of part may be given once per entry.
    if (begun.parts[slot]) FailWriter(TARLO_E_ARGUMENT, "the entry has a " + part_name + " part already");
    const bool disk = part == TARLO_PART_DISK;
    const bool with_disk = begun.parts[TARLO_PART_DISK].has_value();
    const bool with_fork = begun.parts[TARLO_PART_DATA] || begun.parts[TARLO_PART_RESOURCE];
    // A disk image excludes data and resource parts, whichever comes first; a comment may go with
    // either.
    if ((disk && with_fork) || (with_disk && (part == TARLO_PART_DATA || part == TARLO_PART_RESOURCE))) {
        FailWriter(TARLO_E_ARGUMENT, "a disk image is a record of its own, without data or resource parts");
    }
    // A part's length must fit the format's 32-bit lengths.
    if (static_cast<std::uint64_t>(length) > api::kLargestOffset) {
        FailWriter(TARLO_E_LIMIT, "the " + part_name + " part is longer than 4 GiB");
    }
    const RHblock& header = begun.fields.header;
    if (disk) {
        const std::uint64_t block_size = api::DiskBlockSize(header.storage_type);
        // The length must be aux_type blocks of the storage type's block size: with 512-byte
        // blocks and extra_type 280, exactly 143,360 bytes.
        if (length != block_size * header.extra_type) {
            FailWriter(TARLO_E_ARGUMENT, "a disk image of " + std::to_string(length) + " bytes is not aux_type (" +
                                             std::to_string(header.extra_type) + ") blocks of " +
                                             std::to_string(block_size) + " bytes");
        }
    }
    // A comment is stored, as its text is read in place.
    const int used_method = part == TARLO_PART_COMMENT ? kFormatStored : static_cast<int>(method);
    // Stored, the record's reach is known before a byte is written.
    if (used_method == kFormatStored) CheckReach(length, "the record would take the archive");

    // The spool may already hold earlier parts of this entry, so packing starts at spool_end.
    if (::lseek(spool.get(), spool_end, SEEK_SET) < 0) FailHost("cannot seek in the spool file", errno);
    MemorySource source(data, length);
    FdSink sink(spool.get());
    // The method that was used is taken from packed.method, which may differ from the one asked
    // for.
    const PackedData packed = PackFile(codecs, source, sink, static_cast<fourbyt>(length), used_method,
                                       begun.fields.name.c_str());
    api::SpooledPart spooled{.thread = {}, .offset = spool_end};
    THblock& thread = spooled.thread;
    thread.thread_class = part == TARLO_PART_COMMENT ? kClassMessage : kClassData;
    // A comment thread has kind 1 in the message class.
    thread.thread_kind = part == TARLO_PART_COMMENT ? 1
                         : disk                     ? kKindDiskImage
                         : part == TARLO_PART_RESOURCE ? kKindResourceFork
                                                       : kKindDataFork;
    thread.thread_format = static_cast<twobyt>(packed.method);
    // The CRC covers the unpacked bytes, from seed 0xFFFF, as a version 3 record keeps it.
    thread.thread_crc = CalcCRC(0xFFFF, static_cast<const onebyt*>(data), length);
    thread.thread_eof = static_cast<fourbyt>(length);
    thread.comp_thread_eof = packed.packed_size;
    // The next part of this entry is spooled after this one.
    spool_end += static_cast<off_t>(packed.packed_size);
    begun.parts[slot] = spooled;
    // Checked again with the packed size now known, which covers methods whose size could not be
    // known before packing.
    CheckReach(0, "the record would take the archive");
}

// Writes the current entry as one record at end: record header, name, thread headers, the filename
// bytes if any, then the spooled parts in thread order. The counters advance only after everything
// is written. The spool is then emptied for the next entry.
void tarlo_writer::End() {
    using namespace tarlo;
    api::BegunEntry& begun = Begun("tarlo_writer_end");
    auto& parts = begun.parts;
    const std::string& name = begun.fields.name;
    // A resource fork decides that the name goes in a filename thread and not in the record
    // header.
    const bool forked = parts[TARLO_PART_RESOURCE].has_value();

    // The threads in the order their data follows: the name (a record with
    // a resource fork keeps it in a filename thread), the comment, the data
    // fork or disk image, the resource fork.
    std::vector<THblock> threads;
    std::vector<const api::SpooledPart*> spooled;
    // Adds a part's thread header, and a pointer to its spooled bytes, only if that part was
    // given.
    auto take = [&](tarlo_part part) {
        if (!parts[part]) return;
        threads.push_back(parts[part]->thread);
        spooled.push_back(&*parts[part]);
    };
    // The filename thread is stored with CRC 0; its bytes go into the head, after the thread
    // headers, and not into the spool.
    if (forked) {
        const auto length = static_cast<fourbyt>(name.size());
        threads.push_back(THblock{.thread_class = kClassFilename, .thread_format = kFormatStored,
                                  .thread_kind = 0, .thread_crc = 0, .thread_eof = length,
                                  .comp_thread_eof = length});
    }
    take(TARLO_PART_COMMENT);
    const std::size_t data_at = threads.size();
    take(TARLO_PART_DATA);
    take(TARLO_PART_DISK);
    // With neither a data fork nor a disk image, an empty data fork is put in their place: a
    // comment-only entry gets a comment thread followed by an empty data fork.
    if (threads.size() == data_at) threads.push_back(api::EmptyDataFork());
    take(TARLO_PART_RESOURCE);

    std::vector<onebyt> thread_headers;
    // The thread headers are made first because MakeRecordHeader is given them.
    for (const THblock& thread : threads) api::AppendBytes(thread_headers, MakeThreadHeader(thread).data(), THsize);
    RHblock fields = begun.fields.header;
    fields.version_number = 3;  // every thread carries the CRC of its data
    fields.total_threads = static_cast<twobyt>(threads.size());
    if (forked) fields.storage_type = 5;  // a file with a resource fork
    // The record's archived time is the time End runs.
    fields.archived = GetTime();
    // A forked record carries an empty name in its header; its name lives in the filename thread.
    const std::string_view header_name = forked ? std::string_view() : std::string_view(name);

    std::vector<onebyt> head;
    api::AppendBytes(head, MakeRecordHeader(fields, header_name, thread_headers).data(), kRecordHeaderSize);
    api::AppendBytes(head, header_name.data(), header_name.size());
    api::AppendBytes(head, thread_headers.data(), thread_headers.size());
    if (forked) api::AppendBytes(head, name.data(), name.size());
    // The record is the head plus every spooled byte; the empty data fork and the filename thread
    // add nothing to the spool.
    const std::uint64_t record_size = head.size() + static_cast<std::uint64_t>(spool_end);
    if (end + record_size > api::kLargestOffset) {
        FailWriter(TARLO_E_LIMIT, "the record would take the archive past 4 GiB");
    }

    if (::lseek(archive.get(), static_cast<off_t>(end), SEEK_SET) < 0) FailHost("cannot seek in the archive", errno);
    if (WriteFull(archive.get(), head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
        FailHost("cannot write the archive", errno);
    }
    FdSource from(spool.get());
    FdSink to(archive.get());
    // Copies each spooled part's packed bytes in thread order, right after the head.
    for (const api::SpooledPart* part : spooled) {
        if (!from.Seek(part->offset)) FailHost("cannot seek in the spool file", errno);
        FCopy(codecs, from, to, part->thread.comp_thread_eof, CopyOptions{});
    }
    // Reached only after the whole record is written; a failure before this poisons the writer, so
    // a partial record is never counted.
    end += record_size;
    total_records += 1;
    entry.reset();
    // Emptying the spool lets the next entry's parts start at offset 0 again.
    if (spool_end > 0 && ::ftruncate(spool.get(), 0) != 0) FailHost("cannot empty the spool file", errno);
    spool_end = 0;
}

// Writes the master header at offset 0 with the record count and end as the archive's length, then
// syncs and closes the file. Linking to the target fails rather than replacing a file that
// appeared since Open. The temporary name is then unlinked, leaving only the target.
void tarlo_writer::Complete() {
    // A begun entry that was never ended fails the close, and its parts are not written.
    if (entry) FailWriter(TARLO_E_ARGUMENT, "tarlo_writer_close with an entry begun and not ended");
    const std::array<tarlo::onebyt, tarlo::MHsize> master =
        tarlo::MakeMasterHeader(total_records, static_cast<tarlo::fourbyt>(end), created, tarlo::GetTime());
    if (::pwrite(archive.get(), master.data(), master.size(), 0) != static_cast<ssize_t>(master.size())) {
        FailHost("cannot write the archive", errno);
    }
    // The data reaches the disk before the name does.
    if (::fsync(archive.get()) != 0 && errno != EINVAL) FailHost("cannot write the archive", errno);
    if (!archive.close()) FailHost("cannot close the archive", errno);
    spool.close();
    if (::link(temp_path.c_str(), path.c_str()) != 0) {
        // EEXIST means the target appeared after Open.
        if (errno == EEXIST) FailWriter(TARLO_E_IO, "'" + path + "' exists");
        FailHost("cannot put the archive at '" + path + "'", errno);
    }
    ::unlink(temp_path.c_str());
    // With temp_path cleared, the destructor's Discard leaves the finished archive alone.
    temp_path.clear();
}

extern "C" {

// The writer is handed out even when Open fails, so the caller can read tarlo_writer_error and
// must still close or abandon it. Only a failed allocation leaves *writer null.
TARLO_EXPORT tarlo_status tarlo_writer_open(const char* path, tarlo_writer** writer) {
    if (writer == nullptr) return TARLO_E_ARGUMENT;
    try {
        *writer = new tarlo_writer;
    } catch (...) {
        *writer = nullptr;
        return TARLO_E_NOMEM;
    }
    return tarlo::api::Guarded(*writer, [&](tarlo_writer& made) { made.Open(path); });
}

TARLO_EXPORT tarlo_status tarlo_writer_begin(tarlo_writer* writer, const tarlo_entry* entry) {
    return tarlo::api::Guarded(writer, [&](tarlo_writer& self) {
        if (entry == nullptr) FailWriter(TARLO_E_ARGUMENT, "tarlo_writer_begin without an entry");
        self.Begin(*entry);
    });
}

TARLO_EXPORT tarlo_status tarlo_writer_part(tarlo_writer* writer, tarlo_part part, uint32_t method, const void* data,
                               size_t length) {
    // The part is turned into a number before Guarded; Part checks its range.
    const int part_number = tarlo::api::NumberOf(part);
    return tarlo::api::Guarded(writer, [&](tarlo_writer& self) { self.Part(part_number, method, data, length); });
}

TARLO_EXPORT tarlo_status tarlo_writer_end(tarlo_writer* writer) {
    return tarlo::api::Guarded(writer, [](tarlo_writer& self) { self.End(); });
}

// A null writer is not an error. The writer is deleted whatever Complete returns, and a failed
// close removes the temporary archive through the destructor. An earlier failure is returned again
// without Complete running.
TARLO_EXPORT tarlo_status tarlo_writer_close(tarlo_writer* writer) {
    if (writer == nullptr) return TARLO_OK;
    const tarlo_status status = tarlo::api::Guarded(writer, [](tarlo_writer& self) { self.Complete(); });
    delete writer;
    return status;
}

// Returns an empty string while nothing has failed; the pointer stays valid until the writer is
// closed or abandoned.
TARLO_EXPORT const char* tarlo_writer_error(const tarlo_writer* writer) {
    return writer == nullptr ? "" : writer->error.c_str();
}

// Deleting runs Discard, so the temporary archive and spool are removed and nothing is placed at
// the target.
TARLO_EXPORT void tarlo_writer_abandon(tarlo_writer* writer) { delete writer; }

}  // extern "C"
