// ReadForRebuild, CheckRecordCount and CopyRecordBytes.
#include "ops/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "base/pakbuf.h"
#include "base/printable.h"
#include "codec/dispatch.h"
#include "host/archive_lock.h"

namespace tarlo {

LockedArchive ReadForRebuild(const char* name, const char* procedure) {
    ArchiveLock lock = LockArchive(name, false);
    if (!lock.file.is_open()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::fprintf(stderr, "%s: can't find file '%s'\n", prgName, ShownName(name).c_str());
            Quit(-1);
        }
        Fatal("Unable to open archive", procedure);
    }
    return {NuRead(std::move(lock.file), name), lock.path};
}

void CheckRecordCount(const char* name, std::uint64_t total_records) {
    if (total_records <= kMaxRecords) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' would hold more than %u records; archive not modified\n", prgName,
                 ShownName(name).c_str(), static_cast<unsigned>(kMaxRecords));
    Quit(-1);
}

void CopyRecordBytes(int source, int destination, off_t size) {
    constexpr off_t kPiece = 0x40000000;  // a whole number of transfer buffers would do as well
    while (size > 0) {
        off_t piece = std::min(size, kPiece);
        FCopy(source, destination, static_cast<fourbyt>(piece), pakbuf, 0);
        size -= piece;
    }
}

}  // namespace tarlo
