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

// A disk image may be stored shorter than its blocks, its thread_eof giving
// the length of the stream: the zeros that make up the blocks follow it.
// Returns their number, and sets data_length to the length the stream holds.
// Stored bytes that reach past thread_eof are as long as they are stored, up
// to the blocks.
fourbyt DiskPadding(const THblock& expanded, const THblock& stored, fourbyt& data_length) {
    if (expanded.thread_kind != kKindDiskImage || stored.thread_eof == 0 ||
        stored.thread_eof >= expanded.thread_eof) {
        return 0;
    }
    data_length = expanded.thread_format == kFormatStored
                      ? std::max(stored.thread_eof, std::min(expanded.comp_thread_eof, expanded.thread_eof))
                      : stored.thread_eof;
    return expanded.thread_eof - data_length;
}

void WriteZeros(ByteSink& output, fourbyt count) {
    static constexpr onebyt kZeros[4096] = {};
    while (count > 0) {
        const std::size_t piece = std::min<fourbyt>(count, sizeof kZeros);
        if (output.Write(kZeros, piece) != static_cast<ssize_t>(piece)) Fatal("Dest write failed", "ExtractThread");
        count -= static_cast<fourbyt>(piece);
    }
}

}  // namespace

fourbyt ExpandedLength(const RHblock& record, const THblock& thread) {
    if (thread.thread_kind != kKindDiskImage) return thread.thread_eof;
    const fourbyt block_size = record.storage_type > 3 ? record.storage_type : 512;
    return record.extra_type * block_size;
}

UnpackResult StoredThreadLength(const RHblock& record, const THblock& thread) {
    THblock expanded = thread;
    expanded.thread_eof = ExpandedLength(record, thread);
    fourbyt data_length = expanded.thread_eof;
    const fourbyt padding = DiskPadding(expanded, thread, data_length);
    UnpackResult result;
    result.written = thread.comp_thread_eof;
    result.CheckLength(data_length);
    if (padding > 0 && result.written == data_length) result.written += padding;
    return result;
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
    THblock wanted = header;
    const fourbyt padding = expanding ? DiskPadding(header, thread.thblock, wanted.thread_eof) : 0;
    UnpackResult result = UnpackFile(context, archive, output, wanted, method, name, options);
    if (!result.expanded) return result;
    if (options.want_crc && result.crc != header.thread_crc) stored_matches = false;
    if (!stored_matches) result.Note(Damage::kCheckValue);
    // A stream that gave all its bytes is padded even when damaged: the
    // image then holds what could be read at the places it belongs.
    if (padding > 0 && result.written == wanted.thread_eof) {
        WriteZeros(output, padding);
        result.written += padding;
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
    }
    if (result.expanded && expected > 0 && result.written < expected) what += " (" + counts + ")";
    return what;
}

}  // namespace tarlo
