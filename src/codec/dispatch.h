// The one place where a thread's method number becomes a codec call, and
// the block copy that every data mover shares.
#pragma once

#include <cstddef>

#include "base/types.h"
#include "nufx/format.h"

namespace tarlo {

// Bytes written by the last PackFile call: the thread's comp_thread_eof.
extern fourbyt packedSize;

// Copies length bytes from the current position of source to that of
// destination through buffer (PAKBUFSIZ bytes), with line-end translation
// when translate is nonzero; filter, when given, changes each block in place
// before it is written. Every failure is fatal.
void FCopy(int source, int destination, fourbyt length, onebyt* buffer, int translate,
           void (*filter)(onebyt* block, std::size_t count) = nullptr);

// Expands one thread from the archive's current position into output with
// the given method (0 copies the stored bytes). Returns 1 when the thread
// was expanded, 0 when it was not (an unknown method is skipped over).
// name is the member's name, for the codecs' messages.
int UnpackFile(int archive, int output, const THblock& thread, int method, onebyt* buffer,
               const char* name = "");

// Packs length bytes of source into the archive with the requested method
// and returns the method actually used; packedSize tells how many bytes
// were written. Stored data passes through the line-end translation, so its
// packedSize is the number of bytes written, which may differ from length.
int PackFile(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name = "");

}  // namespace tarlo
