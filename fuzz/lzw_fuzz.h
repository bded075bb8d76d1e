// The body of the LZW/1 and LZW/2 fuzz targets. The input starts with an
// 8-byte header: thread_eof (3 bytes), thread_crc (2), line-end settings
// (1) and a signed change to comp_thread_eof (2); the stream follows. The
// decoder may read no more than comp_thread_eof bytes, and without line-end
// translation may write no more than thread_eof.
#pragma once

#include "codec/lzw_unpack.h"
#include "fuzz_support.h"

namespace fuzz {

inline int UnpackLzw(const std::uint8_t* data, std::size_t size, int lzw2) {
    FreshRun();
    InputHeader header(data, size);
    const tarlo::fourbyt thread_eof = header.Take(3);
    const auto thread_crc = static_cast<tarlo::twobyt>(header.Take(2));
    const std::uint32_t conventions = header.Take(1);
    const auto change = static_cast<std::int16_t>(header.Take(2));
    tarlo::CodecContext& codecs = Codecs();
    codecs.options.transfrom = Convention(conventions);
    codecs.options.transto = Convention(conventions >> 4);

    // The stream sits behind a few bytes of another thread, as in an archive.
    const std::size_t stream_size = header.rest_size();
    std::vector<std::uint8_t> file(16, 0xEE);
    file.insert(file.end(), header.rest(), header.rest() + stream_size);
    const std::int64_t comp = std::max<std::int64_t>(0, static_cast<std::int64_t>(stream_size) + change);
    const int archive = MemoryFile(file.data(), file.size(), 16);
    const int output = ::memfd_create("lzw-out", 0);
    if (output < 0) std::abort();
    tarlo::FdSource source(archive);
    tarlo::FdSink sink(output);
    AsProgram([&] {
        tarlo::unpak_SHK(codecs, source, sink, static_cast<tarlo::fourbyt>(comp), thread_eof, lzw2, thread_crc);
    });
    if (::lseek(archive, 0, SEEK_CUR) > 16 + comp) std::abort();
    const bool translated = codecs.options.translating();
    if (!translated && ::lseek(output, 0, SEEK_CUR) > static_cast<off_t>(thread_eof)) std::abort();
    ::close(output);
    ::close(archive);
    return 0;
}

}  // namespace fuzz
