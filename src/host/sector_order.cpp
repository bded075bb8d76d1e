#include "host/sector_order.h"

#include <algorithm>

#include "base/byteorder.h"

namespace tarlo {

void SwapSectorOrder(onebyt* image) {
    std::array<onebyt, kSectorsPerTrack * kSectorSize> track;
    for (std::size_t t = 0; t < kFloppyTracks; ++t) {
        onebyt* const start = image + t * track.size();
        std::copy(start, start + track.size(), track.begin());
        for (std::size_t p = 0; p < kSectorsPerTrack; ++p) {
            const onebyt* from = track.data() + p * kSectorSize;
            std::copy(from, from + kSectorSize, start + kDosSectorOfProdos[p] * kSectorSize);
        }
    }
}

bool HoldsDos33Volume(const onebyt* prodos_order_image) {
    constexpr std::size_t kVtocTrack = 17;
    // DOS-order sector 0 is ProDOS-order sector 0 as well.
    const onebyt* vtoc = prodos_order_image + kVtocTrack * kSectorsPerTrack * kSectorSize;
    return vtoc[1] == kVtocTrack && vtoc[3] == 3 && vtoc[0x34] == kFloppyTracks && vtoc[0x35] == kSectorsPerTrack;
}

bool ShowsProdosVolume(const onebyt* prodos_order_image, std::size_t blocks) {
    constexpr std::size_t kKeyBlock = 2;
    if (blocks <= kKeyBlock) return false;
    const onebyt* key = prodos_order_image + kKeyBlock * 512;
    return GetLE16(key) == 0 && GetLE16(key + 2) < blocks && (key[4] & 0xF0) == 0xF0;
}

}  // namespace tarlo
