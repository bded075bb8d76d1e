// The archive a reading operation works on: a file by its name, or, named
// "-", whatever standard input brings, spooled first to a file of no name
// so that the reader may seek in it as in any archive.
#pragma once

namespace tarlo {

// The name that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

// Opens name for reading, or spools standard input when name is "-".
// Returns the descriptor, or -1 with errno set when the file cannot be
// opened; a failed spool is fatal.
int OpenArchiveInput(const char* name);

}  // namespace tarlo
