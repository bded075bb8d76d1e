// Fuzz target: PackBytes into a bounded output. The first 2 bytes are the
// output's size; the result must match a run-by-run expansion done here,
// and nothing may be written past the output.
#include <span>
#include <vector>

#include "export/pack_bytes.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Little-endian 16-bit capacity, from 0 to 65535.
    const std::size_t capacity = data[0] | data[1] << 8;
    const std::span<const std::uint8_t> packed(data + 2, size - 2);
    // One guard byte past the output.
    std::vector<std::uint8_t> output(capacity + 1, 0xA5);
    const tarlo::PackBytesResult result = tarlo::UnpackBytes(packed, std::span(output).first(capacity));
    fuzz::Require(output[capacity] == 0xA5);

    std::vector<std::uint8_t> expected;
    std::size_t at = 0;
    tarlo::PackBytesEnd end = tarlo::PackBytesEnd::kWhole;
    while (at < packed.size()) {
        const unsigned flag = packed[at];
        // Low six bits give a count of 1 to 64.
        const std::size_t n = (flag & 63) + 1;
        std::vector<std::uint8_t> run;
        std::size_t next = at + 1;
        // Top two bits pick the run kind: literals, one byte n times, four bytes n times, or one
        // byte 4n times; e.g. 0xCF gives 64 copies.
        switch (flag >> 6) {
        case 0:
            for (std::size_t i = 0; i < n && next + i < packed.size(); ++i) run.push_back(packed[next + i]);
            next += n;
            break;
        case 1:
            if (next < packed.size()) run.assign(n, packed[next]);
            next += 1;
            break;
        case 2:
            for (std::size_t r = 0; r < n && next + 4 <= packed.size(); ++r) run.insert(run.end(), &packed[next], &packed[next] + 4);
            next += 4;
            break;
        default:
            if (next < packed.size()) run.assign(4 * n, packed[next]);
            next += 1;
            break;
        }
        // A run that needs bytes past the input ends the expansion with kCutShort and leaves at on
        // its flag.
        if (next > packed.size()) {
            end = tarlo::PackBytesEnd::kCutShort;
            break;
        }
        // A run that would overflow capacity is rejected whole, before any of it is appended.
        if (expected.size() + run.size() > capacity) {
            end = tarlo::PackBytesEnd::kTooLong;
            break;
        }
        expected.insert(expected.end(), run.begin(), run.end());
        at = next;
    }
    // read must equal at, the offset of the first flag that was not consumed.
    fuzz::Require(result.end == end && result.read == at && result.written == expected.size());
    fuzz::Require(std::equal(expected.begin(), expected.end(), output.begin()));
    return 0;
}
