// Copies between files inside the kernel, for bytes that go out unchanged:
// they never pass through a buffer of the program's.
#pragma once

#include <cstddef>

#include "codec/codec_context.h"

namespace tarlo {

// Copies up to count bytes from the current position of source to that of
// destination; both positions advance. Returns how many reached the
// destination: fewer when the kernel cannot move bytes between these files
// or the source ended or failed, which the caller's own copy then meets and
// reports. write_failed is set when the destination refused bytes (errno
// tells why); the caller reports that. The pipe the bytes are spliced
// through is the context's, made on first use.
std::size_t KernelCopy(CodecContext& context, int source, int destination, std::size_t count, bool& write_failed);

}  // namespace tarlo
