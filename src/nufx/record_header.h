// The headers an archive writer puts down, fields in and bytes out, CRCs
// included: the master header, a record header and its thread headers.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "nufx/format.h"

namespace tarlo {

// A record header as written: the fixed part, four further bytes and
// namelen; its attrib_count.
inline constexpr std::size_t kRecordHeaderSize = 64;

// The master header of version 2 with its CRC over bytes 8 to 47.
std::array<onebyt, MHsize> MakeMasterHeader(fourbyt total_records, fourbyt master_eof, const Time& created,
                                             const Time& modified);

// A thread header's 16 bytes.
std::array<onebyt, THsize> MakeThreadHeader(const THblock& thread);

// The record header for fields, whose header_id, header_crc and
// attrib_count are filled in here. header_name is the name kept in the
// header (empty when a filename thread holds it); the header CRC covers
// bytes 6 to 63, that name and the thread headers that follow it.
std::array<onebyt, kRecordHeaderSize> MakeRecordHeader(const RHblock& fields, std::string_view header_name,
                                                       std::span<const onebyt> thread_headers);

}  // namespace tarlo
