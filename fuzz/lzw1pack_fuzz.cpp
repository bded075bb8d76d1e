// Fuzz target: pak_SHK, checked against the reference LZW/1 coder and by
// expanding its stream again. The input is repeated up to 8 times, so that
// one input spans many chunks, coded by both of the packer's ways in turn.
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_pack.h"
#include "pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::CheckPacker(data, size, 7, tarlo::pak_SHK, tarlo::kFormatLzw1,
                             [](const tarlo::lzwtest::Bytes& file) { return tarlo::lzwtest::EncodeLzw1(file); });
}
