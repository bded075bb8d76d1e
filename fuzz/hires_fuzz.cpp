// Fuzz target: hi-res screens. The first byte picks how the rest is taken:
// as it is (most lengths are refused; 0 bytes too), or repeated or cut to a
// screen's length of 8,184 to 8,192, which must draw a 280 x 192 PNG in the
// six colours alone.
#include <algorithm>
#include <span>
#include <vector>

#include "export/hires.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t how = data[0];
    std::vector<std::uint8_t> screen(data + 1, data + size);
    if (how & 1) {
        const std::size_t length = tarlo::kHiresShortest + how / 2 % 9;
        if (screen.empty()) screen.push_back(0);
        const std::size_t given = screen.size();
        screen.resize(length);
        for (std::size_t i = given; i < length; ++i) screen[i] = screen[i % given];
    }
    const tarlo::ExportResult result = tarlo::ConvertHires(screen);
    const bool screen_length = screen.size() >= tarlo::kHiresShortest && screen.size() <= tarlo::kHiresLength;
    fuzz::Require(result.converted() == screen_length);
    if (!screen_length) return 0;
    for (std::uint32_t colour : fuzz::RequirePng(result.bytes, {280}, 192)) {
        constexpr std::uint32_t kColours[] = {0x000000, 0xFFFFFF, 0xFF44FD, 0x14F53C, 0x14CFFD, 0xFF6A3C};
        fuzz::Require(std::find(std::begin(kColours), std::end(kColours), colour) != std::end(kColours));
    }
    return 0;
}
