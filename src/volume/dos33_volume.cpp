// Reading a DOS 3.3 volume: its catalog into entries with their ProDOS
// types, and its files' sectors through their track/sector lists.
#include "volume/dos33_volume.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "host/sector_order.h"

namespace tarlo {
namespace {

using Sector = std::array<onebyt, kSectorSize>;

constexpr unsigned kVtocTrack = 17;
constexpr std::size_t kSectors = kFloppyTracks * kSectorsPerTrack;  // 560

// The VTOC.
constexpr std::size_t kCatalogTrack = 1;
constexpr std::size_t kVolumeNumber = 6;
constexpr std::size_t kBitmap = 0x38;  // 4 bytes a track; the first two mark its free sectors
// A catalog sector: its 7 entries of 35 bytes.
constexpr std::size_t kCatalogEntries = 0x0B;
constexpr std::size_t kCatalogEntryLength = 35;
constexpr std::size_t kEntriesPerCatalogSector = 7;
// Within a catalog entry.
constexpr std::size_t kListTrack = 0;
constexpr std::size_t kListSector = 1;
constexpr std::size_t kTypeAndFlags = 2;
constexpr std::size_t kName = 3;
constexpr std::size_t kNameLength = 30;
constexpr std::size_t kSectorCount = 33;
constexpr onebyt kNeverUsed = 0x00;
constexpr onebyt kDeleted = 0xFF;
constexpr onebyt kLocked = 0x80;
// A track/sector list: the next list, then pairs from 0x0C.
constexpr std::size_t kNextTrack = 1;
constexpr std::size_t kPairs = 0x0C;
constexpr std::size_t kPairsPerList = 122;

// ProDOS access for an unlocked file and a locked one.
constexpr onebyt kUnlockedAccess = 0xC3;
constexpr onebyt kLockedAccess = 0x01;

// Each DOS type byte: its letter, its ProDOS type, and the length header
// before its data.
struct DosType {
    onebyt type_byte;
    char letter;
    onebyt file_type;
    twobyt aux_type;
    std::size_t header;
};
constexpr DosType kTypes[] = {
    {0x00, 'T', 0x04, 0, 0},      {0x01, 'I', 0xFA, 0, 2},       {0x02, 'A', 0xFC, 0x0801, 2},
    {0x04, 'B', 0x06, 0, 4},      {0x08, 'S', 0xF2, 0, 0},       {0x10, 'R', 0xFE, 0, 0},
    {0x20, 'A', 0x06, 0, 0},      {0x40, 'B', 0x06, 0, 0},
};
constexpr DosType kUnknownType = {0, '?', 0x00, 0, 0};
constexpr onebyt kTextType = 0x00;
constexpr onebyt kBinaryType = 0x04;

std::string Number(std::uint64_t n) { return std::to_string(n); }

std::string Place(unsigned track, unsigned sector) {
    return "track " + Number(track) + ", sector " + Number(sector);
}

// The number of whole tracks that can be read.
unsigned ReadableTracks(const Volume& volume) {
    return static_cast<unsigned>(volume.readable_blocks / (kSectorsPerTrack * kSectorSize / kBlockSize));
}

// Why a track and sector cannot be read ("outside the volume of ..."), or
// nothing when they can.
std::string WhyOutside(const Volume& volume, unsigned track, unsigned sector) {
    if (track >= kFloppyTracks || sector >= kSectorsPerTrack) return "outside the volume of 35 tracks of 16 sectors";
    if (track >= ReadableTracks(volume)) {
        return "past the end of the image, " + Number(ReadableTracks(volume)) + " tracks long";
    }
    return {};
}

class Dos33Map final : public UnitMap {
public:
    Dos33Map(const Volume& volume, const Dos33File& file) : volume_(volume), file_(file) {}

    UnitPlace Locate(fourbyt n, ForkResult& result) override {
        const std::size_t list = n / kPairsPerList;
        if (list >= file_.lists.size()) return {};
        if (list != loaded_) {
            const twobyt at = file_.lists[list];
            loaded_ = list;
            if (!volume_.device.ReadSector(at / kSectorsPerTrack, at % kSectorsPerTrack, list_.data())) {
                result.Note(Place(at / kSectorsPerTrack, at % kSectorsPerTrack) + " cannot be read");
                list_.fill(0);
            }
        }
        const unsigned track = list_[kPairs + 2 * (n % kPairsPerList)];
        const unsigned sector = list_[kPairs + 2 * (n % kPairsPerList) + 1];
        if (track == 0 && sector == 0) return {};
        const std::string outside = WhyOutside(volume_, track, sector);
        if (!outside.empty()) {
            result.Note(Place(track, sector) + " is " + outside);
            return {UnitPlace::Kind::kFault, 0};
        }
        return {UnitPlace::Kind::kData, static_cast<fourbyt>(track * kSectorsPerTrack + sector)};
    }

