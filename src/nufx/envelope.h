// Envelopes around a NuFX archive: a Binary II file whose first member is
// the archive (.bxy), a MacBinary header in front of it, or any other bytes
// in front of it (a self-extracting program, a service's header), where the
// archive is found by its master header. Offsets, master_eof and record walks
// of the archive count from its own start.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/types.h"

namespace tarlo {

enum class EnvelopeKind { kNone, kBinaryII, kMacBinary, kOther };

struct Envelope {
    EnvelopeKind kind = EnvelopeKind::kNone;
    off_t start = 0;                   // where the archive begins in the file
    bool macbinary_crc = false;        // a MacBinary II header, whose CRC is kept valid
};

// What the full listing calls the envelope: "a Binary II envelope", "a
// MacBinary envelope" or "another file".
const char* EnvelopeName(EnvelopeKind kind);

// Whether the 48 bytes at block are a master header: its signature, and its
// CRC over bytes 8 to 47.
bool IsMasterHeader(const onebyt* block);

// Looks for the archive inside the file open at fd, which does not start
// with one; first holds its first 48 bytes. Binary II and MacBinary are
// recognised by their headers; any other file, unless it is one of the
// foreign formats the reader names (a Binary II file of other members
// excepted), is searched for the first master header in its first 64 KiB.
// Returns an envelope of kind kNone when there is no archive inside.
Envelope FindArchiveStart(int fd, const onebyt* first);

// What a writer needs to keep an envelope valid around a changed archive.
struct EnvelopeFrame {
    std::string prefix;       // the bytes before the archive, its fields mended
    std::size_t padding = 0;  // zero bytes after the archive
    off_t suffix_start = 0;   // the old file's bytes from here on follow the padding
};

// The frame for an archive of new_length bytes in place of the old one of
// old_length bytes, from the old file's bytes before the archive and the
// old file's size. Only Binary II and MacBinary envelopes are written.
EnvelopeFrame FrameFor(const Envelope& envelope, const std::string& old_prefix, off_t old_length,
                       off_t file_size, off_t new_length);

}  // namespace tarlo
