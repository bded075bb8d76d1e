// The container a disk image is extracted into under the key "image=": its
// ProDOS blocks as stored (.po), behind a 2IMG header (.2mg) or in DOS 3.3
// sector order (.do), and what is said when a record cannot have the one
// asked for.
#pragma once

#include <string>

#include "nufx/reader.h"
#include "ops/settings.h"

namespace tarlo {

struct DiskContainer {
    ImageFormat format = ImageFormat::kNone;  // kNone: the image is written as it always was
    bool refused = false;                     // not extracted: its blocks do not fit the container
    std::string note;                         // why the record has not the container asked for
};

// The container for a record's disk image when wanted is asked for.
DiskContainer ChooseDiskContainer(ImageFormat wanted, const RHblock& record, const std::string& shown_name);

// The extension of a container's files: ".po", ".2mg" or ".do" (null for kNone).
const char* DiskSuffix(ImageFormat format);

}  // namespace tarlo
