// Expanding one thread with every check that tells whether it came out
// whole: the decoder's own, the length, and thread_crc where the record has
// one. Extraction, the integrity test and the C API all judge a thread by
// these.
#pragma once

#include <cstdint>
#include <string>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"
#include "nufx/format.h"
#include "nufx/reader.h"

namespace tarlo {

// The length a data thread expands to: a disk image's blocks (extra_type of
// them, of storage_type bytes when that is above 3 and 512 otherwise), else
// its thread_eof.
fourbyt ExpandedLength(const RHblock& record, const THblock& thread);

// The length check of a stored thread whose bytes were read without being
// copied: its comp_thread_eof bytes against the length it expands to.
UnpackResult StoredThreadLength(const RHblock& record, const THblock& thread);

// Whether thread_crc covers the thread's bytes as stored: in data threads of
// records of version 2 and up, but of version 3 only in stored threads.
bool StoredCrcChecked(const RHblock& record, const THblock& thread);

// Whether thread_crc is the CRC of the thread's expanded data, as version 3
// computes it before compression.
bool DataCrcChecked(const RHblock& record, const THblock& thread);

// Expands the thread (with header, its thread_eof the expanded length) from
// the archive into output by method, and checks it: the decoder's own
// checks, the length, and thread_crc where the record has one (unless
// stored_crc_read says the caller has checked the stored bytes itself). A
// disk image whose stream ends whole at a thread_eof below its blocks is
// followed by zeros up to header's thread_eof. The archive is left where the
// decoder left it.
UnpackResult ExpandThread(CodecContext& context, ByteSource& archive, ByteSink& output, const RecordNode& record,
                          const ThreadNode& thread, const THblock& header, int method, const char* name,
                          UnpackOptions options, bool stored_crc_read);

// What is wrong with a thread that did not come out whole, in words:
// "its CRC does not match (12 of its 100 bytes)". expected is the length it
// should have expanded to (0 when unknown); checksum names the check value a
// checksum. Empty for an intact thread.
std::string DamageWords(const UnpackResult& result, std::uint64_t expected, int method, bool checksum);

}  // namespace tarlo
