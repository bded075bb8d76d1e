// OpenArchiveInput. The spool is an unlinked file in TMPDIR (or /tmp): a pipe
// cannot seek, and the file leaves nothing behind however the run ends.
#include "host/archive_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/file_handle.h"

namespace tarlo {
namespace {

const char* const procName = "OpenArchiveInput";

int OpenSpool() {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || *directory == '\0') directory = "/tmp";
    int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = std::string(directory) + "/tarloXXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

int OpenArchiveInput(const char* name) {
    if (std::strcmp(name, kStandardInputName) != 0) return ::open(name, O_RDONLY | O_CLOEXEC);
    FileHandle spool(OpenSpool());
    if (!spool.is_open()) Fatal("Unable to make a file for standard input", procName);
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fatal("Unable to read standard input", procName);
        if (got == 0) break;
        if (WriteFull(spool.get(), buffer.data(), static_cast<std::size_t>(got)) != got) {
            Fatal("Unable to keep standard input", procName);
        }
    }
    if (::lseek(spool.get(), 0, SEEK_SET) < 0) Fatal("Unable to keep standard input", procName);
    return spool.release();
}

}  // namespace tarlo
