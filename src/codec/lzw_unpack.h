// unpak_SHK: expands a thread stored with ShrinkIt's Dynamic LZW, Type I
// (LZW/1) or Type II (LZW/2), chunk by chunk through the transfer buffer.
#pragma once

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"

namespace tarlo {

// Expands one thread read from archive (positioned at its data) to output,
// translating line ends through crlf unless options say not to. Reads at
// most comp_thread_eof bytes and writes at most thread_eof bytes. lzw2 is
// nonzero for LZW/2, whose check value is thread_crc; LZW/1 carries its
// own. A CRC mismatch and a bad run are told to the context's reporter
// unless options are quiet; the result tells what was found: a code or run
// the stream may not hold, compressed bytes that ran out, or a CRC that
// does not match. The decoder's tables are the context's.
UnpackResult unpak_SHK(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                       fourbyt thread_eof, int lzw2, twobyt thread_crc, const UnpackOptions& options = {});

}  // namespace tarlo
