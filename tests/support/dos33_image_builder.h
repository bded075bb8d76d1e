// DOS 3.3 volumes built in code for the tests: a 140 KB floppy in DOS
// order with its VTOC, catalog chain on track 17 and files of every type,
// each behind its chain of track/sector lists. Where() tells where each
// file's entry, lists and sectors went, so that a test can spoil one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fixture {

// The catalog's type bytes, lock bit clear.
enum Dos33Type : std::uint8_t {
    kDosText = 0x00,
    kDosInteger = 0x01,
    kDosApplesoft = 0x02,
    kDosBinary = 0x04,
    kDosS = 0x08,
    kDosRelocatable = 0x10,
    kDosNewA = 0x20,
    kDosNewB = 0x40,
};

struct Dos33Entry {
    std::string name{};  // up to 30 characters, stored with their high bits set, padded with spaces
    std::uint8_t type = kDosBinary;
    bool locked = false;
    std::string data{};  // the file's bytes after its length header (B: load address and length;
                       // A and I: length), which the builder puts in front
    std::uint16_t load_address = 0x2000;         // B
    std::optional<std::uint16_t> stated_length{};  // B, A, I: the header's length when not the data's
    std::set<std::size_t> sparse_sectors{};      // positions in the file left without a sector
    bool deleted = false;
};

// The offset of a track and sector in a DOS-order image.
inline std::size_t SectorAt(unsigned track, unsigned sector) {
    return (static_cast<std::size_t>(track) * 16 + sector) * 256;
}

class Dos33ImageBuilder {
public:
    explicit Dos33ImageBuilder(std::uint8_t volume_number = 254) : volume_number_(volume_number) {}

    Dos33ImageBuilder& Add(Dos33Entry entry);
    // The image, in DOS order (fixture::OtherOrder gives ProDOS order).
    std::string Build();

    struct TrackSector {
        unsigned track = 0;
        unsigned sector = 0;
    };
    struct Placed {
        TrackSector catalog;                // the catalog sector holding its entry
        std::size_t entry_at = 0;           // the offset of its entry in the image
        std::vector<TrackSector> lists;     // its track/sector lists, in chain order
        std::vector<TrackSector> sectors;   // its data sectors, in file order (sparse ones left out)
    };
    const Placed& Where(const std::string& name) const { return placed_.at(name); }
    std::vector<TrackSector> catalog() const;  // the catalog chain, first to last
    std::uint32_t free_sectors() const { return free_sectors_; }

private:
    TrackSector Allocate();

    std::uint8_t volume_number_;
    std::vector<Dos33Entry> entries_;
    std::string image_;
    std::vector<bool> used_;
    std::map<std::string, Placed> placed_;
    std::uint32_t free_sectors_ = 0;
};

}  // namespace fixture
