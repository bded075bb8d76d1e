// NuRead: reads the master header, then each record's header, name and
// thread headers, noting where each thread's data lies.
#include "nufx/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/buffered_input.h"
#include "base/byteorder.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "base/printable.h"
#include "base/file_handle.h"
#include "host/archive_input.h"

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

// Names what a file that is not a NuFX archive may be, from its first bytes.
void ReportForeignFormat(const onebyt* raw) {
    if (raw[0] == 0x0A && raw[1] == 0x47 && raw[2] == 0x4C && raw[18] == 0x02) {
        std::fprintf(stderr, "File may be Binary II; try 'B' option\n");
    }
    if (raw[0] == 0x1F && raw[1] == 0x1E) OtherArc("packed", "unpack");
    if (raw[0] == 0xFF && raw[1] == 0x1F) OtherArc("compacted", "uncompact");
    if (raw[0] == 0x1F && raw[1] == 0x9D) OtherArc("compressed", "uncompress");
    if (raw[0] == 0x76 && raw[1] == 0xFF) OtherArc("SQueezed", "usq");
    if (raw[0] == 0x50 && raw[1] == 0x4B && raw[2] == 0x03 && raw[3] == 0x04) {
        OtherArc("a ZIP archive", "UnZip");
    }
    if (StartsWith(raw, "ZOO")) OtherArc("a ZOO archive", "zoo");
    if (raw[0] == 0x1A && raw[1] == 0x08) OtherArc("an ARC archive", "arc");
    if (StartsWith(raw, "SIT!")) OtherArc("a StuffIt archive", "StuffIt (Macintosh)");
    if (StartsWith(raw, "<ar>")) OtherArc("a library archive (Sys V)", "ar");
    if (StartsWith(raw, "!<arch>")) OtherArc("a library archive", "ar");
    if (StartsWith(raw, "#! /bin/sh") || StartsWith(raw, "#!/bin/sh")) {
        OtherArc("a shar archive", "/bin/sh");
    }
    if (StartsWith(raw, "GIF87a")) OtherArc("a GIF picture", "?!?");
}

// Makes room for the records at once, as many as the file can hold (a
// damaged count may claim far more): no record is moved, and a large table
// takes large pages.
void ReserveRecords(ArchiveList& archive, twobyt record_count, int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_size <= 0) return;
    const auto fitting = static_cast<std::uint64_t>(status.st_size) / kSmallestRecord + 1;
    archive.records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(record_count, fitting)));
}

// Reads a record's thread headers, then notes where each thread's data lies,
// reading a filename thread's name on the way. Leaves the input behind the
// record's last thread data.
void ReadThreads(BufferedInput& input, RecordNode& record, twobyt& crc) {
    static const char* procName = "ReadThreads";
    record.total_thread_eof = 0;
    record.total_comp_thread_eof = 0;
    record.threads.reserve(std::min<std::size_t>(record.rhblock.total_threads, 16));

    for (twobyt count = 0; count < record.rhblock.total_threads; ++count) {
        onebyt raw[THsize];
        ssize_t got = input.read(raw, THsize);
        if (got != static_cast<ssize_t>(THsize)) {
            std::printf("read size = %d, THsize = %d\n", static_cast<int>(got), static_cast<int>(THsize));
            Fatal("ReadThread (THblock)", procName);
        }
        crc = CalcCRC(crc, raw, THsize);
        ThreadNode thread;
        DecodeThread(raw, thread.thblock);
        record.total_thread_eof += thread.thblock.thread_eof;
        record.total_comp_thread_eof += thread.thblock.comp_thread_eof;
        if (thread.thblock.comp_thread_eof > 0x200000) {
            std::fprintf(stderr, "Sanity check: found comp_thread_eof > 2MB\n");
        }
        record.threads.push_back(thread);
    }

    for (std::size_t index = 0; index < record.threads.size(); ++index) {
        ThreadNode& thread = record.threads[index];
        thread.fileposn = input.tell();
        if (thread.fileposn < 0) Fatal("Bad thread posn lseek()", procName);
        if (thread.thblock.thread_class == kClassFilename) {
            std::size_t length = thread.thblock.thread_eof & 0xFFFF;
            std::vector<onebyt> name(length + 1, 0);
            ssize_t got = input.read(name.data(), length);
            if (got < 0) {
                std::fprintf(stderr, "Error on thread %d\n", static_cast<int>(index));
                Fatal("Unable to read filename", procName);
            }
            // A name cut short by the end of the file keeps what was there.
            record.filename = CleanName(name.data(), static_cast<std::size_t>(got));
            record.filename_len = static_cast<twobyt>(length);
            if (!input.seek(thread.fileposn)) Fatal("Unable to seek back after fn", procName);
        }
        if (!input.skip(static_cast<off_t>(thread.thblock.comp_thread_eof))) {
            Fatal("Bad skip-thread seek", procName);
        }
    }
}

}  // namespace

fourbyt RecordHeaderSize(const RecordNode& record) {
    fourbyt fixed = std::max<fourbyt>(record.rhblock.attrib_count, ATTSIZE + 2);
    return fixed + record.namelen + static_cast<fourbyt>(THsize * record.threads.size());
}

off_t RecordSize(const RecordNode& record) {
    off_t size = RecordHeaderSize(record);
    for (const ThreadNode& thread : record.threads) size += thread.thblock.comp_thread_eof;
    return size;
}

