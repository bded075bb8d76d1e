// The host byte-order check and the byte copiers that follow it.
#include "base/byteorder.h"

#include <cstdio>
#include <cstring>
#include <limits>


namespace tarlo {

twobyt HiLo = 0;

void CheckHostTypes() {
    onebyt one = 255;
    ++one;
    if (one != 0) std::printf("WARNING: typedef %s may be set incorrectly\n", "onebyt");
    twobyt two = 65535;
    ++two;
    if (two != 0) std::printf("WARNING: typedef %s may be set incorrectly\n", "twobyt");
    two = 4096;
    if (two == 0) std::printf("WARNING: typedef %s may be set incorrectly\n", "twobyt");
    fourbyt four = std::numeric_limits<fourbyt>::max();
    ++four;
    if (four != 0) std::printf("WARNING: typedef %s may be set incorrectly\n", "fourbyt");
    four = 65536;
    if (four == 0) std::printf("WARNING: typedef %s may be set incorrectly\n", "fourbyt");

    twobyt probe = 0x1122;
    onebyt first;
    std::memcpy(&first, &probe, 1);
    if (first == 0x11) {
        HiLo = 1;
    } else if (first == 0x22) {
        HiLo = 0;
    } else {
        std::printf("WARNING: Unable to determine a value for HiLo\n");
        HiLo = 0;
    }
}

void BCopy(const onebyt* source, onebyt* destination, std::size_t count, int is_number) {
    if (is_number && HiLo) {
        for (std::size_t i = 0; i < count; ++i) destination[count - 1 - i] = source[i];
    } else {
        std::memmove(destination, source, count);
    }
}

void HiSwap(onebyt* block, onebyt a, onebyt b) {
    if (!HiLo) return;
    onebyt held = block[a];
    block[a] = block[b];
    block[b] = held;
}

}  // namespace tarlo
