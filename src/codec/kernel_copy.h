// Copies between files inside the kernel, for bytes that go out unchanged:
// they never pass through a buffer of the program's.
#pragma once

#include <cstddef>

namespace tarlo {

// Copies up to count bytes from the current position of source to that of
// destination; both positions advance. Returns how many reached the
// destination: fewer when the kernel cannot move bytes between these files
// or the source ended or failed, which the caller's own copy then meets and
// reports. write_failed is set when the destination refused bytes (errno
// tells why); the caller reports that.
std::size_t KernelCopy(int source, int destination, std::size_t count, bool& write_failed);

}  // namespace tarlo
