// The three standard descriptors, open before the run opens anything.
#pragma once

namespace tarlo {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A
// closed one would be the number the next file opened takes: an archive
// being written would receive what is printed, and standard output what is
// told on standard error. False when one could not be opened.
bool OpenStandardDescriptors();

}  // namespace tarlo
