// The checks of a thread's data around its decoder.
#include "codec/thread_expand.h"

#include <algorithm>
#include <string>

#include "base/crc.h"
#include "base/fatal.h"
#include "codec/dispatch.h"

namespace tarlo {
namespace {

// The CRC-16 from 0xFFFF of length stored bytes at offset; false when they
// cannot all be read (the decoder then meets the same end). Read at their
// offsets, they leave the archive's position alone.
bool StoredBytesCrc(CodecContext& context, ByteSource& archive, off_t offset, fourbyt length, twobyt& crc) {
    onebyt* const buffer = context.buffer();
    crc = 0xFFFF;
    while (length > 0) {
        const std::size_t piece = std::min<fourbyt>(length, PAKBUFSIZ);
        const ssize_t got = archive.ReadAt(buffer, piece, offset);
        if (got <= 0) return false;
        crc = CalcCRC(crc, buffer, static_cast<std::size_t>(got));
        offset += got;
        length -= static_cast<fourbyt>(got);
    }
    return true;
}

// Whether the thread is a data thread holding a disk image.
bool IsDiskImage(const THblock& thread) {
    return thread.thread_class == kClassData && thread.thread_kind == kKindDiskImage;
}

// Whether the thread is a disk image whose blocks come to more than a
// thread can hold; result then says so, with nothing expanded.
bool RefusedAsTooLarge(const RHblock& record, const THblock& thread, UnpackResult& result) {
    if (ExpandedLength(record, thread) <= kLongestThread) return false;
    result.Note(Damage::kTooLarge);
    result.expanded = false;
    return true;
}

// The zeros that follow a disk image whose data ran out before its length,
// up to kLongestPadding: none for other threads, for whole data, and for
// data that is damaged otherwise (it holds what could be read).
std::uint64_t CutImagePadding(const THblock& header, const UnpackResult& result) {
    if (!IsDiskImage(header)) return 0;
    if (result.damage != Damage::kEndedEarly && result.damage != Damage::kTooShort) return 0;
    const std::uint64_t length = std::min<std::uint64_t>(header.thread_eof, kLongestPadding);
    return length > result.written ? length - result.written : 0;
}

void WriteZeros(ByteSink& output, std::uint64_t count) {
    static constexpr onebyt kZeros[1 << 16] = {};
    while (count > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        if (output.Write(kZeros, piece) != static_cast<ssize_t>(piece)) Fatal("Dest write failed", "ExtractThread");
        count -= piece;
    }
}

}  // namespace

std::uint64_t ExpandedLength(const RHblock& record, const THblock& thread) {
    if (!IsDiskImage(thread)) return thread.thread_eof;
    const std::uint64_t block_size = record.storage_type > 3 ? record.storage_type : 512;
    return record.extra_type * block_size;
}

THblock ExpandedHeader(const RHblock& record, const THblock& thread) {
    THblock expanded = thread;
    expanded.thread_eof = static_cast<fourbyt>(std::min(ExpandedLength(record, thread), kLongestThread));
    return expanded;
}

UnpackResult StoredThreadLength(const RHblock& record, const THblock& thread) {
    UnpackResult result;
    if (RefusedAsTooLarge(record, thread, result)) return result;
    result.written = thread.comp_thread_eof;
    result.CheckLength(ExpandedLength(record, thread));
    return result;
}

bool Expandable(const RHblock& record, const THblock& thread) {
    if (record.version_number > 3 || thread.thread_class != kClassData) return false;
    return thread.thread_kind == kKindDataFork || thread.thread_kind == kKindDiskImage ||
           thread.thread_kind == kKindResourceFork;
}

bool StoredCrcChecked(const RHblock& record, const THblock& thread) {
    if (record.version_number < 2 || thread.thread_class != kClassData) return false;
    return !(record.version_number == 3 && thread.thread_format != kFormatStored);
}

bool DataCrcChecked(const RHblock& record, const THblock& thread) {
    return record.version_number == 3 && thread.thread_class == kClassData;
}

UnpackResult ExpandThread(CodecContext& context, ByteSource& archive, ByteSink& output, const RecordNode& record,
                          const ThreadNode& thread, const THblock& header, int method, const char* name,
                          UnpackOptions options, bool stored_crc_read) {
    const RHblock& rh = record.rhblock;
    // Copied as stored (suboption u), a compressed thread's data is not
    // there to check; its stored bytes are.
    const bool expanding = method == header.thread_format;
    UnpackResult refused;
    if (expanding && RefusedAsTooLarge(rh, thread.thblock, refused)) return refused;
    const bool stored_check = !stored_crc_read && StoredCrcChecked(rh, header);
    const bool data_check = expanding && DataCrcChecked(rh, header);
    // Copying stored bytes, the CRC of the copy is the CRC of the stored bytes.
    const bool stored_in_copy = stored_check && method == kFormatStored;
    options.want_crc = data_check || stored_in_copy;

    bool stored_matches = true;
    if (stored_check && !stored_in_copy) {
        twobyt crc = 0xFFFF;
        stored_matches = StoredBytesCrc(context, archive, thread.fileposn, header.comp_thread_eof, crc) &&
                         crc == header.thread_crc;
    }
    if (!archive.Seek(thread.fileposn)) Fatal("Seek failed", "ExtractThread");
    UnpackResult result = UnpackFile(context, archive, output, header, method, name, options);
    if (!result.expanded) return result;
    if (options.want_crc && result.crc != header.thread_crc) stored_matches = false;
    if (!stored_matches) result.Note(Damage::kCheckValue);
    if (expanding && options.pad_image) {
        result.padding = CutImagePadding(header, result);
        WriteZeros(output, result.padding);
    }
    return result;
}

std::string DamageWords(const UnpackResult& result, std::uint64_t expected, int method, bool checksum) {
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
        case Damage::kTooLarge:
            return "its blocks come to " + std::to_string(expected) + " bytes, past the " +
                   std::to_string(kLongestThread) + " a thread can hold";
    }
    if (result.expanded && expected > 0 && result.written < expected) what += " (" + counts + ")";
    return what;
}

std::string PaddingWords(const UnpackResult& result) {
    if (result.padding == 0) return "";
    return "padded with zeros to " + std::to_string(result.written + result.padding) + " bytes";
}

}  // namespace tarlo
