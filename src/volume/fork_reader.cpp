// The bytes of a fork, unit by unit: whole units go straight to the
// caller's buffer, neighbours on the image in one read; a unit only partly
// wanted goes through a buffer of one unit.
#include "volume/fork_reader.h"

#include <algorithm>
#include <cstring>

#include "host/sector_order.h"
#include "volume/dos33_volume.h"
#include "volume/prodos_volume.h"

namespace tarlo {
namespace {

// A unit inside the volume that the image still failed to give.
std::string UnreadableUnitWords(const Volume& volume, fourbyt unit) {
    // A DOS 3.3 unit is the sector address track × 16 + sector, so unit 273 is reported as track
    // 17, sector 1.
    if (volume.fs == FileSystem::kDos33) {
        return "track " + std::to_string(unit / kSectorsPerTrack) + ", sector " + std::to_string(unit % kSectorsPerTrack) +
               " cannot be read";
    }
    return "block " + std::to_string(unit) + " cannot be read";
}

}  // namespace

void ForkResult::Note(std::string words) {
    // Every fault is counted, but only the first one's words are kept; later calls just raise
    // faults.
    if (faults++ == 0) damage = std::move(words);
}

// On any early return, map_ stays null and length_ stays 0, so Read's loop never runs and the null
// map is never touched.
ForkReader::ForkReader(const Volume& volume, std::size_t index, Fork fork) : volume_(volume) {
    if (index >= volume.entries.size()) return;
    const VolumeEntry& entry = volume.entries[index];
    if (entry.is_directory) return;
    if (volume.fs == FileSystem::kProdos) {
        const ProdosFork& place = fork == Fork::kData ? entry.data : entry.resource;
        // A ProDOS fork with storage type 0 is absent, so it keeps length 0 and reads as empty.
        if (place.storage_type == 0) return;
        map_ = ProdosForkMap(volume, place);
        length_ = place.eof;
    } else if (volume.fs == FileSystem::kDos33) {
        // DOS 3.3 files have only a data fork. A file longer than kMaxForkBytes was already noted
        // by the catalog walk as not read, so here it reads as empty.
        if (fork != Fork::kData || entry.eof > kMaxForkBytes) return;
        map_ = Dos33FileMap(volume, entry.dos);
        unit_size_ = kSectorSize;
        // The data starts after the length header. With a 4-byte header, fork byte 0 is byte 4 of
        // sector unit 0.
        skip_ = entry.dos.header;
        length_ = entry.eof;
    }
    // The buffer is sized once, to one unit: 512 bytes for ProDOS or 256 for DOS 3.3.
    buffer_.resize(unit_size_);
}

ForkReader::~ForkReader() = default;

UnitPlace ForkReader::Place(fourbyt n) {
    if (!has_located_ || located_n_ != n) {
        located_ = map_->Locate(n, result_);
        located_n_ = n;
        has_located_ = true;
    }
    return located_;
}

void ForkReader::LoadUnit(fourbyt n) {
    if (has_buffered_ && buffered_n_ == n) return;
    const UnitPlace place = Place(n);
    if (place.kind != UnitPlace::Kind::kData || !map_->Read(place.unit, 1, buffer_.data())) {
        // A failed read is noted only for a data place. A fault place was already noted by Locate,
        // and a zeros place is sparse, not damage.
        if (place.kind == UnitPlace::Kind::kData) result_.Note(UnreadableUnitWords(volume_, place.unit));
        std::memset(buffer_.data(), 0, buffer_.size());
    }
    buffered_n_ = n;
    has_buffered_ = true;
}

std::size_t ForkReader::Read(onebyt* into, std::size_t capacity) {
    std::size_t done = 0;
    while (done < capacity && position_ < length_) {
        // The header skip shifts every position. With skip 4 and position 300, raw is 304, which
        // gives unit 1 at offset 48.
        const std::uint64_t raw = position_ + skip_;
        const auto n = static_cast<fourbyt>(raw / unit_size_);
        const std::size_t offset = raw % unit_size_;
        const std::uint64_t left = length_ - position_;
        const std::size_t room = capacity - done;
        std::size_t taken;
        // This path is taken only when the read is aligned and both the caller's room and the
        // bytes left cover a whole unit. Anything else goes through the one-unit buffer.
        if (offset == 0 && room >= unit_size_ && left >= unit_size_) {
            // Whole units, as many alike as fit: data of neighbouring
            // units in one read, or zeros.
            const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(room, left) / unit_size_);
            const UnitPlace first = Place(n);
            std::size_t count = 1;
            while (count < most) {
                const UnitPlace next = Place(n + static_cast<fourbyt>(count));
                // Data units join only if they are consecutive on the image and the map reads
                // runs. Zeros and fault units join each other, because all of them become zeros.
                const bool joins = first.kind == UnitPlace::Kind::kData
                                       ? next.kind == first.kind && map_->ReadsRuns() && next.unit == first.unit + count
                                       : next.kind != UnitPlace::Kind::kData;
                if (!joins) break;
                ++count;
            }
            taken = count * unit_size_;
            if (first.kind != UnitPlace::Kind::kData) {
                std::memset(into + done, 0, taken);
            } else if (!map_->Read(first.unit, count, into + done)) {
                // One of them failed: each again, so that the others still come out.
                for (std::size_t i = 0; i < count; ++i) {
                    onebyt* const unit = into + done + i * unit_size_;
                    if (!map_->Read(first.unit + static_cast<fourbyt>(i), 1, unit)) {
                        result_.Note(UnreadableUnitWords(volume_, first.unit + static_cast<fourbyt>(i)));
                        std::memset(unit, 0, unit_size_);
                    }
                }
            }
        } else {
            LoadUnit(n);
            // This takes the smallest of the rest of the unit, the fork's remaining bytes and the
            // caller's room. With offset 48 of 256, 208 bytes are left, and 100 bytes of room copy
            // 100.
            taken = static_cast<std::size_t>(std::min<std::uint64_t>({unit_size_ - offset, left, room}));
            std::memcpy(into + done, buffer_.data() + offset, taken);
        }
        done += taken;
        position_ += taken;
    }
    // The count includes zeros that stand for sparse or unreadable units.
    result_.written += done;
    return done;
}

ForkResult ReadFork(const Volume& volume, std::size_t index, Fork fork, ByteSink& sink) {
    ForkReader reader(volume, index, fork);
    constexpr std::size_t kChunk = 64 * 1024;
    // The chunk is at most 64 KB. new[] gets at least one byte, while an empty fork makes Read
    // return 0 at once and end the loop.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(reader.length(), kChunk));
    std::unique_ptr<onebyt[]> buffer(new onebyt[std::max<std::size_t>(size, 1)]);
    while (const std::size_t got = reader.Read(buffer.get(), size)) {
        if (sink.Write(buffer.get(), got) != static_cast<ssize_t>(got)) {
            ForkResult result = reader.result();
            result.written -= got;  // what the sink took of the last piece is not known
            result.write_failed = true;
            return result;
        }
    }
    return reader.result();
}

}  // namespace tarlo
