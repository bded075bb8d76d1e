// The host files one record is read from: the data file, a NAME#typer fork
// file and a ._NAME sidecar, opened once the archive is locked, with their
// sizes and attributes taken from the open descriptors, and checked again
// once the record is written, so that a file that changed meanwhile is
// refused rather than stored at a length it no longer has.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/file_handle.h"
#include "ops/select.h"

namespace tarlo {

class RecordSources {
public:
    // Opens info's files and takes from them what the record stores: the
    // length, the dates, the sidecar's attributes and where the resource
    // fork lies. False when a file is refused (with a message); a directory
    // is fatal. A file that is the archive being written (a member named
    // archive) keeps the length it was selected with: only the bytes it had
    // then are read, and it is never found changed.
    bool Open(FileInfo& info, const struct stat& archive);

    int data() const { return data_; }
    int fork() const { return fork_; }

    // Whether every file is as it was when opened (size, modification and
    // status-change times); the first that is not is refused.
    bool Unchanged() const;

    // Closes every file; false when a close failed.
    bool Close();

    // The files move may delete: each that went into the record whole.
    std::vector<StoredSource> Stored() const;

private:
    struct Source {
        std::string path;
        FileHandle file;
        struct stat opened {};
        bool deletable = true;  // false for a sidecar whose fork was not stored
        bool is_archive = false;
    };

    // Opens path as a regular file and keeps it; null when refused.
    Source* Add(const std::string& path, const struct stat& archive);

    std::vector<Source> sources_;
    FileHandle empty_;  // the data of a record without a data file
    int data_ = -1;
    int fork_ = -1;
};

// Whether now, the status of stored's path, is that of the file stored: the
// same file, of the same size and modification time.
bool StillAsStored(const StoredSource& stored, const struct stat& now);

// The message for a file that changed while it was read, with the line the
// progress words were on ended first.
void RefuseChangedFile(const std::string& path);

}  // namespace tarlo
