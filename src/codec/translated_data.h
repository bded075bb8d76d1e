// Data translated whole before it is packed: the line ends of every method's
// data are changed first, so that thread_eof is the translated length.
#pragma once

#include "base/byte_source.h"
#include "base/file_handle.h"
#include "base/types.h"
#include "codec/codec_context.h"

namespace tarlo {

struct TranslatedData {
    FileHandle file;        // an unnamed temporary file, positioned at its start
    fourbyt length = 0;     // the bytes it holds
    twobyt crc = 0xFFFF;    // their CRC-16 from 0xFFFF
};

// Copies length bytes from source's current position through crlf, with LF
// as this system's line end, into a file of no name in TMPDIR (or /tmp),
// which goes when it is closed: the data never has to fit in memory. A
// translated length past 32 bits, or a file that cannot be made, is fatal.
TranslatedData TranslateData(CodecContext& context, ByteSource& source, fourbyt length);

}  // namespace tarlo
