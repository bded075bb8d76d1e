// The blocks and sectors of a disk image held in a byte source: ProDOS
// blocks of 512 bytes and DOS 3.3 sectors of 256, read in either sector
// order. An image in DOS order is read through the sector map of each
// 4 KB track, so that one volume reads the same whichever order holds it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "base/byte_source.h"
#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t kBlockSize = 512;

// The order the container stores an image in; never guessed from the
// image's contents.
enum class SectorOrder : onebyt {
    kProdos,  // block b at b × 512: .po, .hdv, NuFX disk records, a .2mg of format 1
    kDos,     // track t, sector s at (t × 16 + s) × 256: .do, a .dsk, a .2mg of format 0
};

class BlockDevice {
public:
    // The image is the length bytes of source from start on (to its end
    // when length is negative). The source must outlive the device; it is
    // read only at offsets, so several readers may share it when its
    // ReadAt may be called at once.
    BlockDevice(ByteSource& source, SectorOrder order, off_t start = 0, std::int64_t length = -1);

    SectorOrder order() const { return order_; }
    // The whole blocks the image holds (in DOS order, the blocks of its
    // whole tracks).
    fourbyt blocks() const { return blocks_; }
    // The whole tracks of 16 sectors the image holds.
    fourbyt tracks() const { return tracks_; }

    // Reads count blocks from first into count × 512 bytes; false when one
    // lies past the image or the source fails.
    bool ReadBlocks(fourbyt first, std::size_t count, onebyt* into) const;
    bool ReadBlock(fourbyt block, onebyt* into) const { return ReadBlocks(block, 1, into); }
    // Reads DOS 3.3 sector (DOS numbering) of track into 256 bytes; false
    // when it lies past the image or the source fails.
    bool ReadSector(unsigned track, unsigned sector, onebyt* into) const;

private:
    bool ReadAt(onebyt* into, std::size_t count, std::uint64_t offset) const;

    ByteSource* source_;
    SectorOrder order_;
    off_t start_;
    fourbyt blocks_ = 0;
    fourbyt tracks_ = 0;
};

}  // namespace tarlo
