// Fuzz target: pak_LZW2, checked against the tests' model of GS/ShrinkIt's
// LZW/2 streams and by expanding its stream again. The input is repeated up
// to 16 times, so that it can fill the string table.
#include "codec/lzw2_pack.h"
#include "codec/lzw2_test_encoder.h"
#include "pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = [](const tarlo::lzwtest::Bytes& file) { return tarlo::lzwtest::EncodeGsLzw2(file).stream; };
    return fuzz::CheckPacker(data, size, 15, tarlo::pak_LZW2, tarlo::kFormatLzw2, model);
}
