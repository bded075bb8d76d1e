// NuRead: reads the master header, then each record's header, name and
// thread headers, noting where each thread's data lies; a salvaging read
// passes over what it cannot read to the next record header that checks.
#include "nufx/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/buffered_input.h"
#include "base/byteorder.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "host/archive_input.h"
#include "nufx/record_scan.h"

namespace tarlo {
namespace {

const char* const kNoFilename = "<No Filename>";

// The fewest bytes a record takes in the file: its fixed part and name length.
constexpr std::uint64_t kSmallestRecord = ATTSIZE + 2;

void CopyTime(Time& time, const onebyt* bytes) { std::memcpy(&time, bytes, sizeof(Time)); }

void DecodeMaster(const onebyt* raw, MHblock& mh) {
    std::memcpy(mh.master_id, raw, 6);
    mh.master_crc = GetLE16(raw + 6);
    mh.total_records = GetLE32(raw + 8);
    CopyTime(mh.created, raw + 12);
    CopyTime(mh.mod, raw + 20);
    mh.master_version = GetLE16(raw + 28);
    std::memcpy(mh.reserved1, raw + 30, 8);
    mh.master_eof = GetLE32(raw + 38);
    std::memcpy(mh.reserved2, raw + 42, 6);
}

void DecodeRecord(const onebyt* raw, RHblock& rh) {
    std::memcpy(rh.header_id, raw, 4);
    rh.header_crc = GetLE16(raw + 4);
    rh.attrib_count = GetLE16(raw + 6);
    rh.version_number = GetLE16(raw + 8);
    rh.total_threads = GetLE16(raw + 10);
    rh.total_threads_hi = GetLE16(raw + 12);
    rh.file_sys_id = GetLE16(raw + 14);
    rh.sep = raw[16];
    rh.sep_hi = raw[17];
    rh.access = GetLE32(raw + 18);
    rh.file_type = GetLE32(raw + 22);
    rh.extra_type = GetLE32(raw + 26);
    rh.storage_type = GetLE16(raw + 30);
    CopyTime(rh.created, raw + 32);
    CopyTime(rh.mod, raw + 40);
    CopyTime(rh.archived, raw + 48);
    rh.option_size = GetLE16(raw + 56);
}

void DecodeThread(const onebyt* raw, THblock& th) {
    th.thread_class = GetLE16(raw);
    th.thread_format = GetLE16(raw + 2);
    th.thread_kind = GetLE16(raw + 4);
    th.thread_crc = GetLE16(raw + 6);
    th.thread_eof = GetLE32(raw + 8);
    th.comp_thread_eof = GetLE32(raw + 12);
}

// The name as the listings see it: high bits cleared, ending at the first NUL.
// A stored 0x80 turns into a NUL once its high bit is cleared, so it ends the
// name too; the text never holds a NUL of its own.
std::string CleanName(const onebyt* bytes, std::size_t length) {
    std::size_t end = 0;
    while (end < length && (bytes[end] & 0x7F) != 0) ++end;
    std::string name(end, '\0');
    for (std::size_t i = 0; i < end; ++i) name[i] = static_cast<char>(bytes[i] & 0x7F);
    return name;
}

bool StartsWith(const onebyt* bytes, const char* text) {
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

void OtherArc(Reporter& reporter, const char* what, const char* tool) {
    reporter.Tell(Notice{.kind = NoticeKind::kMayBeOther, .name = what, .detail = tool});
}

// Names what a file that is not a NuFX archive may be, from its first bytes.
void ReportForeignFormat(Reporter& reporter, const onebyt* raw) {
    if (raw[0] == 0x0A && raw[1] == 0x47 && raw[2] == 0x4C && raw[18] == 0x02) {
        reporter.Tell(Notice{.kind = NoticeKind::kMayBeBinaryII});
    }
    if (raw[0] == 0x1F && raw[1] == 0x1E) OtherArc(reporter, "packed", "unpack");
    if (raw[0] == 0xFF && raw[1] == 0x1F) OtherArc(reporter, "compacted", "uncompact");
    if (raw[0] == 0x1F && raw[1] == 0x9D) OtherArc(reporter, "compressed", "uncompress");
    if (raw[0] == 0x76 && raw[1] == 0xFF) OtherArc(reporter, "SQueezed", "usq");
    if (raw[0] == 0x50 && raw[1] == 0x4B && raw[2] == 0x03 && raw[3] == 0x04) {
        OtherArc(reporter, "a ZIP archive", "UnZip");
    }
    if (StartsWith(raw, "ZOO")) OtherArc(reporter, "a ZOO archive", "zoo");
    if (raw[0] == 0x1A && raw[1] == 0x08) OtherArc(reporter, "an ARC archive", "arc");
    if (StartsWith(raw, "SIT!")) OtherArc(reporter, "a StuffIt archive", "StuffIt (Macintosh)");
    if (StartsWith(raw, "<ar>")) OtherArc(reporter, "a library archive (Sys V)", "ar");
    if (StartsWith(raw, "!<arch>")) OtherArc(reporter, "a library archive", "ar");
    if (StartsWith(raw, "#! /bin/sh") || StartsWith(raw, "#!/bin/sh")) {
        OtherArc(reporter, "a shar archive", "/bin/sh");
    }
    if (StartsWith(raw, "GIF87a")) OtherArc(reporter, "a GIF picture", "?!?");
}

// Makes room for the records at once, as many as the file can hold (a
// damaged count may claim far more): no record is moved, and a large table
// takes large pages.
void ReserveRecords(ArchiveList& archive, twobyt record_count, off_t file_size) {
    if (file_size <= 0) return;
    const auto fitting = static_cast<std::uint64_t>(file_size) / kSmallestRecord + 1;
    archive.records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(record_count, fitting)));
}

// Why a record could not be read; a strict read reports each in its own way.
enum class RecordFault {
    kNone,
    kShortHeader,
    kBadId,
    kTooManyAttributes,
    kShortAttributes,
    kShortNameLength,
    kNameTooLong,
    kShortName,
    kShortThreadHeader,
    kFilenameRead,
    kThreadPosition,
    kNameSeekBack,
    kThreadSkip,
};

struct RecordRead {
    RecordFault fault = RecordFault::kNone;
    int error = 0;            // errno when the fault was met
    ssize_t got = 0;          // a short thread header: the bytes that came
    std::size_t thread = 0;   // a failed filename read: the thread's number
    bool crc_matches = false;
};

RecordRead Failed(RecordFault fault, ssize_t got = 0, std::size_t thread = 0) {
    RecordRead read;
    read.fault = fault;
    read.error = errno;
    read.got = got;
    read.thread = thread;
    return read;
}

// Reads a record's thread headers, then notes where each thread's data lies,
// reading a filename thread's name on the way. Leaves the input behind the
// record's last thread data.
RecordRead ReadThreads(BufferedInput& input, RecordNode& record, twobyt& crc) {
    record.total_thread_eof = 0;
    record.total_comp_thread_eof = 0;
    record.threads.reserve(std::min<std::size_t>(record.rhblock.total_threads, 16));

    for (twobyt count = 0; count < record.rhblock.total_threads; ++count) {
        onebyt raw[THsize];
        ssize_t got = input.read(raw, THsize);
        if (got != static_cast<ssize_t>(THsize)) return Failed(RecordFault::kShortThreadHeader, got);
        crc = CalcCRC(crc, raw, THsize);
        ThreadNode thread;
        DecodeThread(raw, thread.thblock);
        record.total_thread_eof += thread.thblock.thread_eof;
        record.total_comp_thread_eof += thread.thblock.comp_thread_eof;
        record.threads.push_back(thread);
    }

    for (std::size_t index = 0; index < record.threads.size(); ++index) {
        ThreadNode& thread = record.threads[index];
        thread.fileposn = input.tell();
        if (thread.fileposn < 0) return Failed(RecordFault::kThreadPosition);
        if (thread.thblock.thread_class == kClassFilename) {
            const std::size_t length = FilenameLength(thread.thblock);
            std::vector<onebyt> name(length + 1, 0);
            ssize_t got = input.read(name.data(), length);
            if (got < 0) return Failed(RecordFault::kFilenameRead, got, index);
            // A name cut short by the end of the file keeps what was there.
            record.filename = CleanName(name.data(), static_cast<std::size_t>(got));
            record.filename_len = static_cast<twobyt>(length);
            if (!input.seek(thread.fileposn)) return Failed(RecordFault::kNameSeekBack);
        }
        if (!input.skip(static_cast<off_t>(thread.thblock.comp_thread_eof))) return Failed(RecordFault::kThreadSkip);
    }
    return {};
}

// Reads one record from the input's position: its header, further
// attributes, name and thread headers, checking its header CRC.
RecordRead ReadRecord(BufferedInput& input, RecordNode& record) {
    onebyt raw[RECBUFSIZ];
    record.headerposn = input.tell();
    if (input.read(raw, ATTSIZE) != static_cast<ssize_t>(ATTSIZE)) return Failed(RecordFault::kShortHeader);
    twobyt crc = CalcCRC(0, raw + 6, ATTSIZE - 6);
    DecodeRecord(raw, record.rhblock);
    if (std::memcmp(record.rhblock.header_id, kHeaderId, sizeof kHeaderId) != 0) return Failed(RecordFault::kBadId);

    int further = static_cast<int>(record.rhblock.attrib_count) - static_cast<int>(ATTSIZE + 2);
    if (further > static_cast<int>(RECBUFSIZ)) return Failed(RecordFault::kTooManyAttributes);
    if (further > 0) {
        if (input.read(raw, static_cast<std::size_t>(further)) != further) return Failed(RecordFault::kShortAttributes);
        crc = CalcCRC(crc, raw, static_cast<std::size_t>(further));
    }

    onebyt length_bytes[2];
    if (input.read(length_bytes, 2) != 2) return Failed(RecordFault::kShortNameLength);
    crc = CalcCRC(crc, length_bytes, 2);
    record.namelen = GetLE16(length_bytes);
    if (record.namelen > MAXFILENAME) return Failed(RecordFault::kNameTooLong);
    if (record.namelen > 0) {
        onebyt name[MAXFILENAME];
        record.filename_len = record.namelen;
        if (input.read(name, record.namelen) != record.namelen) return Failed(RecordFault::kShortName);
        crc = CalcCRC(crc, name, record.namelen);
        record.filename = CleanName(name, record.namelen);
    } else {
        record.filename = kNoFilename;
        record.filename_len = 13;
    }

    RecordRead read = ReadThreads(input, record, crc);
    read.crc_matches = read.fault == RecordFault::kNone && record.rhblock.header_crc == crc;
    return read;
}

// Ends a strict read at record number, which could not be read.
[[noreturn]] void FailRecord(Reporter& reporter, const RecordRead& read, int number) {
    static const char* const procName = "NuRead";
    static const char* const threadsProcName = "ReadThreads";
    errno = read.error;
    switch (read.fault) {
        case RecordFault::kShortHeader:
            reporter.Tell(Notice{.kind = NoticeKind::kRecordAtEnd, .number = number});
            errno = read.error;
            Fatal("Bad RHblock read", procName);
        case RecordFault::kBadId:
            reporter.Tell(Notice{.kind = NoticeKind::kBadRecordId, .number = number});
            throw Refusal(-1);
        case RecordFault::kTooManyAttributes:
            reporter.Tell(Notice{.kind = NoticeKind::kTooManyAttributes});
            throw Refusal(-1);
        case RecordFault::kShortAttributes: Fatal("Bad xtra attr read", procName);
        case RecordFault::kShortNameLength: Fatal("Bad namelen read", procName);
        case RecordFault::kNameTooLong:
            reporter.Tell(Notice{.kind = NoticeKind::kNameTooLong});
            throw Refusal(-1);
        case RecordFault::kShortName: Fatal("Bad namebuf read", procName);
        case RecordFault::kShortThreadHeader:
            reporter.Tell(Notice{.kind = NoticeKind::kShortThreadHeader, .number = read.got, .other = THsize});
            errno = read.error;
            Fatal("ReadThread (THblock)", threadsProcName);
        case RecordFault::kFilenameRead:
            reporter.Tell(Notice{.kind = NoticeKind::kFilenameUnreadable, .number = static_cast<long long>(read.thread)});
            errno = read.error;
            Fatal("Unable to read filename", threadsProcName);
        case RecordFault::kThreadPosition: Fatal("Bad thread posn lseek()", threadsProcName);
        case RecordFault::kNameSeekBack: Fatal("Unable to seek back after fn", threadsProcName);
        case RecordFault::kThreadSkip:
        case RecordFault::kNone: break;
    }
    Fatal("Bad skip-thread seek", threadsProcName);
}

// The warning for each thread the record's headers say is larger than 2 MB.
void WarnOversized(Reporter& reporter, const RecordNode& record) {
    for (const ThreadNode& thread : record.threads) {
        if (thread.thblock.comp_thread_eof > 0x200000) reporter.Tell(Notice{.kind = NoticeKind::kOversizedThread});
    }
}

// Reads the records the master header counts, ending the run at the first
// that cannot be read. A record whose header fails its CRC is kept, with a
// warning; one whose data runs past the end of the file is kept as well.
void ReadCounted(Reporter& reporter, ArchiveList& archive, BufferedInput& input, off_t file_size) {
    const twobyt record_count = static_cast<twobyt>(archive.mhblock.total_records & 0xFFFF);
    ReserveRecords(archive, record_count, file_size);
    for (twobyt i = 0; i < record_count; ++i) {
        RecordNode& record = archive.records.emplace_back();
        const RecordRead read = ReadRecord(input, record);
        WarnOversized(reporter, record);
        if (read.fault != RecordFault::kNone) FailRecord(reporter, read, i);
        if (!read.crc_matches) {
            reporter.Tell(Notice{.kind = NoticeKind::kRecordHeaderCrc, .number = i, .name = record.filename});
            archive.damage.push_back({StructureDamage::Kind::kRecordCrc, i, record.headerposn, input.tell()});
        }
        if (input.tell() > file_size) {
            archive.damage.push_back({StructureDamage::Kind::kPastEnd, i, record.headerposn, input.tell()});
        }
    }
}

// A record cut short by the end of the archive keeps the threads whose data
// is all there; the first that is not, and every one behind it, are dropped.
void KeepWholeThreads(ArchiveList& archive, RecordNode& record, off_t record_end, off_t limit) {
    for (std::size_t k = 0; k < record.threads.size(); ++k) {
        const ThreadNode& thread = record.threads[k];
        if (thread.fileposn + static_cast<off_t>(thread.thblock.comp_thread_eof) <= limit) continue;
        const std::size_t index = archive.records.size();
        archive.damage.push_back({StructureDamage::Kind::kCutShort, index, thread.fileposn, record_end});
        record.threads.resize(k);
        return;
    }
}

// Where the archive ends at the latest: the end of the Binary II member or
// MacBinary data fork it sits in, or of the file. What follows (padding,
// other members, a resource fork) is no part of it. A member too short for
// the archive its sound master header measures is taken for that archive.
off_t ArchiveLimit(const ArchiveList& archive, off_t file_size) {
    const Envelope& envelope = archive.envelope;
    if (envelope.kind != EnvelopeKind::kBinaryII && envelope.kind != EnvelopeKind::kMacBinary) return file_size;
    off_t end = envelope.start + envelope.stated_length;
    const bool master_sound = std::none_of(archive.damage.begin(), archive.damage.end(), [](const StructureDamage& d) {
        return d.kind == StructureDamage::Kind::kMasterCrc;
    });
    if (master_sound) end = std::max(end, envelope.start + static_cast<off_t>(archive.mhblock.master_eof));
    return std::min(file_size, end);
}

// Reads the records whose headers check, from the first record's place up
// to the archive's limit, until as many as the master header counts are
// found. Where no record can be read, the scan goes forward to the next
// offset at which a header checks, and the bytes passed over are noted.
void ReadSalvaging(Reporter& reporter, ArchiveList& archive, BufferedInput& input, RecordScanner& scanner,
                   off_t limit) {
    const fourbyt counted = archive.mhblock.total_records;
    ReserveRecords(archive, static_cast<twobyt>(counted & 0xFFFF), limit);
    off_t at = archive.envelope.start + static_cast<off_t>(MHsize);
    archive.nextposn = at;
    // The bytes before claimed belong to the last record read, to its
    // stated end when it was cut short: passed over, they are no new loss.
    off_t claimed = at;
    while (at < limit && archive.records.size() < counted) {
        RecordNode record;
        bool read_whole = false;
        if (scanner.ChecksAt(at) && input.seek(at)) {
            const RecordRead read = ReadRecord(input, record);
            read_whole = read.fault == RecordFault::kNone && read.crc_matches && input.tell() > at;
        }
        if (!read_whole) {
            const off_t next = scanner.Find(at + 1);
            const off_t lost_end = next >= 0 ? next : limit;
            const off_t lost_start = std::max(at, claimed);
            if (lost_start < lost_end) {
                archive.damage.push_back({StructureDamage::Kind::kUnreadable, archive.records.size(), lost_start,
                                          lost_end});
            }
            if (next < 0) break;
            at = next;
            continue;
        }
        WarnOversized(reporter, record);
        const off_t end = input.tell();
        at = end;
        if (end > limit) {
            // A record cut short may be a false header in damaged data that
            // claims far more than the archive holds: the scan goes on right
            // behind its headers, so that no record after it is passed over.
            at = record.headerposn + static_cast<off_t>(RecordHeaderSize(record));
            KeepWholeThreads(archive, record, end, limit);
        }
        claimed = end;
        archive.records.push_back(std::move(record));
        archive.nextposn = end;
    }
}

}  // namespace

