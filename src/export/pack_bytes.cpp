// PackBytes runs expanded into a bounded buffer.
#include "export/pack_bytes.h"

#include <cstring>

namespace tarlo {

PackBytesResult UnpackBytes(std::span<const onebyt> packed, std::span<onebyt> output) {
    PackBytesResult result;
    const std::size_t size = packed.size();
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < size) {
        const onebyt flag = packed[in];
        // n runs from 1 to 64. For example, flag $82 is kind 2 with n = 3, so four operand bytes
        // fill 12 output bytes; flag $C0 is kind 3 with n = 1, so one byte is written 4 times.
        const std::size_t n = (flag & 0x3F) + 1u;
        const unsigned kind = flag >> 6;
        const std::size_t operands = kind == 0 ? n : kind == 2 ? 4 : 1;
        const std::size_t count = kind == 0 || kind == 1 ? n : 4 * n;
        // in < size keeps size - in - 1 from wrapping. Both checks come before any copy, so at a
        // fault in still points at the run's flag and out counts whole runs only.
        if (size - in - 1 < operands) {
            result.end = PackBytesEnd::kCutShort;
            break;
        }
        if (output.size() - out < count) {
            result.end = PackBytesEnd::kTooLong;
            break;
        }
        const onebyt* from = packed.data() + in + 1;
        onebyt* to = output.data() + out;
        if (kind == 0) {
            std::memcpy(to, from, n);
        } else if (kind == 2) {
            for (std::size_t i = 0; i < count; i += 4) std::memcpy(to + i, from, 4);
        } else {
            std::memset(to, from[0], count);
        }
        in += 1 + operands;
        out += count;
    }
    result.written = out;
    result.read = in;
    return result;
}

}  // namespace tarlo
