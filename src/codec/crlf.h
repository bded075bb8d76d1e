// Line-end translation between CR (ProDOS), LF (UNIX) and this system's line
// end (CR LF, or LF with the key lf), applied as data is written. The
// conventions come from the settings transfrom (the data given) and transto
// (what to write).
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "base/types.h"

namespace tarlo {

// Starts a new transfer: forgets the last byte seen, so that a CR at the end
// of an earlier output cannot pair with an LF at the start of this one.
void CrlfStart();

// Writes length bytes to fd with line ends translated. Without translation
// (both settings -1) the block is written as it is and the write's result is
// returned; otherwise the result is length and a failed write is fatal.
// lf_line_ends makes this system's line end (-1) LF instead of CR LF; one
// transfer keeps one choice.
ssize_t crlf(int fd, const onebyt* buffer, std::size_t length, bool lf_line_ends = false);

// Ends a transfer: a CR held back at the end of the last block (its LF might
// have started the next block) is written now.
void CrlfFinish(int fd);

}  // namespace tarlo
