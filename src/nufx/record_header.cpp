// MakeMasterHeader, MakeThreadHeader and MakeRecordHeader.
#include "nufx/record_header.h"

#include <cstring>

#include "base/byteorder.h"
#include "base/crc.h"

namespace tarlo {
namespace {

void PutTime(onebyt* at, const Time& time) { std::memcpy(at, &time, sizeof time); }

}  // namespace

// The block starts zeroed, so reserved1 (30 to 37) and reserved2 (42 to 47) stay zero.
std::array<onebyt, MHsize> MakeMasterHeader(fourbyt total_records, fourbyt master_eof, const Time& created,
                                             const Time& modified) {
    std::array<onebyt, MHsize> block{};
    std::memcpy(block.data(), kMasterId, sizeof kMasterId);
    PutLE32(block.data() + 8, total_records);
    PutTime(block.data() + 12, created);
    PutTime(block.data() + 20, modified);
    PutLE16(block.data() + 28, 2);
    PutLE32(block.data() + 38, master_eof);
    // The CRC goes last because it covers bytes 8 to 47, the same range NuRead checks with
    // CalcCRC(0, raw + 8, MHsize − 8).
    PutLE16(block.data() + 6, CalcCRC(0, block.data() + 8, MHsize - 8));
    return block;
}

// The offsets mirror DecodeThread, so a header written here reads back as the same THblock.
std::array<onebyt, THsize> MakeThreadHeader(const THblock& thread) {
    std::array<onebyt, THsize> block{};
    PutLE16(block.data() + 0, thread.thread_class);
    PutLE16(block.data() + 2, thread.thread_format);
    PutLE16(block.data() + 4, thread.thread_kind);
    PutLE16(block.data() + 6, thread.thread_crc);
    PutLE32(block.data() + 8, thread.thread_eof);
    PutLE32(block.data() + 12, thread.comp_thread_eof);
    return block;
}

// The block starts zeroed, so header_crc stays 0 until the end and bytes 58 to 61 are the four
// further attribute bytes. attrib_count is always 64, so ReadRecord reads 64 − 60 = 4 further
// bytes, then takes namelen from 62 to 63.
std::array<onebyt, kRecordHeaderSize> MakeRecordHeader(const RHblock& fields, std::string_view header_name,
                                                       std::span<const onebyt> thread_headers) {
    std::array<onebyt, kRecordHeaderSize> block{};
    onebyt* const header = block.data();
    std::memcpy(header, kHeaderId, sizeof kHeaderId);
    PutLE16(header + 6, kRecordHeaderSize);
    PutLE16(header + 8, fields.version_number);
    PutLE16(header + 10, fields.total_threads);
    PutLE16(header + 12, fields.total_threads_hi);
    PutLE16(header + 14, fields.file_sys_id);
    header[16] = fields.sep;
    header[17] = fields.sep_hi;
    PutLE32(header + 18, fields.access);
    PutLE32(header + 22, fields.file_type);
    PutLE32(header + 26, fields.extra_type);
    PutLE16(header + 30, fields.storage_type);
    PutTime(header + 32, fields.created);
    PutTime(header + 40, fields.mod);
    PutTime(header + 48, fields.archived);
    PutLE16(header + 56, fields.option_size);
    PutLE16(header + 62, static_cast<twobyt>(header_name.size()));

    // This runs in the same order ReadRecord folds the CRC: bytes 6 to 63 hold the fixed part, the
    // further bytes and namelen in one run, then come the name and the thread headers. Any field
    // written after this line would be left out of the CRC.
    twobyt crc = CalcCRC(0, header + 6, kRecordHeaderSize - 6);
    crc = CalcCRC(crc, reinterpret_cast<const onebyt*>(header_name.data()), header_name.size());
    crc = CalcCRC(crc, thread_headers.data(), thread_headers.size());
    PutLE16(header + 4, crc);
    return block;
}

}  // namespace tarlo
