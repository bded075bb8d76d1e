// The checks of a thread's data and the report of a damaged one.
#include "ops/thread_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/printable.h"
#include "codec/dispatch.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

// The CRC-16 from 0xFFFF of length stored bytes at offset; false when they
// cannot all be read (the decoder then meets the same end).
bool StoredBytesCrc(int archive, off_t offset, fourbyt length, twobyt& crc) {
    onebyt* const buffer = RunCodecs().buffer();
    crc = 0xFFFF;
    while (length > 0) {
        const std::size_t piece = std::min<fourbyt>(length, PAKBUFSIZ);
        const ssize_t got = ::pread(archive, buffer, piece, offset);
        if (got <= 0) return false;
        crc = CalcCRC(crc, buffer, static_cast<std::size_t>(got));
        offset += got;
        length -= static_cast<fourbyt>(got);
    }
    return true;
}

std::string What(const UnpackResult& result, std::uint64_t expected, int method, bool checksum) {
    const std::string counts = std::to_string(result.written) + " of its " + std::to_string(expected) + " bytes";
    std::string what;
    switch (result.damage) {
        case Damage::kNone: return "";
        case Damage::kBrokenStream: what = "its compressed data is broken"; break;
        case Damage::kEndedEarly: what = "its compressed data ends early"; break;
        case Damage::kTooShort:
            return "it expands to " + std::to_string(result.written) + " bytes, not " + std::to_string(expected);
        case Damage::kTooLong: return "it expands to more than its " + std::to_string(expected) + " bytes";
        case Damage::kCheckValue: what = checksum ? "its checksum does not match" : "its CRC does not match"; break;
        case Damage::kUnknownMethod: return "its compression method " + std::to_string(method) + " is unknown";
        case Damage::kNoMemory: return "there is not enough memory to expand it";
    }
    if (result.expanded && expected > 0 && result.written < expected) what += " (" + counts + ")";
    return what;
}

}  // namespace

fourbyt ExpandedLength(const RHblock& record, const THblock& thread) {
    if (thread.thread_kind != kKindDiskImage) return thread.thread_eof;
    const fourbyt block_size = record.storage_type > 3 ? record.storage_type : 512;
    return record.extra_type * block_size;
}

bool StoredCrcChecked(const RHblock& record, const THblock& thread) {
    if (record.version_number < 2 || thread.thread_class != kClassData) return false;
    return !(record.version_number == 3 && thread.thread_format != kFormatStored);
}

bool DataCrcChecked(const RHblock& record, const THblock& thread) {
    return record.version_number == 3 && thread.thread_class == kClassData;
}

UnpackResult ExpandThread(int archive, const RecordNode& record, const ThreadNode& thread, const THblock& header,
                          int method, int output, const char* name, UnpackOptions options, bool stored_crc_read) {
    const RHblock& rh = record.rhblock;
    // Copied as stored (suboption u), a compressed thread's data is not
    // there to check; its stored bytes are.
    const bool expanding = method == header.thread_format;
    const bool stored_check = !stored_crc_read && StoredCrcChecked(rh, header);
    const bool data_check = expanding && DataCrcChecked(rh, header);
    // Copying stored bytes, the CRC of the copy is the CRC of the stored bytes.
    const bool stored_in_copy = stored_check && method == kFormatStored;
    options.want_crc = data_check || stored_in_copy;

    bool stored_matches = true;
    if (stored_check && !stored_in_copy) {
        twobyt crc = 0xFFFF;
        stored_matches = StoredBytesCrc(archive, thread.fileposn, header.comp_thread_eof, crc) &&
                         crc == header.thread_crc;
    }
    if (::lseek(archive, thread.fileposn, SEEK_SET) < 0) Fatal("Seek failed", "ExtractThread");
    FdSource source(archive);
    FdSink sink(output);
    UnpackResult result = UnpackFile(RunCodecs(), source, sink, header, method, name, options);
    if (!result.expanded) return result;
    if (options.want_crc && result.crc != header.thread_crc) stored_matches = false;
    if (!stored_matches) result.Note(Damage::kCheckValue);
    return result;
}

UnpackResult TestThread(int archive, int nowhere, const RecordNode& record, const ThreadNode& thread,
                        bool stored_crc_read) {
    SettingGuard<twobyt> keep_verbose(settings.verbose);
    settings.verbose = 0;
    THblock header = thread.thblock;
    header.thread_eof = ExpandedLength(record.rhblock, header);
    const std::string shown = ShownName(record.filename);
    return ExpandThread(archive, record, thread, header, header.thread_format, nowhere, shown.c_str(),
                        UnpackOptions{.translate = false, .quiet = true}, stored_crc_read);
}

const char* ForkName(twobyt thread_kind) {
    switch (thread_kind) {
        case kKindDiskImage: return "disk image";
        case kKindResourceFork: return "resource fork";
        default: return "data fork";
    }
}

void ReportDamagedThread(const std::string& shown_name, const char* fork, const UnpackResult& result,
                         std::uint64_t expected, int method, bool checksum, DamageOutcome outcome) {
    if (result.intact()) return;
    const bool expandable = result.damage != Damage::kUnknownMethod && result.damage != Damage::kNoMemory;
    const char* end = "";
    switch (outcome) {
        case DamageOutcome::kTested: break;
        case DamageOutcome::kWritten: end = "; the file written holds what could be read"; break;
        case DamageOutcome::kNotWritten: end = "; not extracted"; break;
        case DamageOutcome::kPrinted: end = "; the data printed holds what could be read"; break;
        case DamageOutcome::kNotPrinted: end = "; not printed"; break;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (%s) %s: %s%s\n", prgName, shown_name.c_str(), fork,
                 expandable ? "is damaged" : "cannot be expanded",
                 What(result, expected, method, checksum).c_str(), end);
}

}  // namespace tarlo
