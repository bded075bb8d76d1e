// EvalArgs: stat each name and fill in its FileInfo from the settings.
#include "ops/select.h"

#include <sys/stat.h>

#include "base/settings.h"
#include "host/time.h"

namespace tarlo {

std::vector<FileInfo> EvalArgs(int count, char** names) {
    std::vector<FileInfo> list;
    for (int i = 0; i < count; ++i) {
        struct stat status;
        if (::stat(names[i], &status) != 0) continue;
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
