// A temporary file of no name in TMPDIR (or /tmp), which goes when it is
// closed: data that must be changed whole before it is packed waits there.
#pragma once

#include "base/file_handle.h"

namespace tarlo {

// A file of no name for reading and writing, where the system allows one
// (O_TMPFILE), else one made and unlinked at once. Fatal for procedure when
// none can be made.
FileHandle UnnamedFile(const char* procedure);

}  // namespace tarlo
