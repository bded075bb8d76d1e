// Fuzz target: any bytes opened as a disk image in both sector orders, and
// every fork of every entry read into nothing. The walk ends, and its
// promises hold: each entry's directory comes before it, no deeper than
// the limit; no fork is longer than a file may be; and a fork gives
// exactly the bytes its length says.
#include <cstdlib>

#include "base/byte_sink.h"
#include "base/memory_stream.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace {

// An odd buffer size, so that reads start and end inside blocks.
constexpr std::size_t kBuffer = 3000;
// Forks beyond this many bytes in all are read only in part: a small image
// may list many sparse files of 16 MiB.
constexpr std::uint64_t kWholeReads = 64 << 20;

void Check(bool promise) {
    if (!promise) std::abort();
}

void ReadEverything(const tarlo::Volume& volume) {
    Check(volume.entries.size() <= tarlo::kMaxVolumeEntries);
    std::uint64_t budget = kWholeReads;
    tarlo::onebyt buffer[kBuffer];
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        const tarlo::VolumeEntry& entry = volume.entries[i];
        Check(entry.parent == tarlo::kNoEntry || (entry.parent < i && volume.entries[entry.parent].is_directory));
        Check(entry.depth <= tarlo::kMaxDirectoryDepth);
        for (tarlo::Fork fork : {tarlo::Fork::kData, tarlo::Fork::kResource}) {
            tarlo::ForkReader reader(volume, i, fork);
            Check(reader.length() <= tarlo::kMaxForkBytes);
            const bool whole = reader.length() <= budget;
            std::uint64_t read = 0;
            while (const std::size_t got = reader.Read(buffer, kBuffer)) {
                read += got;
                if (!whole && read >= 65536) break;
            }
            if (whole) {
                Check(read == reader.length());
                budget -= read;
            }
            Check(reader.result().written == read);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (tarlo::SectorOrder order : {tarlo::SectorOrder::kProdos, tarlo::SectorOrder::kDos}) {
        tarlo::MemorySource source(data, size);
        ReadEverything(tarlo::OpenVolume(source, order));
    }
    return 0;
}
