// NuJsonList: the archive line, then a line per record. Names and comments
// are read again from the archive as stored, so that nothing is cut short
// at a NUL or a listing's width; the library does all the escaping.
#include "ops/json_listing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/fatal.h"
#include "host/time.h"
#include "nufx/reader.h"
#include "nufx/tables.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/image_archive.h"
#include "ops/record_volume.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

using Json = nlohmann::ordered_json;

const char* const procName = "NuJsonList";

// While the reader runs, its warnings go to standard error.
class OutputToStandardError {
public:
    OutputToStandardError() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        if (saved_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) Fatal("Unable to set standard output aside", procName);
    }
    ~OutputToStandardError() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        (void)::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    OutputToStandardError(const OutputToStandardError&) = delete;
    OutputToStandardError& operator=(const OutputToStandardError&) = delete;

private:
    int saved_ = -1;
};

// Up to length bytes from position; fewer where the file ends first.
std::string ReadAt(int fd, off_t position, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count = ::pread(fd, bytes.data() + got, length - got, position + static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Fatal("Unable to read archive", procName);
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return bytes;
}

std::string ClearHighBits(std::string bytes) {
    for (char& c : bytes) c = static_cast<char>(c & 0x7F);
    return bytes;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

Json Date(const Time& t) {
    const std::optional<std::string> iso = IsoDate(t);
    return iso ? Json(*iso) : Json(nullptr);
}

const char* Named(const char* const* table, std::size_t size, std::size_t code, const char* otherwise) {
    return code < size ? table[code] : otherwise;
}

const ThreadNode* FindThread(const RecordNode& record, twobyt thread_class, twobyt kind) {
    for (const ThreadNode& thread : record.threads) {
        if (thread.thblock.thread_class == thread_class && thread.thblock.thread_kind == kind) return &thread;
    }
    return nullptr;
}

// The name exactly as the record stores it: in its last filename thread,
// as the reader takes it, or else in the header, behind the attributes and
// the length.
std::string StoredName(int fd, const RecordNode& record) {
    const ThreadNode* named = nullptr;
    for (const ThreadNode& thread : record.threads) {
        if (thread.thblock.thread_class == kClassFilename) named = &thread;
    }
    if (named != nullptr) return ReadAt(fd, named->fileposn, FilenameLength(named->thblock));
    const off_t attributes = std::max<off_t>(record.rhblock.attrib_count, ATTSIZE + 2);
    return ReadAt(fd, record.headerposn + attributes, record.namelen);
}

// The comment as text: the thread's bytes, never more than it occupies,
// with high bits cleared and ProDOS line ends (CR) made LF.
Json Comment(int fd, const RecordNode& record) {
    const ThreadNode* thread = FindThread(record, kClassMessage, 1);
    if (thread == nullptr) return nullptr;
    const fourbyt length = std::min(thread->thblock.thread_eof, thread->thblock.comp_thread_eof);
    const std::string bytes = ClearHighBits(ReadAt(fd, thread->fileposn, length));
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text += bytes[i];
        } else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
            text += '\n';
        }
    }
    return text;
}

Json ThreadObject(const ArchiveList& archive, const ThreadNode& node) {
    const THblock& th = node.thblock;
    const bool kind_known = th.thread_class < kTCSize && th.thread_kind < kTKKinds;
    Json thread;
    thread["class"] = th.thread_class;
    thread["class_name"] = Named(TC, kTCSize, th.thread_class, unknownStr);
    thread["kind"] = th.thread_kind;
    thread["kind_name"] = kind_known ? TK[th.thread_class * kTKKinds + th.thread_kind] : unknownStr;
    thread["format"] = th.thread_format;
    thread["format_name"] = Named(TF, kTFSize, th.thread_format, unknownStr);
    thread["eof"] = th.thread_eof;
    thread["comp_eof"] = th.comp_thread_eof;
    thread["crc"] = th.thread_crc;
    thread["position"] = ArchiveOffset(archive, node.fileposn);
    return thread;
}

