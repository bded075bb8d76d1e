// File selection: the host files named on the command line, with the
// attributes their new records will carry.
#pragma once

#include <string>
#include <vector>

#include "base/time_record.h"
#include "base/types.h"

namespace tarlo {

struct FileInfo {
    std::string host_path;    // where the file is read (and deleted by move)
    std::string stored_name;  // the name written into the record
    std::int64_t length = 0;
    fourbyt access = 0xE3;    // destroy, rename, backup, write and read enabled
    fourbyt file_type = 0;
    fourbyt aux_type = 0;
    twobyt storage_type = 0;
    Time created{};
    Time mod{};
    twobyt file_sys_id = 1;   // ProDOS/SOS
    onebyt sep = 0x1C;        // the ASCII FS character, so a '/' in a name stays part of it
    bool in_archive = false;  // set by update and freshen
};

// One entry per name whose status the host can give, in command-line order;
// other names are dropped silently. Names are taken literally. A file that is
// not a regular one (a FIFO, a device, a file of /proc) or whose name is too
// long for the reader is refused with a message and counted in refused.
std::vector<FileInfo> EvalArgs(int count, char** names, int& refused);

// The message for a file that is not added: "Tarlo: 'NAME' WHY; not added".
void RefuseFile(const std::string& name, const char* why);

}  // namespace tarlo
