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

// The most a thread can expand to: thread_eof is a 32-bit field.
inline constexpr std::uint64_t kLongestThread = 0xFFFFFFFF;

// A disk image cut short is padded with zeros up to its length, but not
// past this: 32 MiB, the largest ProDOS volume.
inline constexpr std::uint64_t kLongestPadding = 32u << 20;

// The length a data thread expands to: a disk image's blocks (extra_type of
// them, of storage_type bytes when that is above 3 and 512 otherwise),
// whatever its thread_eof, counted in 64 bits; else its thread_eof.
std::uint64_t ExpandedLength(const RHblock& record, const THblock& thread);

// The thread's header with thread_eof the length it expands to, held at
// kLongestThread for a disk image whose blocks come to more (ExpandThread
// and StoredThreadLength refuse it).
THblock ExpandedHeader(const RHblock& record, const THblock& thread);

// Whether extraction expands the thread, and so the integrity test with it:
// the forks and disk images of the record versions it knows.
bool Expandable(const RHblock& record, const THblock& thread);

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
// stored_crc_read says the caller has checked the stored bytes itself).
// Expanded by its own method, a disk image whose blocks come to more than
// kLongestThread is refused as damaged, and nothing is expanded; one whose
// data runs out before its length is followed by zeros up to it, but not
// past kLongestPadding, so that the image keeps its size (with
// options.pad_image; the integrity test writes none). The archive is left
// where the decoder left it.
UnpackResult ExpandThread(CodecContext& context, ByteSource& archive, ByteSink& output, const RecordNode& record,
                          const ThreadNode& thread, const THblock& header, int method, const char* name,
                          UnpackOptions options, bool stored_crc_read);

// What followed the data of a cut disk image, in words: "padded with zeros
// to 1024 bytes"; empty when nothing did.
std::string PaddingWords(const UnpackResult& result);

// What is wrong with a thread that did not come out whole, in words:
// "its CRC does not match (12 of its 100 bytes)". expected is the length it
// should have expanded to (0 when unknown); checksum names the check value a
// checksum. Empty for an intact thread.
std::string DamageWords(const UnpackResult& result, std::uint64_t expected, int method, bool checksum);

}  // namespace tarlo
