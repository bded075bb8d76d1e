// The host byte-order check and the byte copiers that follow it.
#include "base/byteorder.h"

#include <cstring>
#include <limits>


namespace tarlo {

// Each type's largest value is stepped by one: an unsigned type of exactly the intended width
// wraps to 0, so a nonzero result means the type is wider. Storing 4096 or 65536 catches a type
// too narrow to hold them, which would wrap them to 0.
std::vector<std::string> CheckHostTypes() {
    std::vector<std::string> warnings;
    auto warn = [&](const char* type) {
        warnings.push_back(std::string("WARNING: typedef ") + type + " may be set incorrectly");
    };
    onebyt one = 255;
    ++one;
    if (one != 0) warn("onebyt");
    twobyt two = 65535;
    ++two;
    if (two != 0) warn("twobyt");
    two = 4096;
    if (two == 0) warn("twobyt");
    fourbyt four = std::numeric_limits<fourbyt>::max();
    ++four;
    if (four != 0) warn("fourbyt");
    four = 65536;
    if (four == 0) warn("fourbyt");

    // In memory the first byte of 0x1122 is 0x11 on a high-byte-first host and 0x22 on a
    // low-byte-first one; a mismatch means the build-time HiLo is wrong.
    twobyt probe = 0x1122;
    onebyt first;
    std::memcpy(&first, &probe, 1);
    if (first != (HiLo ? 0x11 : 0x22)) warnings.push_back("WARNING: Unable to determine a value for HiLo");
    return warnings;
}

// A number is written reversed, so {0x01, 0x02} becomes {0x02, 0x01}; this loop reads source while
// writing destination, so the two must not overlap, unlike the memmove path.
void BCopy(const onebyt* source, onebyt* destination, std::size_t count, int is_number, bool high_byte_first) {
    if (is_number && high_byte_first) {
        for (std::size_t i = 0; i < count; ++i) destination[count - 1 - i] = source[i];
    } else {
        std::memmove(destination, source, count);
    }
}

// a and b are byte offsets into block, so both are below 256; on a low-byte-first host the block
// is left unchanged.
void HiSwap(onebyt* block, onebyt a, onebyt b, bool high_byte_first) {
    if (!high_byte_first) return;
    onebyt held = block[a];
    block[a] = block[b];
    block[b] = held;
}

}  // namespace tarlo
