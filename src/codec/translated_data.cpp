// TranslateData: the translation into a temporary file of no name.
#include "codec/translated_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "codec/dispatch.h"

namespace tarlo {
namespace {

const char kProcedure[] = "PackFile";

// A file of no name for reading and writing, where the system allows one
// (O_TMPFILE), else one made and unlinked at once.
FileHandle UnnamedFile() {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || *directory == '\0') directory = "/tmp";
    int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = std::string(directory) + "/tarlXXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) Fatal("Unable to make a temporary file", kProcedure);
    return FileHandle(fd);
}

}  // namespace

TranslatedData TranslateData(CodecContext& context, ByteSource& source, fourbyt length) {
    TranslatedData translated;
    translated.file = UnnamedFile();
    const int fd = translated.file.get();
    FdSink sink(fd);
    FCopy(context, source, sink, length, CopyOptions{.translate = true, .lf_line_ends = true});
    onebyt* const buffer = context.buffer();
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) Fatal("Bad seek (translated data)", kProcedure);
    if (size > 0xFFFFFFFFLL) {
        errno = EFBIG;
        Fatal("File too large for an archive", kProcedure);
    }
    translated.length = static_cast<fourbyt>(size);
    // The CRC of the bytes as they will be packed.
    for (off_t at = 0; at < size;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(size - at, PAKBUFSIZ));
        const ssize_t got = ::pread(fd, buffer, piece, at);
        if (got <= 0) {
            if (got == 0) errno = 0;
            Fatal("Source read failed", kProcedure);
        }
        translated.crc = CalcCRC(translated.crc, buffer, static_cast<std::size_t>(got));
        at += got;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) Fatal("Bad seek (translated data)", kProcedure);
    return translated;
}

}  // namespace tarlo
