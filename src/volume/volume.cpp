// Opening a volume: which file system the image holds, and the names of
// the model's kinds.
#include "volume/volume.h"

#include "volume/dos33_volume.h"
#include "volume/prodos_volume.h"

namespace tarlo {

const char* FileSystemName(FileSystem fs) {
    switch (fs) {
        case FileSystem::kProdos: return "prodos";
        case FileSystem::kDos33: return "dos33";
        case FileSystem::kUnknown: break;
    }
    return nullptr;
}

const char* StorageName(Storage storage) {
    switch (storage) {
        case Storage::kSeedling: return "seedling";
        case Storage::kSapling: return "sapling";
        case Storage::kTree: return "tree";
        case Storage::kExtended: return "extended";
        case Storage::kDos33: return "dos33";
        case Storage::kDirectory: return "directory";
    }
    return "";
}

void Volume::Note(std::size_t entry, std::string words) {
    if (entry == kNoEntry) {
        problems.push_back({std::string(), kNoEntry, std::move(words)});
        return;
    }
    entries[entry].damaged = true;
    problems.push_back({entries[entry].path, entry, std::move(words)});
}

Volume OpenVolume(const BlockDevice& image) {
    Volume volume(image);
    volume.blocks = image.blocks();
    volume.readable_blocks = image.blocks();
    // A ProDOS volume first: its volume directory is checked more closely
    // than a VTOC can be.
    if (ShowsProdosDirectory(image)) {
        ReadProdosVolume(volume);
    } else if (ShowsDos33Vtoc(image)) {
        ReadDos33Volume(volume);
    }
    return volume;
}

Volume OpenVolume(ByteSource& source, SectorOrder order) { return OpenVolume(BlockDevice(source, order)); }

}  // namespace tarlo