// image_file: the record stands for a disk image file, and has no stored
// name or comment to read.
Json RecordObject(const ArchiveList& archive, const RecordNode& record, std::size_t index, bool image_file) {
    const int fd = archive.file.get();
    const RHblock& rh = record.rhblock;
    const std::string name = image_file ? record.filename : StoredName(fd, record);
    const bool disk_image = FindThread(record, kClassData, kKindDiskImage) != nullptr;
    Json object;
    object["type"] = "record";
    object["index"] = index;
    object["name"] = ClearHighBits(name);
    object["name_hex"] = Hex(name);
    object["namelen"] = record.namelen;
    object["separator"] = std::string(1, static_cast<char>(rh.sep & 0x7F));
    object["separator_code"] = rh.sep;
    object["file_sys_id"] = rh.file_sys_id;
    object["file_sys_name"] = Named(FID, kFIDSize, rh.file_sys_id, unknownStr);
    object["access"] = rh.access;
    object["file_type"] = rh.file_type;
    object["file_type_name"] = Named(FT, kFTSize, rh.file_type, "???");
    object["aux_type"] = rh.extra_type;
    object["storage_type"] = rh.storage_type;
    object["storage_type_name"] = Named(ST, kSTSize, rh.storage_type, unknownStr);
    object["version"] = rh.version_number;
    object["header_crc"] = rh.header_crc;
    object["attrib_count"] = rh.attrib_count;
    object["total_threads"] = rh.total_threads;
    object["option_size"] = rh.option_size;
    object["created"] = Date(rh.created);
    object["modified"] = Date(rh.mod);
    object["archived"] = Date(rh.archived);
    object["resource_fork"] = FindThread(record, kClassData, kKindResourceFork) != nullptr;
    object["disk_image"] = disk_image;
    object["blocks"] = disk_image ? Json(rh.extra_type) : Json(nullptr);
    object["comment"] = image_file ? Json(nullptr) : Comment(fd, record);
    object["eof"] = record.total_thread_eof;
    object["comp_eof"] = record.total_comp_thread_eof;
    Json threads = Json::array();
    for (const ThreadNode& thread : record.threads) threads.push_back(ThreadObject(archive, thread));
    object["threads"] = std::move(threads);
    return object;
}

Json ArchiveObject(const ArchiveList& archive, const std::string& image_container) {
    const MHblock& mh = archive.mhblock;
    Json object;
    object["type"] = "archive";
    object["path"] = archive.arc_name;
    switch (archive.envelope.kind) {
        case EnvelopeKind::kNone: object["envelope"] = nullptr; break;
        case EnvelopeKind::kBinaryII: object["envelope"] = "binary2"; break;
        case EnvelopeKind::kMacBinary: object["envelope"] = "macbinary"; break;
        case EnvelopeKind::kOther: object["envelope"] = "other"; break;
    }
    object["offset"] = archive.envelope.start;
    object["master_version"] = mh.master_version;
    object["records"] = mh.total_records;
    object["created"] = Date(mh.created);
    object["modified"] = Date(mh.mod);
    object["master_crc"] = mh.master_crc;
    object["master_eof"] = mh.master_eof;
    object["end"] = ArchiveOffset(archive, archive.nextposn);
    // A disk image file, read as an archive of one record under the key "files".
    if (!image_container.empty()) object["image"] = image_container;
    return object;
}

