// Opening an archive for writing. Writers are serialised: each holds an
// exclusive lock (flock) on the archive from before it reads it until its
// last write or rename, and checks after locking that the path still names
// the file it locked (a rebuild by another writer renames a new file over it).
#pragma once

#include <memory>
#include <string>

#include "base/file_handle.h"
#include "base/reporter.h"
#include "host/cleanup.h"

namespace tarlo {

struct ArchiveLock {
    FileHandle file;       // open for reading and writing, locked
    std::string path;      // the archive file itself: a symbolic link is resolved to the file it names
    bool created = false;  // made, empty, by this run
    // A new archive is removed if a signal ends the run, from the moment its name appears.
    std::unique_ptr<RemoveOnSignal> remove_on_signal;
};

// Opens and locks the archive at name, waiting for any other writer. With
// create, a missing archive is made empty (mode 0644 less the umask), and it
// is already locked when its name appears. When the archive cannot be opened
// or made, the returned file is not open and errno tells why. reporter hears
// of a temporary name that cannot be looked up.
ArchiveLock LockArchive(const char* name, bool create, Reporter& reporter);

}  // namespace tarlo
