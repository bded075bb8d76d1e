// File selection: the host files named on the command line, with the
// attributes their new records will carry.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/time_record.h"
#include "base/types.h"
#include "host/appledouble.h"

namespace tarlo {

// Where a resource fork's bytes are: a file of its own (NAME#typer) or a
// stretch of an AppleDouble sidecar.
struct ForkSource {
    std::string path;
    off_t offset = 0;
    std::int64_t length = 0;
};

// A host file as it was when its bytes went into a record: move deletes it
// only while its name still leads to this file, unchanged.
struct StoredSource {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
};

struct FileInfo {
    std::string host_path;    // where the file is read (and deleted by move)
    std::string stored_name;  // the name written into the record
    std::string wanted_name;  // the stored name a clash took from it, shown as "(as NAME)"; else empty
    std::int64_t length = 0;
    fourbyt access = 0xE3;    // destroy, rename, backup, write and read enabled
    fourbyt file_type = 0;
    fourbyt aux_type = 0;
    twobyt storage_type = 0;
    Time created{};
    Time mod{};
    Time host_mod{};          // the host file's own modification time, whatever a sidecar says
    twobyt file_sys_id = 1;   // ProDOS/SOS
    onebyt sep = 0x1C;        // the ASCII FS character, so a '/' in a name stays part of it
    bool in_archive = false;  // set by update and freshen
    bool typed = false;       // the types came from the host (suffix or sidecar), not the defaults
    bool blocks_from_length = false;  // a disk image's aux type counts its 512-byte blocks
    bool newest_date = false;  // the record takes the later of mod and host_mod (a replacing file)
    bool has_data = true;     // false for a resource fork whose data fork file is missing
    bool has_fork = false;
    ForkSource fork;
    std::string fork_file;    // the NAME#typer file the fork comes from; else empty
    std::string sidecar;      // the ._NAME sidecar read for the file; else empty
    std::vector<StoredSource> stored_from;  // filled by AddFile once the record is written whole
    std::string unstored;     // set by AddFile when the record lacks part of the file, which move then keeps
};

// The attributes the host's status of the file read gives its record: the
// dates (the status-change time as the creation date), and with with_length
// the length and, for a disk image, its block count.
void TakeFileStatus(FileInfo& info, const struct stat& status, bool with_length);

// What a sidecar gives the record: access, types, dates and resource fork.
void TakeSidecar(FileInfo& info, const SidecarContents& contents);

// One entry per name, in command-line order. Names are taken literally, from
// the directory of -C when one is set (the stored name is the name as
// given). A name that does not exist, cannot be looked up or read, is not a
// regular file (a FIFO, a device, a file of /proc) or is too long for the
// reader is refused with a message and counted in refused.
// With the extension keys: "prodos" descends into directories (unless
// doSubdir is off), skips symbolic links found there and stores ProDOS
// names; "types" reads '#' type suffixes and pairs NAME#typer resource
// forks with their files; "appledouble" reads ._NAME sidecars. A directory
// walk passes over the archive itself (archive_name), with a note.
std::vector<FileInfo> EvalArgs(int count, char** names, int& refused, const char* archive_name);

// The message for a file that is not added: "Tarlo: 'NAME' WHY; not added".
void RefuseFile(const std::string& name, const char* why);

}  // namespace tarlo