// The volume of a disk-image record: null where the image holds none that
// is read, with the reason.
Json VolumeObject(const ExpandedImage& expanded, std::size_t index) {
    Json object;
    object["type"] = "volume";
    object["record"] = index;
    const Volume* volume = expanded.image ? &expanded.image->volume() : nullptr;
    const bool known = volume != nullptr && volume->fs != FileSystem::kUnknown;
    const char* fs = known ? FileSystemName(volume->fs) : nullptr;
    object["fs"] = fs != nullptr ? Json(fs) : Json(nullptr);
    object["name"] = known ? Json(volume->name) : Json(nullptr);
    object["blocks"] = volume != nullptr ? Json(volume->blocks) : Json(nullptr);
    object["free_blocks"] = known ? Json(volume->free_blocks) : Json(nullptr);
    object["files"] = volume != nullptr ? volume->entries.size() : 0;
    const std::string none = NoVolumeWords(expanded);
    object["not_read"] = none.empty() ? Json(nullptr) : Json(none);
    Json problems = Json::array();
    if (volume != nullptr) {
        for (const VolumeProblem& problem : volume->problems) {
            problems.push_back({{"path", problem.path.empty() ? Json(nullptr) : Json(problem.path)},
                                {"words", problem.words}});
        }
    }
    object["problems"] = std::move(problems);
    return object;
}

Json FileObject(const VolumeEntry& entry, std::size_t index) {
    Json object;
    object["type"] = "file";
    object["record"] = index;
    object["path"] = entry.path;
    object["file_type"] = entry.file_type;
    object["file_type_name"] = Named(FT, kFTSize, entry.file_type, "???");
    object["aux_type"] = entry.aux_type;
    object["access"] = entry.access;
    object["eof"] = entry.eof;
    object["resource_eof"] = entry.resource_eof ? Json(*entry.resource_eof) : Json(nullptr);
    object["created"] = Date(entry.created);
    object["modified"] = Date(entry.modified);
    object["storage"] = StorageName(entry.storage);
    object["name"] = entry.name;
    object["name_hex"] = Hex(entry.raw_name);
    object["directory"] = entry.is_directory;
    object["locked"] = entry.locked;
    object["blocks_used"] = entry.blocks_used;
    object["damaged"] = entry.damaged;
    return object;
}

// One line: host names need not be UTF-8, and a byte that is not becomes U+FFFD.
void PrintLine(const Json& object) {
    const std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::putchar('\n');
}

// Under the key "files", the objects of a disk-image record's volume; its
// damage is told on standard error too, and sets damaged.
void ListVolume(const ArchiveList& archive, const RecordNode& record, std::size_t index, bool& damaged) {
    const ThreadNode* thread = DiskImageThread(record);
    if (thread == nullptr) return;
    const ExpandedImage expanded =
        OpenRecordVolume(archive.file.get(), record, *thread, DamageOutcome::kTested, "", damaged);
    // Nothing could be expanded: there is no volume to tell of.
    if (!expanded.image && expanded.not_read.empty()) return;
    PrintLine(VolumeObject(expanded, index));
    if (!expanded.image) return;
    for (const VolumeEntry& entry : expanded.image->volume().entries) PrintLine(FileObject(entry, index));
}

}  // namespace

void NuJsonList(const char* archive_name) {
    OpenedArchive opened;
    {
        OutputToStandardError quiet;
        opened = OpenArchive(archive_name);
    }
    const std::unique_ptr<ArchiveList>& archive = opened.archive;
    const bool image_file = !opened.image_container.empty();
    bool volume_damaged = false;
    PrintLine(ArchiveObject(*archive, opened.image_container));
    // The records the listings show: those counted, or with salvage those
    // found. A damaged archive is reported after them.
    const std::uint64_t expected = settings.salvage ? archive->records.size() : archive->mhblock.total_records;
    const std::size_t listed = std::min<std::uint64_t>(expected, archive->records.size());
    for (std::size_t i = 0; i < listed; ++i) {
        PrintLine(RecordObject(*archive, archive->records[i], i, image_file));
        if (settings.volumeFiles) ListVolume(*archive, archive->records[i], i, volume_damaged);
    }
    if (listed < expected) {
        std::fflush(stdout);
        std::fprintf(stderr, "WARNING: fewer records than expected\n");
    }
    ReportDamage(*archive);
    if (volume_damaged) Quit(-1);
}

}  // namespace tarlo
