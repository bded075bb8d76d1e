// EvalArgs: stat each name and fill in its FileInfo from the settings.
#include "ops/select.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/printable.h"
#include "base/settings.h"
#include "host/source_file.h"
#include "host/time.h"
#include "nufx/format.h"

namespace tarlo {

void RefuseFile(const std::string& name, const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' %s; not added\n", prgName, ShownName(name).c_str(), why);
}

std::vector<FileInfo> EvalArgs(int count, char** names, int& refused) {
    std::vector<FileInfo> list;
    for (int i = 0; i < count; ++i) {
        struct stat status;
        if (::stat(names[i], &status) != 0) continue;
        // A directory is left to fail when it is opened.
        if (!S_ISDIR(status.st_mode) && !IsStorableFile(names[i])) {
            RefuseFile(names[i], "is not a regular file");
            ++refused;
            continue;
        }
        // The reader takes names of at most MAXFILENAME bytes: a longer one
        // would make the whole archive unreadable.
        if (std::strlen(names[i]) > MAXFILENAME) {
            RefuseFile(names[i], "has a name longer than 1024 characters");
            ++refused;
            continue;
        }
        FileInfo info;
        info.host_path = names[i];
        info.stored_name = names[i];
        info.length = status.st_size;
        info.file_type = settings.defFileType;
        // A disk image's aux type is its number of 512-byte blocks.
        info.aux_type = settings.diskData ? static_cast<fourbyt>(status.st_size / 512) : settings.defAuxType;
        ExpandTime(&status.st_ctime, &info.created);
        ExpandTime(&status.st_mtime, &info.mod);
        list.push_back(std::move(info));
    }
    return list;
}

}  // namespace tarlo
