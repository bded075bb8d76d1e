// Fuzz target: pak_SHK, checked against the reference LZW/1 coder and by
// expanding its stream again. The first input byte sets how many times the
// rest is repeated (1 to 8, each copy XORed with its number), so that one
// input spans many chunks, coded by both of the packer's ways in turn.
#include "codec/lzw_pack.h"
#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_unpack.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FreshRun();
    const unsigned copies = 1 + (data[0] & 7);
    std::vector<std::uint8_t> file;
    for (unsigned copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 1; i < size; ++i) file.push_back(static_cast<std::uint8_t>(data[i] ^ copy));
    }
    const auto length = static_cast<tarlo::fourbyt>(file.size());
    const int source = fuzz::MemoryFile(file.data(), file.size());
    const int archive = ::memfd_create("lzw1-archive", 0);
    const int output = ::memfd_create("lzw1-out", 0);
    if (archive < 0 || output < 0) std::abort();

    const int method = tarlo::pak_SHK(source, archive, length, tarlo::pakbuf);
    const auto packed = static_cast<std::size_t>(::lseek(archive, 0, SEEK_CUR));
    if (packed != tarlo::packedSize || packed > file.size()) std::abort();
    std::vector<std::uint8_t> stream(packed);
    if (::pread(archive, stream.data(), packed, 0) != static_cast<ssize_t>(packed)) std::abort();
    if (method == 0) {
        if (stream != file) std::abort();
    } else {
        if (method != 2 || stream != tarlo::lzwtest::EncodeLzw1(file)) std::abort();
        ::lseek(archive, 0, SEEK_SET);
        fuzz::AsProgram([&] { tarlo::unpak_SHK(archive, output, tarlo::packedSize, length, tarlo::pakbuf, 0, 0); });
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