fourbyt RecordHeaderSize(const RecordNode& record) {
    fourbyt fixed = std::max<fourbyt>(record.rhblock.attrib_count, ATTSIZE + 2);
    return fixed + record.namelen + static_cast<fourbyt>(THsize * record.rhblock.total_threads);
}

off_t RecordSize(const RecordNode& record) {
    off_t size = RecordHeaderSize(record);
    for (const ThreadNode& thread : record.threads) size += thread.thblock.comp_thread_eof;
    return size;
}

bool IsDamaged(const ArchiveList& archive) {
    return !archive.damage.empty() || archive.records.size() != archive.mhblock.total_records;
}

std::unique_ptr<ArchiveList> NuRead(const char* archive_name, Reporter& reporter, ReadOptions options) {
    SpoolRefusal refusal = SpoolRefusal::kNone;
    FileHandle file(OpenArchiveInput(archive_name, ShowsArchiveSignature, refusal));
    if (refusal != SpoolRefusal::kNone) {
        reporter.Tell(Notice{.kind = refusal == SpoolRefusal::kTooLong ? NoticeKind::kInputTooLong
                                                                        : NoticeKind::kInputShowsNoArchive});
        throw Refusal(-1);
    }
    if (!file.is_open()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            reporter.Tell(Notice{.kind = NoticeKind::kArchiveNotFound, .name = archive_name});
            throw Refusal(-1);
        }
        Fatal("Unable to open archive", "NuRead");
    }
    return NuRead(std::move(file), archive_name, reporter, options);
}

