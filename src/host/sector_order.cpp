/*
 * Moves the sectors of a 35-track floppy image between ProDOS and DOS 3.3 order, one track at a
 * time, and recognizes a DOS 3.3 VTOC or a ProDOS volume key block at its fixed place in an image.
 * Both tests read the image in ProDOS order, so a DOS-order image is swapped before them.
 */
#include "host/sector_order.h"

#include <algorithm>

#include "base/byteorder.h"

namespace tarlo {

void SwapSectorOrder(onebyt* image) {
    std::array<onebyt, kSectorsPerTrack * kSectorSize> track;
    for (std::size_t t = 0; t < kFloppyTracks; ++t) {
        onebyt* const start = image + t * track.size();
        // The track is copied out first, because writing sectors in place would overwrite ones not
        // yet moved: ProDOS sector 1 lands on DOS sector 14.
        std::copy(start, start + track.size(), track.begin());
        for (std::size_t p = 0; p < kSectorsPerTrack; ++p) {
            const onebyt* from = track.data() + p * kSectorSize;
            std::copy(from, from + kSectorSize, start + kDosSectorOfProdos[p] * kSectorSize);
        }
    }
}

namespace {

constexpr std::size_t kVtocTrack = 17;
constexpr std::size_t kKeyBlock = 2;

}  // namespace

bool HoldsDos33Volume(const onebyt* prodos_order_image) {
    // DOS-order sector 0 is ProDOS-order sector 0 as well.
    return IsDos33Vtoc(prodos_order_image + kVtocTrack * kSectorsPerTrack * kSectorSize);
}

bool IsDos33Vtoc(const onebyt* vtoc) {
    return vtoc[1] == kVtocTrack && vtoc[3] == 3 && vtoc[0x34] == kFloppyTracks && vtoc[0x35] == kSectorsPerTrack;
}

bool ShowsProdosVolume(const onebyt* prodos_order_image, std::size_t blocks) {
    // With two blocks or fewer, block 2 lies past the image's end.
    if (blocks <= kKeyBlock) return false;
    return IsProdosVolumeKeyBlock(prodos_order_image + kKeyBlock * 512, blocks);
}

bool IsProdosVolumeKeyBlock(const onebyt* key, std::size_t blocks) {
    return GetLE16(key) == 0 && GetLE16(key + 2) < blocks && (key[4] & 0xF0) == 0xF0;
}

}  // namespace tarlo
