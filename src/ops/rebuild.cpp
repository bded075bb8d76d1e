// CopyRecordBytes: FCopy in pieces, since a record may exceed 32 bits.
#include "ops/rebuild.h"

#include <algorithm>

#include "base/pakbuf.h"
#include "codec/dispatch.h"

namespace tarlo {

void CopyRecordBytes(int source, int destination, off_t size) {
    constexpr off_t kPiece = 0x40000000;  // a whole number of transfer buffers would do as well
    while (size > 0) {
        off_t piece = std::min(size, kPiece);
        FCopy(source, destination, static_cast<fourbyt>(piece), pakbuf, 0);
        size -= piece;
    }
}

}  // namespace tarlo
