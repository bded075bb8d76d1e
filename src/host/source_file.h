// Host files named for adding: only a regular file on a real file system is
// stored. A FIFO would block the run, a device never ends, and the files of
// /proc and /sys report a size of 0 whatever they hold.
#pragma once

namespace tarlo {

// Opens path for reading without blocking (a FIFO without a writer returns
// at once). Returns the descriptor, or -1 with errno set.
int OpenSource(const char* path);

// Whether the open file fd is a regular file whose size tells its length.
bool IsStorableFile(int fd);

// The same for a path, following symbolic links as opening it would.
bool IsStorableFile(const char* path);

}  // namespace tarlo
