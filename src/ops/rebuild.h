// Copying records from an old archive into a rebuilt one.
#pragma once

#include <sys/types.h>

namespace tarlo {

// Copies size bytes from source to destination, both at their current
// positions, without translation. Every failure is fatal.
void CopyRecordBytes(int source, int destination, off_t size);

}  // namespace tarlo