void OtherArc(const char* what, const char* tool) {
    std::fprintf(stderr, "File may be %s; try \"%s\".\n", what, tool);
}

std::unique_ptr<ArchiveList> NuRead(const char* archive_name) {
    FileHandle file(OpenArchiveInput(archive_name));
    if (!file.is_open()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::fprintf(stderr, "%s: can't find file '%s'\n", prgName, ShownName(archive_name).c_str());
            Quit(-1);
        }
        Fatal("Unable to open archive", "NuRead");
    }
    return NuRead(std::move(file), archive_name);
}

std::unique_ptr<ArchiveList> NuRead(FileHandle file, const char* archive_name) {
    static const char* procName = "NuRead";
    auto archive = std::make_unique<ArchiveList>();
    archive->arc_name = archive_name;
    if (::lseek(file.get(), 0, SEEK_SET) < 0) Fatal("Unable to seek to archive start", procName);
    BufferedInput input(file.get());

    onebyt raw[RECBUFSIZ];
    if (input.read(raw, MHsize) != static_cast<ssize_t>(MHsize)) {
        std::fprintf(stderr, "File '%s' may not be a NuFX archive\n", ShownName(archive_name).c_str());
        Fatal("Unable to read Master Header Block", procName);
    }
    // An archive inside an envelope is read from its own start.
    if (std::memcmp(raw, kMasterId, sizeof kMasterId) != 0) {
        archive->envelope = FindArchiveStart(file.get(), raw);
        if (archive->envelope.kind == EnvelopeKind::kNone) {
            std::fprintf(stderr, "\nFile '%s' is not a NuFX archive\n", ShownName(archive_name).c_str());
            ReportForeignFormat(raw);
            Quit(-1);
        }
        if (!input.seek(archive->envelope.start) || input.read(raw, MHsize) != static_cast<ssize_t>(MHsize)) {
            Fatal("Unable to read Master Header Block", procName);
        }
    }
    twobyt master_crc = CalcCRC(0, raw + 8, MHsize - 8);
    MHblock& mh = archive->mhblock;
    DecodeMaster(raw, mh);
    if (mh.master_crc != master_crc) {
        std::printf("WARNING: Master Header block may be corrupted (bad CRC)\n");
    }
    if (mh.master_version > 2) {
        std::printf("WARNING: unknown Master Header version, trying to continue\n");
    }

    twobyt record_count = static_cast<twobyt>(mh.total_records & 0xFFFF);
    ReserveRecords(*archive, record_count, file.get());
    for (twobyt i = 0; i < record_count; ++i) {
        archive->records.emplace_back();
        RecordNode& record = archive->records.back();
        if (input.read(raw, ATTSIZE) != static_cast<ssize_t>(ATTSIZE)) {
            std::fprintf(stderr, "%s: error in record %d (at EOF?)\n", prgName, i);
            Fatal("Bad RHblock read", procName);
        }
        twobyt crc = CalcCRC(0, raw + 6, ATTSIZE - 6);
        DecodeRecord(raw, record.rhblock);
        if (std::memcmp(record.rhblock.header_id, kHeaderId, sizeof kHeaderId) != 0) {
            std::fprintf(stderr, "%s: Found bad record ID (#%d) -- exiting\n", prgName, i);
            Quit(-1);
        }

        int further = static_cast<int>(record.rhblock.attrib_count) - static_cast<int>(ATTSIZE + 2);
        if (further > static_cast<int>(RECBUFSIZ)) {
            std::fprintf(stderr, "ERROR: attrib_count > RECBUFSIZ\n");
            Quit(-1);
        }
        if (further > 0) {
            if (input.read(raw, static_cast<std::size_t>(further)) != further) {
                Fatal("Bad xtra attr read", procName);
            }
            crc = CalcCRC(crc, raw, static_cast<std::size_t>(further));
        }

        onebyt length_bytes[2];
        if (input.read(length_bytes, 2) != 2) Fatal("Bad namelen read", procName);
        crc = CalcCRC(crc, length_bytes, 2);
        record.namelen = GetLE16(length_bytes);
        if (record.namelen > MAXFILENAME) {
            std::fprintf(stderr, "ERROR: namelen > MAXFILENAME\n");
            Quit(-1);
        }
        if (record.namelen > 0) {
            onebyt name[MAXFILENAME];
            record.filename_len = record.namelen;
            if (input.read(name, record.namelen) != record.namelen) Fatal("Bad namebuf read", procName);
            crc = CalcCRC(crc, name, record.namelen);
            record.filename = CleanName(name, record.namelen);
        } else {
            record.filename = kNoFilename;
            record.filename_len = 13;
        }

        ReadThreads(input, record, crc);
        if (record.rhblock.header_crc != crc) {
            std::printf("WARNING: Detected a bad record header CRC\n");
            std::printf("         Rec %d in file '%.60s'\n", i, ShownName(record.filename).c_str());
        }
    }

    archive->nextposn = input.tell();
    if (archive->nextposn < 0) Fatal("Bad final lseek()", procName);
    archive->file = std::move(file);
    const off_t end = ArchiveOffset(*archive, archive->nextposn);
    if (mh.master_version != 0 && static_cast<off_t>(mh.master_eof) != end) {
        std::printf("WARNING: master_eof (stored)=%ld, nextposn (actual)=%ld\n",
                    static_cast<long>(mh.master_eof), static_cast<long>(end));
        std::printf("         (master_eof will be fixed if archive is changed)\n");
    }
    return archive;
}

}  // namespace tarlo
