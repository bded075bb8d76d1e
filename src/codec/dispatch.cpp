// FCopy, UnpackFile and PackFile.
#include "codec/dispatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "codec/compress.h"
#include "codec/crlf.h"
#include "codec/kernel_copy.h"
#include "codec/lzw2_pack.h"
#include "codec/lzw_pack.h"
#include "codec/lzw_unpack.h"
#include "codec/spin.h"
#include "codec/squeeze.h"
#include "codec/translated_data.h"

namespace tarlo {

fourbyt packedSize = 0;

namespace {

// FCopy without the progress mark moves this many transfer blocks at once.
constexpr std::size_t kLargeBlocks = 4;

// Progress words go to standard output, flushed, only when verbose.
void Progress(const char* text) {
    if (!settings.verbose) return;
    std::printf("%s", text);
    std::fflush(stdout);
}

// Stores the source unchanged but for line ends (when translate), and records
// how many bytes that wrote: a translation can change the count.
int Store(int source, int archive, fourbyt length, onebyt* buffer, bool translate) {
    off_t start = ::lseek(archive, 0, SEEK_CUR);
    FCopy(source, archive, length, buffer, translate ? 1 : 0);
    off_t end = ::lseek(archive, 0, SEEK_CUR);
    packedSize = (start >= 0 && end >= start) ? static_cast<fourbyt>(end - start) : length;
    return kFormatStored;
}

// Methods 4 and 5: the UNIX compress stream with 12-bit or 16-bit codes.
// Method 5 stores the data instead when the stream is not usable (longer
// than the data, or no memory for the tables); so does method 4 when it
// could not write a stream at all.
int Compress(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name, bool translate) {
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
    return Store(source, archive, length, buffer, translate);
}

// Whether the kernel may copy length bytes from source to destination by
// itself: the bytes go out unchanged, and the source, a regular file, holds
// them all from its current position (a source that ends early takes the
// copy loop, which reports it exactly).
bool KernelMayCopy(int source, fourbyt length, const CopyOptions& options) {
    if (options.filter != nullptr || options.crc != nullptr) return false;
    if (options.translate && (settings.transfrom != -1 || settings.transto != -1)) return false;
    struct stat status;
    if (length == 0 || ::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const off_t position = ::lseek(source, 0, SEEK_CUR);
    return position >= 0 && status.st_size - position >= static_cast<off_t>(length);
}

}  // namespace

void FCopy(int source, int destination, fourbyt length, onebyt* buffer, int translate,
           void (*filter)(onebyt* block, std::size_t count)) {
    FCopy(source, destination, length, buffer, CopyOptions{.translate = translate != 0, .filter = filter});
}

void FCopy(int source, int destination, fourbyt length, onebyt* buffer, const CopyOptions& options) {
    static const char* procName = "FCopy";
    const bool translate = options.translate;
    if (translate) CrlfStart();
    // The progress mark turns once for every PAKBUFSIZ bytes. Without it,
    // the copy goes kLargeBlocks blocks at a time through a buffer of its
    // own: fewer calls into the kernel, and a buffer that still fits the
    // cache. A source that ends early must leave the destination as a copy
    // block by block would have: the whole blocks that arrived, and no more.
    // Bytes that go out unchanged are copied by the kernel where it can,
    // never passing through the buffer; the blocks and the progress mark
    // stay the same.
    std::size_t most = PAKBUFSIZ;
    if (!settings.verbose) {
        static Buffer large = Malloc(kLargeBlocks * PAKBUFSIZ);
        buffer = large.get();
        most = kLargeBlocks * PAKBUFSIZ;
    }
    // Bytes a filter or the CRC must see go through the buffer.
    bool in_kernel = KernelMayCopy(source, length, options);
    while (length > 0) {
        std::size_t block = length > most ? most : length;
        if (length > PAKBUFSIZ && settings.verbose) Spin();
        if (in_kernel) {
            // Without the progress mark, one request can take all that remains.
            const bool by_block = settings.verbose != 0;
            const std::size_t wanted = by_block ? block : length;
            bool write_failed = false;
            const std::size_t copied = KernelCopy(source, destination, wanted, write_failed);
            if (write_failed) Fatal(translate ? "Dest write failed (c)" : "Dest write failed (w)", procName);
            length -= static_cast<fourbyt>(copied);
            if (copied == wanted) continue;
            // The loop takes over, with what is left of the block whose mark
            // has already turned.
            in_kernel = false;
            if (!by_block) continue;
            block -= copied;
        }
        const ssize_t got = ReadFull(source, buffer, block);
        const bool short_read = got != static_cast<ssize_t>(block);
        if (short_read) block = got > 0 ? static_cast<std::size_t>(got) / PAKBUFSIZ * PAKBUFSIZ : 0;
        if (options.crc != nullptr && block > 0) *options.crc = CalcCRC(*options.crc, buffer, block);
        if (options.filter != nullptr && block > 0) options.filter(buffer, block);
        if (translate) {
            if (block > 0 && crlf(destination, buffer, block, options.lf_line_ends) != static_cast<ssize_t>(block)) {
                Fatal("Dest write failed (c)", procName);
            }
        } else if (block > 0 && WriteFull(destination, buffer, block) != static_cast<ssize_t>(block)) {
            Fatal("Dest write failed (w)", procName);
        }
        if (short_read) Fatal("Source read failed", procName);
        length -= static_cast<fourbyt>(block);
    }
    if (translate) CrlfFinish(destination);
}

UnpackResult UnpackFile(int archive, int output, const THblock& thread, int method, onebyt* buffer,
                        const char* name, const UnpackOptions& options) {
    UnpackResult result;
    switch (method) {
        case kFormatStored:
            Progress("extracting...");
            FCopy(archive, output, thread.comp_thread_eof, buffer,
                  CopyOptions{.translate = options.translate,
                              .lf_line_ends = options.lf_line_ends,
                              .crc = options.want_crc ? &result.crc : nullptr});
            result.written = thread.comp_thread_eof;
            break;
        case kFormatSqueeze:
            Progress("unsqueezing...");
            result = unpak_SQU(archive, output, thread.comp_thread_eof, options);
            break;
        case kFormatLzw1:
            Progress("unshrinking (I)...");
            result = unpak_SHK(archive, output, thread.comp_thread_eof, thread.thread_eof, buffer, 0,
                               thread.thread_crc, options);
            break;
        case kFormatLzw2:
            Progress("unshrinking (II)...");
            result = unpak_SHK(archive, output, thread.comp_thread_eof, thread.thread_eof, buffer, 1,
                               thread.thread_crc, options);
            break;
        case kFormatCompress12:
        case kFormatCompress16:
            Progress("uncompressing...");
            result = u_expand(archive, output, thread.comp_thread_eof, name, thread.thread_eof, options);
            break;
        default:
            if (!options.quiet) {
                std::fflush(stdout);
                std::fprintf(stderr, "Unknown uncompression method %d\n", method);
            }
            ::lseek(archive, static_cast<off_t>(thread.comp_thread_eof), SEEK_CUR);
            result.Note(Damage::kUnknownMethod);
            result.expanded = false;
            return result;
    }
    // The stored bytes copied as they are (suboption u) have a length of
    // their own.
    if (method == thread.thread_format && result.expanded) result.CheckLength(thread.thread_eof);
    return result;
}

namespace {

// Packs with the method asked for; translate tells whether stored data goes
// through the line-end translation.
int PackWith(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name, bool translate) {
    switch (static_cast<unsigned>(method)) {
        case kFormatStored:
            Progress("storing...");
            return Store(source, archive, length, buffer, translate);
        case kFormatSqueeze:
            if (settings.verbose) {
                Progress("[can't squeeze; storing]...");
            } else {
                std::printf("WARNING: can't squeeze; files stored uncompressed\n");
            }
            return Store(source, archive, length, buffer, translate);
        case kFormatLzw1:
            Progress("shrinking...");
            return pak_SHK(source, archive, length, buffer);
        case kFormatLzw2:
            if (settings.packLzw2) {
                Progress("shrinking (II)...");
                return pak_LZW2(source, archive, length, buffer);
            }
            if (settings.verbose) {
                Progress("[can't do LZW II; storing]...");
            } else {
                std::printf("WARNING: can't do LZW II; files stored uncompressed\n");
            }
            return Store(source, archive, length, buffer, translate);
        case kFormatCompress12:
        case kFormatCompress16:
            return Compress(source, archive, length, method, buffer, name, translate);
        default:
            std::fflush(stdout);
            std::fprintf(stderr, "\nUnknown compression method %d\n", method);
            std::fprintf(stderr, "Aborting.\n");
            Quit(-1);
    }
}

}  // namespace

int PackFile(int source, int archive, fourbyt length, int method, onebyt* buffer, const char* name,
             const PackOptions& options, PackedData* packed) {
    const bool translating = settings.transfrom != -1 || settings.transto != -1;
    if (!options.lf_line_ends || !translating) {
        const int used = PackWith(source, archive, length, method, buffer, name, true);
        if (packed != nullptr) *packed = PackedData{.thread_eof = used == kFormatStored ? packedSize : length};
        return used;
    }
    // The data is translated whole before it is packed, whatever the method,
    // so that every method packs the same bytes and thread_eof is their length.
    TranslatedData translated = TranslateData(source, length, buffer);
    const int used = PackWith(translated.file.get(), archive, translated.length, method, buffer, name, false);
    if (packed != nullptr) {
        *packed = PackedData{.thread_eof = translated.length, .translated = true, .crc = translated.crc};
    }
    return used;
}

}  // namespace tarlo