std::unique_ptr<ArchiveList> NuRead(FileHandle file, const char* archive_name, Reporter& reporter,
                                    ReadOptions options) {
    FdSource source(file.get());
    std::unique_ptr<ArchiveList> archive = NuRead(source, archive_name, reporter, options);
    archive->file = std::move(file);
    return archive;
}

std::unique_ptr<ArchiveList> NuRead(ByteSource& source, const char* archive_name, Reporter& reporter,
                                    ReadOptions options) {
    static const char* const procName = "NuRead";
    auto archive = std::make_unique<ArchiveList>();
    archive->arc_name = archive_name;
    if (!source.Seek(0)) Fatal("Unable to seek to archive start", procName);
    BufferedInput input(source);

    onebyt raw[RECBUFSIZ];
    if (input.read(raw, MHsize) != static_cast<ssize_t>(MHsize)) {
        reporter.Tell(Notice{.kind = NoticeKind::kMayNotBeNufx, .name = archive_name});
        Fatal("Unable to read Master Header Block", procName);
    }
    // An archive inside an envelope is read from its own start.
    if (std::memcmp(raw, kMasterId, sizeof kMasterId) != 0) {
        archive->envelope = FindArchiveStart(source, raw);
        if (archive->envelope.kind == EnvelopeKind::kNone) {
            reporter.Tell(Notice{.kind = NoticeKind::kNotNufx, .name = archive_name});
            ReportForeignFormat(reporter, raw);
            throw Refusal(-1);
        }
        if (!input.seek(archive->envelope.start) || input.read(raw, MHsize) != static_cast<ssize_t>(MHsize)) {
            Fatal("Unable to read Master Header Block", procName);
        }
    }
    twobyt master_crc = CalcCRC(0, raw + 8, MHsize - 8);
    MHblock& mh = archive->mhblock;
    DecodeMaster(raw, mh);
    if (mh.master_crc != master_crc) {
        reporter.Tell(Notice{.kind = NoticeKind::kMasterHeaderCrc});
        archive->damage.push_back({StructureDamage::Kind::kMasterCrc, 0, archive->envelope.start,
                                   archive->envelope.start + static_cast<off_t>(MHsize)});
    }
    if (mh.master_version > 2) reporter.Tell(Notice{.kind = NoticeKind::kUnknownMasterVersion});

    const off_t file_size = source.Size();
    if (file_size < 0) Fatal("Unable to examine archive", procName);
    if (options.salvage) {
        const off_t limit = ArchiveLimit(*archive, file_size);
        RecordScanner scanner(source, limit);
        ReadSalvaging(reporter, *archive, input, scanner, limit);
    } else {
        ReadCounted(reporter, *archive, input, file_size);
        archive->nextposn = input.tell();
        if (archive->nextposn < 0) Fatal("Bad final lseek()", procName);
    }
    const off_t end = ArchiveOffset(*archive, archive->nextposn);
    if (mh.master_version != 0 && static_cast<off_t>(mh.master_eof) != end) {
        reporter.Tell(Notice{.kind = NoticeKind::kMasterEofDiffers, .number = mh.master_eof, .other = end});
    }
    return archive;
}

}  // namespace tarlo
