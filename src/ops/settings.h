// The settings a user can choose, with their defaults; the command line and
// TARLOOPT fill them in once, and operations read them.
#pragma once

#include <string>

#include "base/types.h"

namespace tarlo {

// The container the key "image=FORMAT" asks for disk images.
enum class ImageFormat { kNone, kProdosOrder, kTwoImg, kDosOrder };

struct Settings {
    twobyt verbose = 1;        // progress and detail messages
    twobyt interact = 1;       // ask before overwriting a file
    twobyt doSubdir = 1;       // descend into directories (no operation reads it)
    twobyt dopack = 1;         // compress added files with packMethod
    twobyt doExpand = 0;       // names match as leading parts of stored names
    twobyt doMessages = 0;     // work on comments instead of file data
    std::int16_t packMethod = 2;
    twobyt diskData = 0;       // mark added files as disk images
    std::int16_t transfrom = -1;  // line-end convention of the data read
    std::int16_t transto = -1;    // line-end convention to write when adding
    fourbyt defFileType = 0;
    fourbyt defAuxType = 0;

    // Extension keys of TARLOOPT, all off unless named there.
    bool longNames = false;     // "longnames": extracted names keep their whole length
    bool typeSuffixes = false;  // "types": host names carry the '#' type suffix
    bool appleDouble = false;   // "appledouble": an AppleDouble sidecar ._NAME beside each file
    bool prodosNames = false;   // "prodos": added trees are stored with ProDOS names
    bool packLzw2 = false;      // "lzw2": method 3 compresses instead of storing
    bool salvage = false;       // "salvage": reading goes on past a damaged record
    bool lfLineEnds = false;    // "lf": this system's line end is LF, not CR LF
    bool volumeFiles = false;   // "files": the files inside disk images are listed, tested and extracted,
                                // and a disk image file is read as an archive of one disk-image record
    // "image=po|2mg|do": disk images are extracted into that container, and
    // the suboption d reads the container it is given.
    ImageFormat diskImages = ImageFormat::kNone;

    // Long options of the command line.
    std::string directory;      // -C DIR: extract into DIR, add from DIR; empty for the current one
    bool jsonListing = false;   // --json: the table of contents as JSON Lines
};

extern Settings settings;

// Puts a setting back when the scope ends, however it ends.
template <typename T>
class SettingGuard {
public:
    explicit SettingGuard(T& setting) : setting_(setting), saved_(setting) {}
    ~SettingGuard() { setting_ = saved_; }
    SettingGuard(const SettingGuard&) = delete;
    SettingGuard& operator=(const SettingGuard&) = delete;

private:
    T& setting_;
    T saved_;
};

}  // namespace tarlo
