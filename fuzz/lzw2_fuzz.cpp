// Fuzz target: unpak_SHK on an LZW/2 thread (see lzw_fuzz.h for the input).
#include "lzw_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::UnpackLzw(data, size, 1);
}
