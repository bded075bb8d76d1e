// TranslateData: the translation into a temporary file of no name.
#include "codec/translated_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "codec/dispatch.h"
#include "host/unnamed_file.h"

namespace tarlo {
namespace {

const char kProcedure[] = "PackFile";

}  // namespace

// Copies through FCopy with LF line ends into the unnamed file, takes the length from a seek to
// its end, then reads the file back to compute the CRC. pread reads at an offset and leaves the
// file position where the end seek put it, so the final lseek is what leaves the file at its
// start.
TranslatedData TranslateData(CodecContext& context, ByteSource& source, fourbyt length) {
    TranslatedData translated;
    translated.file = UnnamedFile(kProcedure);
    const int fd = translated.file.get();
    FdSink sink(fd);
    FCopy(context, source, sink, length, CopyOptions{.translate = true, .lf_line_ends = true});
    onebyt* const buffer = context.buffer();
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) Fatal("Bad seek (translated data)", kProcedure);
    // thread_eof holds only 32 bits. No call has failed here, so errno is set to EFBIG before the
    // fatal report.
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
            // A zero read means the file ended before its measured size. No call set errno in that
            // case, so it is cleared.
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
