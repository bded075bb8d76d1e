// The one place where a thread's method number becomes a codec call, and
// the block copy that every data mover shares.
#pragma once

#include <cstddef>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"
#include "nufx/format.h"

namespace tarlo {

// How FCopy moves its bytes.
struct CopyOptions {
    bool translate = false;     // line ends through crlf
    bool lf_line_ends = false;  // this system's line end is LF (see crlf)
    // Changes each block in place before it is written, when given.
    void (*filter)(onebyt* block, std::size_t count) = nullptr;
    twobyt* crc = nullptr;      // continued over the bytes as they were read, when given
};

// Copies length bytes from the current position of source to that of
// destination through the context's transfer buffer; when both are
// descriptors and the bytes go out unchanged, the kernel copies them. Every
// failure is fatal.
void FCopy(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
           const CopyOptions& options);

// FCopy with line-end translation when translate is nonzero; filter, when
// given, changes each block in place before it is written.
void FCopy(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length, int translate,
           void (*filter)(onebyt* block, std::size_t count) = nullptr);

// Expands one thread from the archive's current position into output with
// the given method (0 copies the stored bytes). name is the member's name,
// for the codecs' notices. The result tells what became of the data: when
// the method is the thread's own, data that comes out at another length than
// thread_eof is damaged too. An unknown method is skipped over, and nothing
// is expanded (its notice is left to the caller when options are quiet).
UnpackResult UnpackFile(CodecContext& context, ByteSource& archive, ByteSink& output, const THblock& thread,
                        int method, const char* name = "", const UnpackOptions& options = {});

// How PackFile treats the data.
struct PackOptions {
    // This system's line end is LF; a translation then applies to the data
    // of every method, not only to stored data.
    bool lf_line_ends = false;
};

// What PackFile packed.
struct PackedData {
    int method = 0;            // the method actually used
    fourbyt packed_size = 0;   // the bytes written: the thread's comp_thread_eof
    // The length of the data packed: the source's length, or the length the
    // translation gave it (for stored data, packed_size).
    fourbyt thread_eof = 0;
    // True when the data was translated before it was packed; crc is then
    // the CRC-16 from 0xFFFF of the translated bytes.
    bool translated = false;
    twobyt crc = 0xFFFF;
};

// Packs length bytes of source into the archive with the requested method
// and returns the method actually used and the bytes written. Stored data
// passes through the line-end translation, so its packed_size is the number
// of bytes written, which may differ from length. With options.lf_line_ends
// and a translation asked for, the data of every method is translated
// first, into an unnamed temporary file, and the result tells its length
// and CRC.
PackedData PackFile(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int method,
                    const char* name = "", const PackOptions& options = {});

}  // namespace tarlo
