// FCopy, UnpackFile and PackFile.
#include "codec/dispatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "codec/compress.h"
#include "codec/crlf.h"
#include "codec/kernel_copy.h"
#include "codec/lzw2_pack.h"
#include "codec/lzw_pack.h"
#include "codec/lzw_unpack.h"
#include "codec/squeeze.h"
#include "codec/translated_data.h"

namespace tarlo {
namespace {

// FCopy without the progress mark moves this many transfer blocks at once.
constexpr std::size_t kLargeBlocks = 4;

// Stores the source unchanged but for line ends (when translate), and tells
// how many bytes that wrote: a translation can change the count.
PackResult Store(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, bool translate) {
    const off_t start = archive.Tell();
    FCopy(context, source, archive, length, translate ? 1 : 0);
    const off_t end = archive.Tell();
    return {kFormatStored, (start >= 0 && end >= start) ? static_cast<fourbyt>(end - start) : length};
}

// Methods 4 and 5: the UNIX compress stream with 12-bit or 16-bit codes.
// Method 5 stores the data instead when the stream is not usable (longer
// than the data, or no memory for the tables); so does method 4 when it
// could not write a stream at all.
PackResult Compress(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int method,
                    const char* name, bool translate) {
    static const char* const procName = "PackFile";
    context.Progress(Step::kCompressing);
    const off_t source_start = source.Tell();
    const off_t archive_start = archive.Tell();
    const int maxbits = method == kFormatCompress12 ? 12 : 16;
    fourbyt packed_size = 0;
    const int status = u_compress(context, source, archive, length, maxbits, name, packed_size);
    if (status == 0 || (method == kFormatCompress12 && status != kCompressNoMemory)) return {method, packed_size};
    context.Progress(Step::kStoring);
    if (!source.Seek(source_start) || !archive.Seek(archive_start)) Fatal("Bad seek (store instead)", procName);
    return Store(context, source, archive, length, translate);
}

// Whether the kernel may copy length bytes from source to destination by
// itself: both are descriptors, the bytes go out unchanged, and the source,
// a regular file, holds them all from its current position (a source that
// ends early takes the copy loop, which reports it exactly).
bool KernelMayCopy(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
                   const CopyOptions& options) {
    if (source.Descriptor() < 0 || destination.Descriptor() < 0) return false;
    if (options.filter != nullptr || options.crc != nullptr) return false;
    if (options.translate && context.options.translating()) return false;
    struct stat status;
    if (length == 0 || ::fstat(source.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const off_t position = source.Tell();
    return position >= 0 && status.st_size - position >= static_cast<off_t>(length);
}

}  // namespace

void FCopy(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length, int translate,
           void (*filter)(onebyt* block, std::size_t count)) {
    FCopy(context, source, destination, length, CopyOptions{.translate = translate != 0, .filter = filter});
}

void FCopy(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
           const CopyOptions& options) {
    static const char* const procName = "FCopy";
    const bool translate = options.translate;
    const bool verbose = context.options.verbose;
    if (translate) CrlfStart(context);
    // The progress mark turns once for every PAKBUFSIZ bytes. Without it,
    // the copy goes kLargeBlocks blocks at a time through a larger buffer:
    // fewer calls into the kernel, and a buffer that still fits the cache.
    // A source that ends early must leave the destination as a copy block
    // by block would have: the whole blocks that arrived, and no more.
    // Bytes that go out unchanged are copied by the kernel where it can,
    // never passing through the buffer; the blocks and the progress mark
    // stay the same.
    std::size_t most = PAKBUFSIZ;
    onebyt* buffer = context.buffer();
    if (!verbose) {
        buffer = context.large_buffer(kLargeBlocks);
        most = kLargeBlocks * PAKBUFSIZ;
    }
    // Bytes a filter or the CRC must see go through the buffer.
    bool in_kernel = KernelMayCopy(context, source, destination, length, options);
    while (length > 0) {
        std::size_t block = length > most ? most : length;
        if (length > PAKBUFSIZ && verbose) context.Spin();
        if (in_kernel) {
            // Without the progress mark, one request can take all that remains.
            const bool by_block = verbose;
            const std::size_t wanted = by_block ? block : length;
            bool write_failed = false;
            const std::size_t copied =
                KernelCopy(context, source.Descriptor(), destination.Descriptor(), wanted, write_failed);
            if (write_failed) Fatal(translate ? "Dest write failed (c)" : "Dest write failed (w)", procName);
            length -= static_cast<fourbyt>(copied);
            if (copied == wanted) continue;
            // The loop takes over, with what is left of the block whose mark
            // has already turned.
            in_kernel = false;
            if (!by_block) continue;
            block -= copied;
        }
        const ssize_t got = source.Read(buffer, block);
        const bool short_read = got != static_cast<ssize_t>(block);
        if (short_read) block = got > 0 ? static_cast<std::size_t>(got) / PAKBUFSIZ * PAKBUFSIZ : 0;
        if (options.crc != nullptr && block > 0) *options.crc = CalcCRC(*options.crc, buffer, block);
        if (options.filter != nullptr && block > 0) options.filter(buffer, block);
        if (translate) {
            if (block > 0 &&
                crlf(context, destination, buffer, block, options.lf_line_ends) != static_cast<ssize_t>(block)) {
                Fatal("Dest write failed (c)", procName);
            }
        } else if (block > 0 && destination.Write(buffer, block) != static_cast<ssize_t>(block)) {
            Fatal("Dest write failed (w)", procName);
        }
        if (short_read) Fatal("Source read failed", procName);
        length -= static_cast<fourbyt>(block);
    }
    if (translate) CrlfFinish(context, destination);
}

UnpackResult UnpackFile(CodecContext& context, ByteSource& archive, ByteSink& output, const THblock& thread,
                        int method, const char* name, const UnpackOptions& options) {
    UnpackResult result;
    switch (method) {
        case kFormatStored:
            context.Progress(Step::kExtracting);
            FCopy(context, archive, output, thread.comp_thread_eof,
                  CopyOptions{.translate = options.translate,
                              .lf_line_ends = options.lf_line_ends,
                              .crc = options.want_crc ? &result.crc : nullptr});
            result.written = thread.comp_thread_eof;
            break;
        case kFormatSqueeze:
            context.Progress(Step::kUnsqueezing);
            result = unpak_SQU(context, archive, output, thread.comp_thread_eof, options);
            break;
        case kFormatLzw1:
            context.Progress(Step::kUnshrinking1);
            result = unpak_SHK(context, archive, output, thread.comp_thread_eof, thread.thread_eof, 0,
                               thread.thread_crc, options);
            break;
        case kFormatLzw2:
            context.Progress(Step::kUnshrinking2);
            result = unpak_SHK(context, archive, output, thread.comp_thread_eof, thread.thread_eof, 1,
                               thread.thread_crc, options);
            break;
        case kFormatCompress12:
        case kFormatCompress16:
            context.Progress(Step::kUncompressing);
            result = u_expand(context, archive, output, thread.comp_thread_eof, name, thread.thread_eof, options);
            break;
        default:
            if (!options.quiet) context.Tell(Notice{.kind = NoticeKind::kUnknownUnpackMethod, .number = method});
            {
                const off_t at = archive.Tell();
                if (at >= 0) archive.Seek(at + static_cast<off_t>(thread.comp_thread_eof));
            }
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
PackResult PackWith(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int method,
                    const char* name, bool translate) {
    switch (static_cast<unsigned>(method)) {
        case kFormatStored:
            context.Progress(Step::kStoring);
            return Store(context, source, archive, length, translate);
        case kFormatSqueeze:
            if (context.options.verbose) {
                context.Progress(Step::kCannotSqueeze);
            } else {
                context.Tell(Notice{.kind = NoticeKind::kCannotSqueeze});
            }
            return Store(context, source, archive, length, translate);
        case kFormatLzw1:
            context.Progress(Step::kShrinking1);
            return pak_SHK(context, source, archive, length);
        case kFormatLzw2:
            if (context.options.packLzw2) {
                context.Progress(Step::kShrinking2);
                return pak_LZW2(context, source, archive, length);
            }
            if (context.options.verbose) {
                context.Progress(Step::kCannotShrink2);
            } else {
                context.Tell(Notice{.kind = NoticeKind::kCannotShrink2});
            }
            return Store(context, source, archive, length, translate);
        case kFormatCompress12:
        case kFormatCompress16:
            return Compress(context, source, archive, length, method, name, translate);
        default:
            context.Tell(Notice{.kind = NoticeKind::kUnknownPackMethod, .number = method});
            throw Refusal(-1);
    }
}

}  // namespace

PackedData PackFile(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int method,
                    const char* name, const PackOptions& options) {
    if (!options.lf_line_ends || !context.options.translating()) {
        const PackResult packed = PackWith(context, source, archive, length, method, name, true);
        return PackedData{.method = packed.method,
                          .packed_size = packed.packed_size,
                          .thread_eof = packed.method == kFormatStored ? packed.packed_size : length};
    }
    // The data is translated whole before it is packed, whatever the method,
    // so that every method packs the same bytes and thread_eof is their length.
    TranslatedData translated = TranslateData(context, source, length);
    FdSource translated_source(translated.file.get());
    const PackResult packed = PackWith(context, translated_source, archive, translated.length, method, name, false);
    return PackedData{.method = packed.method,
                      .packed_size = packed.packed_size,
                      .thread_eof = translated.length,
                      .translated = true,
                      .crc = translated.crc};
}

}  // namespace tarlo