    bool Read(fourbyt first, std::size_t count, onebyt* into) override {
        for (std::size_t i = 0; i < count; ++i) {
            const fourbyt at = first + static_cast<fourbyt>(i);
            if (!volume_.device.ReadSector(at / kSectorsPerTrack, at % kSectorsPerTrack, into + i * kSectorSize)) {
                return false;
            }
        }
        return true;
    }
    // Sectors that follow each other by number seldom lie so on the image.
    bool ReadsRuns() const override { return false; }

private:
    const Volume& volume_;
    const Dos33File& file_;
    Sector list_{};
    std::size_t loaded_ = kNoEntry;
};

class CatalogWalk {
public:
    explicit CatalogWalk(Volume& volume) : volume_(volume), taken_(kSectors, kNoEntry) {}

    void Walk(unsigned track, unsigned sector);

private:
    // Who has taken a sector into a chain: the catalog, or the file whose
    // track/sector list it is (kNoEntry: nobody).
    static constexpr std::size_t kCatalog = kNoEntry - 1;

    bool Take(unsigned track, unsigned sector, std::size_t owner, Sector& into);
    void AddFile(const onebyt* stored);
    void WalkLists(std::size_t index, unsigned track, unsigned sector);
    void FindLength(std::size_t index);

    Volume& volume_;
    std::vector<std::size_t> taken_;  // by sector address
};

// Takes the next sector of owner's chain into into: false, the fault told,
// when it lies outside the volume, was taken before (a chain that loops, or
// reaches another's sector) or cannot be read.
bool CatalogWalk::Take(unsigned track, unsigned sector, std::size_t owner, Sector& into) {
    const std::size_t entry = owner == kCatalog ? kNoEntry : owner;
    const std::string chain = owner == kCatalog ? "the catalog chain" : "its track/sector list chain";
    const std::string outside = WhyOutside(volume_, track, sector);
    if (!outside.empty()) {
        volume_.Note(entry, chain + " leads to " + Place(track, sector) + ", " + outside);
        return false;
    }
    std::size_t& taken = taken_[track * kSectorsPerTrack + sector];
    if (taken == owner) {
        volume_.Note(entry, chain + " loops at " + Place(track, sector));
        return false;
    }
    if (taken != kNoEntry) {
        volume_.Note(entry, chain + " leads to " + Place(track, sector) + ", " +
                                (taken == kCatalog ? std::string("a catalog sector")
                                                   : "a track/sector list of " + volume_.entries[taken].path));
        return false;
    }
    taken = owner;
    if (!volume_.device.ReadSector(track, sector, into.data())) {
        volume_.Note(entry, Place(track, sector) + " cannot be read");
        return false;
    }
    return true;
}

void CatalogWalk::Walk(unsigned track, unsigned sector) {
    Sector catalog;
    while (track != 0 && Take(track, sector, kCatalog, catalog)) {
        for (std::size_t i = 0; i < kEntriesPerCatalogSector; ++i) {
            const onebyt* stored = catalog.data() + kCatalogEntries + i * kCatalogEntryLength;
            if (stored[kListTrack] == kNeverUsed || stored[kListTrack] == kDeleted) continue;
            AddFile(stored);
        }
        track = catalog[kNextTrack];
        sector = catalog[kNextTrack + 1];
    }
}

void CatalogWalk::AddFile(const onebyt* stored) {
    VolumeEntry entry;
    entry.raw_name.assign(reinterpret_cast<const char*>(stored + kName), kNameLength);
    entry.name = entry.raw_name;
    for (char& c : entry.name) c = static_cast<char>(c & 0x7F);
    entry.name.erase(entry.name.find_last_not_of(' ') + 1);
    entry.path = entry.name;
    entry.storage = Storage::kDos33;
    const onebyt flags = stored[kTypeAndFlags];
    entry.locked = (flags & kLocked) != 0;
    entry.access = entry.locked ? kLockedAccess : kUnlockedAccess;
    entry.blocks_used = GetLE16(stored + kSectorCount);
    const onebyt type_byte = flags & ~kLocked;
    const DosType* type = &kUnknownType;
    for (const DosType& known : kTypes) {
        if (known.type_byte == type_byte) type = &known;
    }
    entry.file_type = type->file_type;
    entry.aux_type = type->aux_type;
    entry.dos.type_byte = type_byte;
    entry.dos.letter = type->letter;
    entry.dos.header = type->header;
    entry.dos.first_track = stored[kListTrack];
    entry.dos.first_sector = stored[kListSector];
    volume_.entries.push_back(std::move(entry));
    const std::size_t index = volume_.entries.size() - 1;
    WalkLists(index, stored[kListTrack], stored[kListSector]);
    FindLength(index);
}

void CatalogWalk::WalkLists(std::size_t index, unsigned track, unsigned sector) {
    Dos33File& file = volume_.entries[index].dos;
    Sector list;
    bool sparse_seen = false;
    std::size_t position = 0;  // of the list's first pair in the file
    while (track != 0 && Take(track, sector, index, list)) {
        file.lists.push_back(static_cast<twobyt>(track * kSectorsPerTrack + sector));
        for (std::size_t i = 0; i < kPairsPerList; ++i) {
            if (list[kPairs + 2 * i] == 0 && list[kPairs + 2 * i + 1] == 0) {
                sparse_seen = true;
                continue;
            }
            // A sector after a sparse one: the file was written at random.
            if (sparse_seen) file.random_access = true;
            file.sectors = static_cast<fourbyt>(position + i + 1);
        }
        position += kPairsPerList;
        track = list[kNextTrack];
        sector = list[kNextTrack + 1];
    }
}

// The length of the file's data: from its length header, up to the first
// 0 of sequential text, or all its sectors.
void CatalogWalk::FindLength(std::size_t index) {
    VolumeEntry& entry = volume_.entries[index];
    Dos33File& file = entry.dos;
    if (file.type_byte != kTextType) file.random_access = false;
    const std::uint64_t whole = static_cast<std::uint64_t>(file.sectors) * kSectorSize;
    Dos33Map map(volume_, file);
    ForkResult unheeded;  // faults of the data are told when it is read
    Sector data;
    auto read = [&](fourbyt n) {
        const UnitPlace place = map.Locate(n, unheeded);
        if (place.kind != UnitPlace::Kind::kData || !map.Read(place.unit, 1, data.data())) data.fill(0);
        return place.kind;
    };
    // A fault of the lists was told already: what follows from it is not.
    const bool told = entry.damaged;
    std::uint64_t length = whole;
    if (file.header > 0) {
        if (file.sectors == 0) {
            if (!told) volume_.Note(index, "its track/sector lists name no sector: read as empty");
            entry.eof = 0;
            return;
        }
        read(0);
        length = GetLE16(data.data() + file.header - 2);
        if (file.type_byte == kBinaryType) entry.aux_type = GetLE16(data.data());
        if (length + file.header > whole && !told) {
            volume_.Note(index, "it says " + Number(length) + " bytes but its sectors hold " + Number(whole - file.header));
        }
    } else if (file.type_byte == kTextType && !file.random_access) {
        for (fourbyt n = 0; n < file.sectors; ++n) {
            // A sector that cannot be read does not end the text: reading
            // it tells its fault.
            if (read(n) == UnitPlace::Kind::kFault) continue;
            const void* zero = std::memchr(data.data(), 0, data.size());
            if (zero != nullptr) {
                length = static_cast<std::uint64_t>(n) * kSectorSize +
                         static_cast<std::size_t>(static_cast<const onebyt*>(zero) - data.data());
                break;
            }
        }
    }
    if (length > kMaxForkBytes) {
        volume_.Note(index, "it comes to " + Number(length) + " bytes, more than a file may hold: not read");
    }
    entry.eof = static_cast<fourbyt>(std::min<std::uint64_t>(length, 0xFFFFFFFF));
}

}  // namespace

bool ShowsDos33Vtoc(const BlockDevice& image) {
    Sector vtoc;
    return image.ReadSector(kVtocTrack, 0, vtoc.data()) && IsDos33Vtoc(vtoc.data());
}

void ReadDos33Volume(Volume& volume) {
    Sector vtoc;
    if (!volume.device.ReadSector(kVtocTrack, 0, vtoc.data())) return;
    volume.fs = FileSystem::kDos33;
    volume.dos_volume_number = vtoc[kVolumeNumber];
    volume.name = "DOS 3.3 volume " + Number(volume.dos_volume_number);
    volume.blocks = static_cast<fourbyt>(kSectors * kSectorSize / kBlockSize);
    volume.readable_blocks = std::min(volume.blocks, volume.device.blocks());
    if (volume.readable_blocks < volume.blocks) {
        volume.Note(kNoEntry, "the volume has 35 tracks but the image holds " + Number(ReadableTracks(volume)));
    }
    for (std::size_t track = 0; track < kFloppyTracks; ++track) {
        volume.free_sectors += static_cast<fourbyt>(std::popcount(vtoc[kBitmap + 4 * track]) +
                                                    std::popcount(vtoc[kBitmap + 4 * track + 1]));
    }
    volume.free_blocks = volume.free_sectors / 2;
    CatalogWalk(volume).Walk(vtoc[kCatalogTrack], vtoc[kCatalogTrack + 1]);
}

std::unique_ptr<UnitMap> Dos33FileMap(const Volume& volume, const Dos33File& file) {
    return std::make_unique<Dos33Map>(volume, file);
}

}  // namespace tarlo
