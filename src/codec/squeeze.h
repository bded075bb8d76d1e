// unpak_SQU: expands a stream packed by SQueeze (a Huffman code over a
// run-length stream with the escape byte 0x90). The program never squeezes.
#pragma once

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"

namespace tarlo {

// Expands the squeezed stream of length bytes at source's current position
// into destination, translating line ends as the context's transfrom asks
// unless options say not to. Whatever happens (an invalid tree, a stream
// cut short), source is left at its start plus length. The byte a run
// repeats carries over from stream to stream in the context. The result
// tells of an invalid tree or code (broken) and of a stream that ends
// without its end symbol (ended early), and holds the checksum of the bytes
// expanded, before translation.
UnpackResult unpak_SQU(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
                       const UnpackOptions& options = {});

}  // namespace tarlo
