// FCopy, UnpackFile and PackFile.
#include "codec/dispatch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "codec/compress.h"
#include "codec/crlf.h"
#include "codec/lzw_pack.h"
#include "codec/lzw_unpack.h"
#include "codec/spin.h"
#include "codec/squeeze.h"

namespace tarlo {

fourbyt packedSize = 0;

namespace {

// Progress words go to standard output, flushed, only when verbose.
void Progress(const char* text) {
    if (!settings.verbose) return;
    std::printf("%s", text);
    std::fflush(stdout);
}

// Stores the source unchanged but for line ends, and records how many bytes
// that wrote: a translation can change the count.
int Store(int source, int archive, fourbyt length, onebyt* buffer) {
    off_t start = ::lseek(archive, 0, SEEK_CUR);
    FCopy(source, archive, length, buffer, 1);
    off_t end = ::lseek(archive, 0, SEEK_CUR);
    packedSize = (start >= 0 && end >= start) ? static_cast<fourbyt>(end - start) : length;
    return kFormatStored;
}

// Methods 4 and 5: the UNIX compress stream with 12-bit or 16-bit codes.
// Method 5 stores the data instead when the stream is not usable (longer
// than the data, or no memory for the tables); so does method 4 when it
// could not write a stream at all.
int Compress(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name) {
    static const char* procName = "PackFile";
    Progress("compressing...");
    const off_t source_start = ::lseek(source, 0, SEEK_CUR);
    const off_t archive_start = ::lseek(archive, 0, SEEK_CUR);
    const int maxbits = method == kFormatCompress12 ? 12 : 16;
    const int status = u_compress(source, archive, length, maxbits, name);
    if (status == 0 || (method == kFormatCompress12 && status != kCompressNoMemory)) return method;
    Progress("storing...");
    if (::lseek(source, source_start, SEEK_SET) < 0 || ::lseek(archive, archive_start, SEEK_SET) < 0) {
        Fatal("Bad seek (store instead)", procName);
    }
    return Store(source, archive, length, buffer);
}

}  // namespace

void FCopy(int source, int destination, fourbyt length, onebyt* buffer, int translate) {
    static const char* procName = "FCopy";
    if (translate) CrlfStart();
    while (length > 0) {
        std::size_t block = length > PAKBUFSIZ ? PAKBUFSIZ : length;
        if (length > PAKBUFSIZ && settings.verbose) Spin();
        if (ReadFull(source, buffer, block) != static_cast<ssize_t>(block)) Fatal("Source read failed", procName);
        if (translate) {
            if (crlf(destination, buffer, block) != static_cast<ssize_t>(block)) {
                Fatal("Dest write failed (c)", procName);
            }
        } else if (WriteFull(destination, buffer, block) != static_cast<ssize_t>(block)) {
            Fatal("Dest write failed (w)", procName);
        }
        length -= static_cast<fourbyt>(block);
    }
    if (translate) CrlfFinish(destination);
}

int UnpackFile(int archive, int output, const THblock& thread, int method, onebyt* buffer, const char* name) {
    switch (method) {
        case kFormatStored:
            Progress("extracting...");
            FCopy(archive, output, thread.comp_thread_eof, buffer, 1);
            return 1;
        case kFormatSqueeze:
            Progress("unsqueezing...");
            unpak_SQU(archive, output, thread.comp_thread_eof);
            return 1;
        case kFormatLzw1:
            Progress("unshrinking (I)...");
            unpak_SHK(archive, output, thread.comp_thread_eof, thread.thread_eof, buffer, 0, thread.thread_crc);
            return 1;
        case kFormatLzw2:
            Progress("unshrinking (II)...");
            unpak_SHK(archive, output, thread.comp_thread_eof, thread.thread_eof, buffer, 1, thread.thread_crc);
            return 1;
        case kFormatCompress12:
        case kFormatCompress16:
            Progress("uncompressing...");
            return u_decompress(archive, output, thread.comp_thread_eof, name) == 0 ? 1 : 0;
        default:
            std::fflush(stdout);
            std::fprintf(stderr, "Unknown uncompression method %d\n", method);
            ::lseek(archive, static_cast<off_t>(thread.comp_thread_eof), SEEK_CUR);
            return 0;
    }
}

int PackFile(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name) {
    switch (static_cast<unsigned>(method)) {
        case kFormatStored:
            Progress("storing...");
            return Store(source, archive, length, buffer);
        case kFormatSqueeze:
            if (settings.verbose) {
                Progress("[can't squeeze; storing]...");
            } else {
                std::printf("WARNING: can't squeeze; files stored uncompressed\n");
            }
            return Store(source, archive, length, buffer);
        case kFormatLzw1:
            Progress("shrinking...");
            return pak_SHK(source, archive, length, buffer);
        case kFormatLzw2:
            if (settings.verbose) {
                Progress("[can't do LZW II; storing]...");
            } else {
                std::printf("WARNING: can't do LZW II; files stored uncompressed\n");
            }
            return Store(source, archive, length, buffer);
        case kFormatCompress12:
        case kFormatCompress16:
            return Compress(source, archive, length, method, buffer, name);
        default:
            std::fflush(stdout);
            std::fprintf(stderr, "\nUnknown compression method %d\n", method);
            std::fprintf(stderr, "Aborting.\n");
            Quit(-1);
    }
}

}  // namespace tarlo
