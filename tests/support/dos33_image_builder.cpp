// DOS 3.3 volumes laid out as DOS lays them: DOS itself on tracks 0 to 2,
// the VTOC and catalog on track 17 (sectors 15 down to 1), files from track
// 18 outward and then from track 16 inward, high sectors first.
#include "support/dos33_image_builder.h"

#include <stdexcept>

#include "support/prodos_image_builder.h"

namespace fixture {
namespace {

constexpr unsigned kTracks = 35;
constexpr unsigned kSectors = 16;
constexpr unsigned kCatalogTrack = 17;
// A 256-byte list sector holds its pairs from offset 0x0C, leaving room for (256 - 12) / 2 = 122
// two-byte pairs.
constexpr std::size_t kPairsPerList = 122;

}  // namespace

// Only stores the entry; nothing is laid out until Build. Returning the builder allows chained
// calls.
Dos33ImageBuilder& Dos33ImageBuilder::Add(Dos33Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

// Tracks 0 to 2 and 17 never appear in the order, and within each track sectors run from 15 down
// to 0. On an empty disk the first call returns 18/15. After all 31 * 16 = 496 sectors are taken,
// it throws.
Dos33ImageBuilder::TrackSector Dos33ImageBuilder::Allocate() {
    static constexpr unsigned kOrder[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                          34, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3};
    for (unsigned track : kOrder) {
        // The test-then-decrement form gives the body 15 through 0 and stops without an unsigned
        // wrap.
        for (unsigned sector = kSectors; sector-- > 0;) {
            if (used_[track * kSectors + sector]) continue;
            used_[track * kSectors + sector] = true;
            return {track, sector};
        }
    }
    throw std::length_error("the disk is full");
}

std::vector<Dos33ImageBuilder::TrackSector> Dos33ImageBuilder::catalog() const {
    std::vector<TrackSector> chain;
    // Yields 15 sectors, from 17/15 down to 17/1. Sector 0 is left for the VTOC.
    for (unsigned sector = 15; sector >= 1; --sector) chain.push_back({kCatalogTrack, sector});
    return chain;
}

std::string Dos33ImageBuilder::Build() {
    // Build resets the image, the bitmap and the placements but keeps entries_, so calling it
    // again redoes the layout from scratch.
    image_.assign(static_cast<std::size_t>(kTracks) * kSectors * 256, '\0');
    used_.assign(kTracks * kSectors, false);
    placed_.clear();
    // Marks DOS's tracks and the catalog track as used, so the bitmap reports them taken even
    // though Allocate never reaches them.
    for (unsigned track : {0u, 1u, 2u, kCatalogTrack}) {
        for (unsigned sector = 0; sector < kSectors; ++sector) used_[track * kSectors + sector] = true;
    }
    // The catalog chain: every sector of track 17 but the VTOC's.
    const std::vector<TrackSector> chain = catalog();
    // Each catalog sector points to the next through bytes 1 and 2. The last sector's link stays
    // 0/0, which ends the chain.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        image_[SectorAt(chain[i].track, chain[i].sector) + 1] = static_cast<char>(chain[i + 1].track);
        image_[SectorAt(chain[i].track, chain[i].sector) + 2] = static_cast<char>(chain[i + 1].sector);
    }
    std::vector<bool> freed(kTracks * kSectors, false);
    // Entry n goes in catalog sector n / 7. With 15 sectors this allows 105 entries; beyond that,
    // chain.at throws.
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const Dos33Entry& entry = entries_[n];
        // Placements are keyed by name, so a second entry with the same name appends to the first
        // one's lists and sectors and overwrites its catalog position.
        Placed& placed = placed_[entry.name];
        std::string contents;
        // Either length is truncated to 16 bits before it goes into the header.
        const auto length = static_cast<std::uint32_t>(entry.stated_length.value_or(
            static_cast<std::uint16_t>(entry.data.size())));
        if (entry.type == kDosBinary) {
            contents.resize(4);
            Poke(contents, 0, entry.load_address, 2);
            Poke(contents, 2, length, 2);
        } else if (entry.type == kDosInteger || entry.type == kDosApplesoft) {
            contents.resize(2);
            Poke(contents, 0, length, 2);
        }
        contents += entry.data;
        // Counts whole sectors, rounding up. A binary file with 600 data bytes becomes 604 bytes
        // and 3 positions, which needs one list. An empty text file has 0 positions but still gets
        // one list.
        const std::size_t positions = (contents.size() + 255) / 256;
        const std::size_t lists = std::max<std::size_t>(1, (positions + kPairsPerList - 1) / kPairsPerList);
        // Lists are allocated before data, so the first list takes the highest free sector: on an
        // empty disk the list goes to 18/15 and the data starts at 18/14.
        for (std::size_t i = 0; i < lists; ++i) placed.lists.push_back(Allocate());
        std::size_t sector_count = lists;
        for (std::size_t p = 0; p < positions; ++p) {
            // A sparse position gets no sector and is not counted, and its pair stays 0/0.
            if (entry.sparse_sectors.count(p) != 0) continue;
            const TrackSector at = Allocate();
            ++sector_count;
            placed.sectors.push_back(at);
            // Position p uses list p / 122 and pair p % 122. For p = 123 that is the second list
            // at offset 0x0C + 2 = 0x0E.
            const std::size_t pair = SectorAt(placed.lists[p / kPairsPerList].track, placed.lists[p / kPairsPerList].sector) +
                                     0x0C + 2 * (p % kPairsPerList);
            image_[pair] = static_cast<char>(at.track);
            image_[pair + 1] = static_cast<char>(at.sector);
            // The last sector may hold fewer than 256 bytes; the rest of it stays zero.
            const std::string bytes = contents.substr(p * 256, 256);
            image_.replace(SectorAt(at.track, at.sector), bytes.size(), bytes);
        }
        for (std::size_t i = 0; i < lists; ++i) {
            const std::size_t list = SectorAt(placed.lists[i].track, placed.lists[i].sector);
            if (i + 1 < lists) {
                image_[list + 1] = static_cast<char>(placed.lists[i + 1].track);
                image_[list + 2] = static_cast<char>(placed.lists[i + 1].sector);
            }
            // Bytes 5 and 6 of each list hold the file position of its first pair: 0, 122, 244 and
            // so on.
            Poke(image_, list + 5, static_cast<std::uint32_t>(i * kPairsPerList), 2);
        }
        // The entry: 7 to a catalog sector.
        placed.catalog = chain.at(n / 7);
        // Entries are 35 bytes from offset 0x0B. Entry 8 lands in chain[1] (17/14) at 0x0B + 35.
        const std::size_t at = SectorAt(placed.catalog.track, placed.catalog.sector) + 0x0B + (n % 7) * 35;
        placed.entry_at = at;
        image_[at] = static_cast<char>(placed.lists[0].track);
        image_[at + 1] = static_cast<char>(placed.lists[0].sector);
        image_[at + 2] = static_cast<char>(entry.type | (entry.locked ? 0x80 : 0));
        for (std::size_t i = 0; i < 30; ++i) {
            // Names longer than 30 characters are cut off.
            image_[at + 3 + i] = static_cast<char>((i < entry.name.size() ? entry.name[i] : ' ') | 0x80);
        }
        // The count covers the lists plus the allocated data sectors, with sparse positions left
        // out.
        Poke(image_, at + 33, static_cast<std::uint32_t>(sector_count), 2);
        if (entry.deleted) {
            // DOS keeps the list's track in the name's last byte.
            image_[at + 32] = image_[at];
            // A deleted entry's sectors go into freed and so show as free in the bitmap. used_
            // still holds them, so later entries never reuse them.
            image_[at] = static_cast<char>(0xFF);
            for (const TrackSector& list : placed.lists) freed[list.track * kSectors + list.sector] = true;
            for (const TrackSector& sector : placed.sectors) freed[sector.track * kSectors + sector.sector] = true;
        }
    }
    // The VTOC, its bitmap marking each free sector: bit 7 of the first
    // byte for sector 15, down to bit 0 of the second for sector 0.
    const std::size_t vtoc = SectorAt(kCatalogTrack, 0);
    // The VTOC names the first catalog sector as 17/15, which matches the head of the chain built
    // above.
    image_[vtoc + 1] = static_cast<char>(kCatalogTrack);
    image_[vtoc + 2] = 15;
    image_[vtoc + 3] = 3;
    image_[vtoc + 6] = static_cast<char>(volume_number_);
    image_[vtoc + 0x27] = static_cast<char>(kPairsPerList);
    image_[vtoc + 0x30] = 18;
    image_[vtoc + 0x31] = 1;
    image_[vtoc + 0x34] = static_cast<char>(kTracks);
    image_[vtoc + 0x35] = static_cast<char>(kSectors);
    Poke(image_, vtoc + 0x36, 256, 2);
    free_sectors_ = 0;
    for (unsigned track = 0; track < kTracks; ++track) {
        std::uint32_t bits = 0;
        for (unsigned sector = 0; sector < kSectors; ++sector) {
            const std::size_t at = track * kSectors + sector;
            // A sector counts as free if it was never allocated or belongs to a deleted file. An
            // empty volume reports 560 - 64 = 496 free sectors.
            if (used_[at] && !freed[at]) continue;
            bits |= 1u << sector;
            ++free_sectors_;
        }
        // The high byte is stored first, so a track whose only free sector is 15 has bits 0x8000
        // and stores 0x80 then 0x00.
        image_[vtoc + 0x38 + 4 * track] = static_cast<char>(bits >> 8);
        image_[vtoc + 0x38 + 4 * track + 1] = static_cast<char>(bits);
    }
    return image_;
}

}  // namespace fixture
