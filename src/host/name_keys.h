// The extension keys that shape the names and files an extracted member
// becomes: handed to the host services by whoever read them.
#pragma once

namespace tarlo {

struct NameKeys {
    bool longNames = false;     // names keep their whole length instead of 8.3
    bool typeSuffixes = false;  // names carry the '#' type suffix
    bool appleDouble = false;   // an AppleDouble sidecar ._NAME beside each file
    const char* diskSuffix = nullptr;  // the container's extension a disk image takes (".2mg"); null for none

    // Whether extracted files keep what their record says beyond the data.
    bool KeepsAttributes() const { return typeSuffixes || appleDouble; }
};

}  // namespace tarlo
