// The archive a reading operation works on. Under the key "files", a disk
// image file named as the archive (.po, .do, .dsk, .hdv, .2mg, or any file
// whose content shows a volume) is read as an archive of one disk-image
// record, named after the file without its extension, holding its blocks
// in ProDOS order as GS/ShrinkIt stores a disk: every operation then treats
// it as it treats a record of an archive.
#pragma once

#include <memory>
#include <string>

#include "nufx/reader.h"

namespace tarlo {

struct OpenedArchive {
    std::unique_ptr<ArchiveList> archive;
    // For a disk image file, its container ("po", "2mg", "do", "dsk" or
    // "hdv"); empty for an archive.
    std::string image_container;
};

// Reads the archive: NuRead, with the run's reporter and salvage key;
// under the key "files" a file that does not start with a master header
// and is a disk image becomes an archive of one record. An image file that
// cannot be read is refused with a message and status 255.
OpenedArchive OpenArchive(const char* archive_name);

}  // namespace tarlo
