// Envelopes around a NuFX archive: a Binary II file whose first member is
// the archive (.bxy), a MacBinary header in front of it, or any other bytes
// in front of it (a self-extracting program, a service's header), where the
// archive is found by its master header. Offsets, master_eof and record walks
// of the archive count from its own start.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/byte_source.h"
#include "base/types.h"

namespace tarlo {

enum class EnvelopeKind { kNone, kBinaryII, kMacBinary, kOther };

struct Envelope {
    EnvelopeKind kind = EnvelopeKind::kNone;
    off_t start = 0;                   // where the archive begins in the file
    bool macbinary_crc = false;        // a MacBinary II header, whose CRC is kept valid
    off_t stated_length = 0;           // the Binary II member's or MacBinary data fork's length
};

// What the full listing calls the envelope: "a Binary II envelope", "a
// MacBinary envelope" or "another file".
const char* EnvelopeName(EnvelopeKind kind);

// Whether the 48 bytes at block are a master header: its signature, and its
// CRC over bytes 8 to 47.
bool IsMasterHeader(const onebyt* block);

// Whether the first size bytes of a file show an archive a reader may find
// in it: the master header's signature at its start, a Binary II header, or
// a master header whose CRC checks anywhere in them (behind a MacBinary
// header, a program or a service's header).
bool ShowsArchiveSignature(const onebyt* bytes, std::size_t size);

// Looks for the archive inside the source, which does not start
// with one; first holds its first 48 bytes. A Binary II file holds it as its
// first member: at 128 (a Binary II envelope when the member's file type is
// $E0, another file otherwise) or, in a member of type $E0, behind a
// self-extracting program within that member's data; no other member is
// looked at.
// A MacBinary header counts only when it is sound (its CRC, or the zeros of
// the first version) and its forks fit the file and hold the archive. Any
// other file, unless it is one of the foreign formats the reader names, is
// searched for the first master header in its first 64 KiB. Returns an
// envelope of kind kNone when there is no archive inside.
Envelope FindArchiveStart(ByteSource& source, const onebyt* first);

// Whether the envelope states a Binary II member longer than the file of
// file_size bytes holds: a writer cannot trust it.
bool LengthPastEnd(const Envelope& envelope, off_t file_size);

// What a writer knows of the old file around its archive.
struct OldEnvelope {
    std::string prefix;        // the bytes before the archive
    off_t archive_length = 0;  // the archive's true length, by its records
    off_t zeros_after = 0;     // zero bytes right after it, up to the end of its last 128-byte block
    off_t file_size = 0;
};

// What a writer needs to keep an envelope valid around a changed archive.
// The new file is the prefix, the new archive, the old file's tail_length
// bytes from tail_start, padding zero bytes, then the old file from
// suffix_start on. No byte that followed the old archive is left out but
// the envelope's own padding.
struct EnvelopeFrame {
    std::string prefix;       // the bytes before the archive, its fields mended
    off_t tail_start = 0;     // bytes after the archive that its member or fork also held
    off_t tail_length = 0;
    std::size_t padding = 0;  // zero bytes after the member or fork
    off_t suffix_start = 0;   // where the old file goes on after the envelope's padding
};

// The frame for an archive of new_length bytes in place of the old one.
// Only Binary II and MacBinary envelopes are mended and padded.
EnvelopeFrame FrameFor(const Envelope& envelope, const OldEnvelope& old, off_t new_length);

}  // namespace tarlo
