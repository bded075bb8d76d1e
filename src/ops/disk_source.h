// What the suboption d stores of a file under the key "image=": the blocks
// of a .2mg file behind its header, a DOS-order floppy (.do, a .dsk unless
// only ProDOS order shows a ProDOS volume, or a .2mg of format 0) put in
// ProDOS order, anything else as it is; and what the record says of them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_handle.h"
#include "base/types.h"

namespace tarlo {

struct DiskSource {
    std::string refusal;     // why the file is not added: "holds a nibble image..."; empty when it is
    int fd = -1;             // where the blocks are read: the file, or reordered
    off_t offset = 0;        // where they start in it
    fourbyt length = 0;      // blocks × 512
    fourbyt blocks = 0;
    twobyt file_sys_id = 1;  // 1 ProDOS; 2 when the image holds a DOS 3.3 volume
    std::string unstored;    // what the record cannot hold of the file: "holds its 2IMG comment, which..."
    FileHandle reordered;    // the floppy in ProDOS order, in a file of no name
};

// Whether the suboption d reads containers: it is set, with the key "image=".
bool ReadsDiskContainers();

// The length of the container extension a stored name goes without (".2mg",
// ".do", ".dsk" or ".po", in any case); 0 for none, and for a name that is
// nothing else.
std::size_t ContainerExtension(std::string_view name);

// Another regular file in the directory of path that the key would store
// under the same name, ignoring case (GAMES.po beside GAMES.2mg), the first
// in sorted order; none when there is none or the directory cannot be read.
std::optional<std::string> OtherFileOfItsName(const std::string& path);

// Reads the file open at fd, of file_length bytes, found at path, whose
// extension tells its container.
DiskSource ReadDiskSource(int fd, const std::string& path, std::int64_t file_length);

}  // namespace tarlo
