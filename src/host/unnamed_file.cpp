// UnnamedFile.
#include "host/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/fatal.h"

namespace tarlo {

FileHandle UnnamedFile(const char* procedure) {
    const char* directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (directory == nullptr || *directory == '\0') directory = "/tmp";
    int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = std::string(directory) + "/tarlXXXXXX";
        // Where O_TMPFILE fails, mkostemp fills in the X's of name in place, which is why the
        // buffer must be writable.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        // The name goes at once; the open descriptor keeps the file until it is closed.
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) Fatal("Unable to make a temporary file", procedure);
    return FileHandle(fd);
}

}  // namespace tarlo
