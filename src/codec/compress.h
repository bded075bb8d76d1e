// u_compress and u_decompress: the adaptive LZW stream of UNIX compress, with
// 12-bit (method 4) and 16-bit (method 5) codes.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace tarlo {

// The status of a run that could not allocate its tables; nothing was written.
inline constexpr int kCompressNoMemory = 2;

// Writes a compress stream of length bytes of source (positioned at its first
// byte) into the archive at its current position, with codes up to maxbits
// (12 to 16) wide. Returns 0 when a usable stream was written, 2 when the
// tables could not be allocated (nothing written), or 9 when the stream came
// out longer than its input (the whole stream is written all the same). Sets
// packedSize to the stream's length except after a memory failure, and leaves
// the archive positioned just behind the stream. A read or write error prints
// its message and ends the run with status 4 or 5. name is the member's name
// for the messages.
int u_compress(int source, int archive, fourbyt length, int maxbits, const char* name);

// No limit on the bytes a stream expands to.
inline constexpr std::uint64_t kNoLengthLimit = ~std::uint64_t{0};

// Expands the compress stream of comp_thread_eof bytes at the archive's
// current position into output, never reading past those bytes and never
// writing more than thread_eof bytes: a stream that stands for more stops
// there with a warning that names the member. Returns 0 on success, -1 when
// the stream header is not acceptable (nothing written), or 2 when the
// tables could not be allocated. A read, write or bad-code error prints its
// message and ends the run with status 4, 5 or 7.
int u_decompress(int archive, int output, fourbyt comp_thread_eof, const char* name,
                 std::uint64_t thread_eof = kNoLengthLimit);

}  // namespace tarlo
