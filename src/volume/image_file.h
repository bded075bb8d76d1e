// A disk image kept on its own, as emulators keep it, told by its content
// first and its name second: a 2IMG header (.2mg) says its order and where
// its blocks lie; .po and .hdv hold ProDOS order, .do DOS order, and a .dsk
// DOS order unless only ProDOS order shows a ProDOS volume directory at
// block 2. A file of another name is an image when its content shows a
// volume: a ProDOS volume directory at block 2 (in ProDOS order, or in DOS
// order in a 140 KB floppy), or a DOS 3.3 VTOC in a 140 KB floppy (read as
// a .dsk).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_source.h"
#include "volume/block_device.h"

namespace tarlo {

struct ImageFile {
    // A disk image: named as one, or showing a volume. A file named as
    // an image that cannot be read as one is recognised, with a refusal.
    bool recognised = false;
    std::string refusal;  // "holds nibbles (2IMG format 2), not blocks"; empty when readable
    // "2mg", "po", "hdv", "do" or "dsk": the name's, or what the content
    // showed ("2mg", "po", "do" or "dsk") when the name says nothing.
    std::string container;
    SectorOrder order = SectorOrder::kProdos;
    off_t start = 0;          // where the image's bytes start in the file
    std::uint64_t length = 0;  // and how many there are
};

// Tells whether the file in source, found under name (only its extension
// counts, in any case), is a disk image, and where its blocks are.
ImageFile RecogniseImageFile(ByteSource& source, std::string_view name);

// Whether name ends in an extension of a disk image file: .2mg, .po,
// .hdv, .do or .dsk, in any case.
bool NamedAsImageFile(std::string_view name);

}  // namespace tarlo
