// Choosing a disk image's container.
#include "ops/disk_container.h"

#include "base/fatal.h"
#include "host/sector_order.h"

namespace tarlo {

DiskContainer ChooseDiskContainer(ImageFormat wanted, const RHblock& record, const std::string& shown_name) {
    DiskContainer container;
    container.format = wanted;
    // Neither choice needs a check, because the blocks are written as stored.
    if (wanted == ImageFormat::kNone || wanted == ImageFormat::kProdosOrder) return container;
    // 0 and 2 are older archives' ways of saying 512.
    const fourbyt block_size = record.storage_type > 3 ? record.storage_type : 512;
    const std::string head = std::string(prgName) + ": '" + shown_name + "' (disk image) ";
    // The other containers take only blocks of 512. A storage_type of 1024 is refused with "has
    // blocks of 1024 bytes".
    if (block_size != 512) {
        container.refused = true;
        container.note = head + "has blocks of " + std::to_string(block_size) + " bytes, and a " +
                         DiskSuffix(wanted) + " file holds blocks of 512; not extracted";
        return container;
    }
    // A DOS order is given only to an image of kFloppyBlocks. Any other size falls back to ProDOS
    // order with a note and is still extracted, not refused.
    if (wanted == ImageFormat::kDosOrder && record.extra_type != kFloppyBlocks) {
        container.format = ImageFormat::kProdosOrder;
        container.note = head + "holds " + std::to_string(record.extra_type) +
                         " blocks, and only a disk of 280 has a DOS order; written in ProDOS order (.po)";
    }
    return container;
}

const char* DiskSuffix(ImageFormat format) {
    switch (format) {
        case ImageFormat::kProdosOrder: return ".po";
        case ImageFormat::kTwoImg: return ".2mg";
        case ImageFormat::kDosOrder: return ".do";
        case ImageFormat::kNone: break;
    }
    // kNone has no suffix.
    return nullptr;
}

}  // namespace tarlo
