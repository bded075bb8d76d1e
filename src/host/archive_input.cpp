// OpenArchiveInput. The spool is an unlinked file in TMPDIR (or /tmp): a pipe
// cannot seek, and the file leaves nothing behind however the run ends.
#include "host/archive_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
constexpr std::size_t kChunk = std::size_t{1} << 20;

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

void Keep(int spool, const void* bytes, std::size_t count) {
    if (WriteFull(spool, bytes, count) != static_cast<ssize_t>(count)) Fatal("Unable to keep standard input", procName);
}

}  // namespace

SpoolRefusal SpoolStream(int input, int spool, SignatureCheck shows_archive, const SpoolLimits& limits) {
    // The first bytes are judged before any is kept: endless input that is
    // no archive (a device of zeros, say) costs no more than they do.
    std::vector<onebyt> first(limits.window);
    const ssize_t first_got = ReadFull(input, first.data(), first.size());
    const auto first_size = static_cast<std::size_t>(std::max<ssize_t>(first_got, 0));
    // A short count is the end of the input unless errno names a failure.
    if (first_got < 0 || (first_size < first.size() && errno != 0)) Fatal("Unable to read standard input", procName);
    if (first_size == first.size() && !shows_archive(first.data(), first_size)) return SpoolRefusal::kNoSignature;
    std::uint64_t total = first_size;
    if (total > limits.most) return SpoolRefusal::kTooLong;
    Keep(spool, first.data(), first_size);
    if (first_size < first.size()) return SpoolRefusal::kNone;

    std::vector<char> buffer(kChunk);
    while (true) {
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fatal("Unable to read standard input", procName);
        if (got == 0) return SpoolRefusal::kNone;
        total += static_cast<std::uint64_t>(got);
        if (total > limits.most) return SpoolRefusal::kTooLong;
        Keep(spool, buffer.data(), static_cast<std::size_t>(got));
    }
}

int OpenArchiveInput(const char* name, SignatureCheck shows_archive, SpoolRefusal& refusal) {
    refusal = SpoolRefusal::kNone;
    if (std::strcmp(name, kStandardInputName) != 0) return ::open(name, O_RDONLY | O_CLOEXEC);
    FileHandle spool(OpenSpool());
    if (!spool.is_open()) Fatal("Unable to make a file for standard input", procName);
    refusal = SpoolStream(STDIN_FILENO, spool.get(), shows_archive);
    if (refusal != SpoolRefusal::kNone) return -1;
    if (::lseek(spool.get(), 0, SEEK_SET) < 0) Fatal("Unable to keep standard input", procName);
    return spool.release();
}

}  // namespace tarlo
