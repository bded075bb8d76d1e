// Blocks and sectors at their places in either sector order.
#include "volume/block_device.h"

#include <algorithm>
#include <limits>

#include "host/sector_order.h"

namespace tarlo {
namespace {

constexpr std::size_t kTrackBytes = kSectorsPerTrack * kSectorSize;
constexpr std::size_t kBlocksPerTrack = kTrackBytes / kBlockSize;

}  // namespace

BlockDevice::BlockDevice(ByteSource& source, SectorOrder order, off_t start, std::int64_t length)
    : source_(&source), order_(order), start_(start) {
    if (length < 0) {
        const off_t size = source.Size();
        length = size > start ? size - start : 0;
    }
    // More blocks than a 32-bit block number reaches are never addressed.
    const auto bytes = static_cast<std::uint64_t>(length);
    const std::uint64_t whole_tracks = bytes / kTrackBytes;
    tracks_ = static_cast<fourbyt>(std::min<std::uint64_t>(whole_tracks, std::numeric_limits<fourbyt>::max() / 16));
    const std::uint64_t whole_blocks = order == SectorOrder::kProdos ? bytes / kBlockSize : whole_tracks * kBlocksPerTrack;
    blocks_ = static_cast<fourbyt>(std::min<std::uint64_t>(whole_blocks, std::numeric_limits<fourbyt>::max()));
}

bool BlockDevice::ReadAt(onebyt* into, std::size_t count, std::uint64_t offset) const {
    const ssize_t got = source_->ReadAt(into, count, start_ + static_cast<off_t>(offset));
    return got == static_cast<ssize_t>(count);
}

bool BlockDevice::ReadBlocks(fourbyt first, std::size_t count, onebyt* into) const {
    if (first >= blocks_ || count > blocks_ - first) return false;
    if (order_ == SectorOrder::kProdos) {
        return ReadAt(into, count * kBlockSize, static_cast<std::uint64_t>(first) * kBlockSize);
    }
    // Block b is ProDOS-order sectors 2 × (b mod 8) and the next of track
    // b / 8, each at its DOS-order place.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t block = first + i;
        const std::uint64_t track = block / kBlocksPerTrack;
        const std::size_t half = (block % kBlocksPerTrack) * 2;
        for (std::size_t part = 0; part < 2; ++part) {
            const std::uint64_t offset = track * kTrackBytes + kDosSectorOfProdos[half + part] * kSectorSize;
            if (!ReadAt(into + i * kBlockSize + part * kSectorSize, kSectorSize, offset)) return false;
        }
    }
    return true;
}

bool BlockDevice::ReadSector(unsigned track, unsigned sector, onebyt* into) const {
    if (track >= tracks_ || sector >= kSectorsPerTrack) return false;
    // The map is its own inverse: DOS-order sector s is ProDOS-order sector
    // kDosSectorOfProdos[s].
    const std::size_t place = order_ == SectorOrder::kDos ? sector : kDosSectorOfProdos[sector];
    return ReadAt(into, kSectorSize, static_cast<std::uint64_t>(track) * kTrackBytes + place * kSectorSize);
}

}  // namespace tarlo
