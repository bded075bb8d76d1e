// u_compress and u_decompress: the adaptive LZW stream of UNIX compress, with
// 12-bit (method 4) and 16-bit (method 5) codes.
#pragma once

#include <cstdint>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"

namespace tarlo {

// The status of a run that could not allocate its tables; nothing was written.
inline constexpr int kCompressNoMemory = 2;

// Writes a compress stream of length bytes of source (positioned at its first
// byte) into the archive at its current position, with codes up to maxbits
// (12 to 16) wide. Returns 0 when a usable stream was written, 2 when the
// tables could not be allocated (nothing written), or 9 when the stream came
// out longer than its input (the whole stream is written all the same). Sets
// packed_size to the stream's length except after a memory failure, and
// leaves the archive positioned just behind the stream. A read or write
// error is told to the context's reporter and throws Refusal with status 4
// or 5. name is the member's name for the notices. The tables are the
// context's.
int u_compress(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int maxbits,
               const char* name, fourbyt& packed_size);

// No limit on the bytes a stream expands to.
inline constexpr std::uint64_t kNoLengthLimit = ~std::uint64_t{0};

// Expands the compress stream of comp_thread_eof bytes at the archive's
// current position into output, never reading past those bytes and never
// writing more than thread_eof bytes: a stream that stands for more stops
// there with a warning that names the member. Returns 0 on success, -1 when
// the stream header is not acceptable (nothing written), 2 when the tables
// could not be allocated, or 7 after a code the stream could not hold (the
// bytes before it are written; its notice names the member). A read or
// write error is told and throws Refusal with status 4 or 5.
int u_decompress(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                 const char* name, std::uint64_t thread_eof = kNoLengthLimit);

// u_decompress, telling what became of the data: a stream header that is not
// one or missing memory (nothing expanded), a bad code, data past thread_eof,
// or codes that ran out before thread_eof bytes (when a length is given).
// The notices are left to the caller when options are quiet; status, when
// given, receives what u_decompress returns. With options.lf_line_ends the
// line ends go out through crlf (unless options.translate is false), as
// adding with the key lf translated the data before packing it; without it
// the bytes go out as decoded. The length, the limit and the CRC are the
// decoded bytes'.
UnpackResult u_expand(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                      const char* name, std::uint64_t thread_eof, const UnpackOptions& options,
                      int* status = nullptr);

}  // namespace tarlo
