// Host files named for adding: only a regular file on a real file system is
// stored. A FIFO would block the run, a device never ends, and the files of
// /proc and /sys report a size of 0 whatever they hold.
#pragma once

namespace tarlo {

// Opens path for reading without blocking (a FIFO without a writer returns
// at once). Returns the descriptor, or -1 with errno set.
int OpenSource(const char* path);

// An empty regular file of no name, read where a record stores no bytes of
// a file (the data fork of a record made for a resource fork alone), so
// that every method packs it as it packs any empty file. Returns the
// descriptor, or -1 with errno set.
int OpenEmptySource();

// Whether the open file fd is a regular file whose size tells its length.
bool IsStorableFile(int fd);

// The same for a path, following symbolic links as opening it would.
bool IsStorableFile(const char* path);

}  // namespace tarlo
