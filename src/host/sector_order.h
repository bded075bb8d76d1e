// The two sector orders of a 140 KB Apple II floppy image (35 tracks of 16
// sectors of 256 bytes): ProDOS block order (.po) and DOS 3.3 order (.do,
// and .dsk but for a ProDOS volume in ProDOS order). Within each track,
// ProDOS-order sector p is DOS-order sector kDosSectorOfProdos[p]; the map
// is its own inverse.
#pragma once

#include <array>
#include <cstddef>

#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t kSectorSize = 256;
inline constexpr std::size_t kSectorsPerTrack = 16;
inline constexpr std::size_t kFloppyTracks = 35;
inline constexpr std::size_t kFloppyBytes = kFloppyTracks * kSectorsPerTrack * kSectorSize;  // 143,360
inline constexpr std::size_t kFloppyBlocks = kFloppyBytes / 512;                            // 280

inline constexpr std::array<onebyt, kSectorsPerTrack> kDosSectorOfProdos = {0, 14, 13, 12, 11, 10, 9, 8,
                                                                            7, 6,  5,  4,  3,  2,  1, 15};

// Converts a 143,360-byte image from one order to the other, in place.
void SwapSectorOrder(onebyt* image);

// Whether a 143,360-byte image in ProDOS order holds a DOS 3.3 volume: a
// VTOC at track 17, sector 0 naming catalog track 17, DOS release 3, 35
// tracks and 16 sectors a track.
bool HoldsDos33Volume(const onebyt* prodos_order_image);
// The same test on the 256 bytes of track 17, sector 0.
bool IsDos33Vtoc(const onebyt* sector);

// Whether block 2 of an image of blocks 512-byte blocks, in ProDOS order, is
// the key block of a ProDOS volume directory: no previous block, a next
// block (or none) inside the volume, and storage type $F.
bool ShowsProdosVolume(const onebyt* prodos_order_image, std::size_t blocks);
// The same test on the 512 bytes of block 2.
bool IsProdosVolumeKeyBlock(const onebyt* block, std::size_t blocks);

}  // namespace tarlo
