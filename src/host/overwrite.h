// Making room for an extracted file: the overwrite question, and a create
// that never writes through whatever else appears at the path.
#pragma once

namespace tarlo {

// When something exists at path: asks first if interact is set ("file exists,
// overwite" after a verbose progress line, else "<path> exists, overwite"),
// then removes it. Returns false, leaving it alone, when the answer is no.
// A failed removal is fatal, reported for procedure.
bool MakeWayFor(const char* path, const char* procedure);

// Creates a new file at path for writing, mode 0644. O_EXCL and O_NOFOLLOW:
// a file or link that appeared at the path meanwhile is never written
// through. Returns the descriptor, or -1.
int CreateNewFile(const char* path);

}  // namespace tarlo
