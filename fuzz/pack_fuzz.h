// The body of the LZW packing fuzz targets: the packer's stream must be the
// tests' reference stream for the file and expand back to it, or the file
// stored when that stream would be longer. The first input byte sets how
// many times the rest is repeated (each copy XORed with its number), so that
// one input spans many chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/crc.h"
#include "codec/dispatch.h"
#include "codec/lzw_unpack.h"
#include "fuzz_support.h"
#include "nufx/format.h"

namespace fuzz {

using Packer = tarlo::PackResult (*)(tarlo::CodecContext& context, tarlo::ByteSource& source,
                                     tarlo::ByteSink& archive, tarlo::fourbyt length);

// copy_mask picks the count of copies, 1 + (first byte & copy_mask); method
// is the packer's thread_format; reference gives the expected stream.
template <typename Reference>
int CheckPacker(const std::uint8_t* data, std::size_t size, unsigned copy_mask, Packer packer, int method,
                Reference reference) {
    if (size == 0) return 0;
    FreshRun();
    const unsigned copies = 1 + (data[0] & copy_mask);
    std::vector<std::uint8_t> file;
    for (unsigned copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 1; i < size; ++i) file.push_back(static_cast<std::uint8_t>(data[i] ^ copy));
    }
    const auto length = static_cast<tarlo::fourbyt>(file.size());
    const int source = MemoryFile(file.data(), file.size());
    const int archive = ::memfd_create("pack-archive", 0);
    const int output = ::memfd_create("pack-out", 0);
    if (archive < 0 || output < 0) std::abort();

    tarlo::FdSource from(source);
    tarlo::FdSink to(archive);
    const tarlo::PackResult result = packer(Codecs(), from, to, length);
    const int used = result.method;
    const auto packed = static_cast<std::size_t>(::lseek(archive, 0, SEEK_CUR));
    if (packed != result.packed_size || packed > file.size()) std::abort();
    std::vector<std::uint8_t> stream(packed);
    if (::pread(archive, stream.data(), packed, 0) != static_cast<ssize_t>(packed)) std::abort();
    const std::vector<std::uint8_t> expected = reference(file);
    if (used == tarlo::kFormatStored) {
        if (stream != file || expected.size() <= file.size()) std::abort();
    } else {
        if (used != method || stream != expected) std::abort();
        ::lseek(archive, 0, SEEK_SET);
        const bool lzw2 = method == tarlo::kFormatLzw2;
        // LZW/2 threads carry the data's CRC in their header.
        const tarlo::twobyt crc = lzw2 ? tarlo::CalcCRC(0xFFFF, file.data(), file.size()) : 0;
        tarlo::FdSource stream_source(archive);
        tarlo::FdSink expanded_sink(output);
        AsProgram([&] {
            tarlo::unpak_SHK(Codecs(), stream_source, expanded_sink, result.packed_size, length, lzw2, crc);
        });
        std::vector<std::uint8_t> expanded(file.size() + 1);
        if (::pread(output, expanded.data(), expanded.size(), 0) != static_cast<ssize_t>(file.size())) std::abort();
        expanded.pop_back();
        if (expanded != file) std::abort();
    }
    ::close(output);
    ::close(archive);
    ::close(source);
    return 0;
}

}  // namespace fuzz
