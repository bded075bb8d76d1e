// Fuzz target: super hi-res screens. The first byte picks how the rest is
// taken: packed with PackBytes (output past 32 KB, runs cut short, too few
// bytes and 0 bytes are refused), as a screen as it is, or repeated or cut
// to 32,768 bytes, which must draw a 320 or 640 x 200 PNG.
#include <span>
#include <vector>

#include "export/super_hires.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t how = data[0] % 3;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    tarlo::ExportResult result;
    if (how == 0) {
        result = tarlo::ConvertPackedSuperHires(bytes);
    } else {
        if (how == 2) {
            if (bytes.empty()) bytes.push_back(0);
            const std::size_t given = bytes.size();
            bytes.resize(tarlo::kSuperHiresLength);
            for (std::size_t i = given; i < bytes.size(); ++i) bytes[i] = bytes[i % given];
        }
        result = tarlo::ConvertSuperHires(bytes);
        fuzz::Require(result.converted() == (bytes.size() == tarlo::kSuperHiresLength));
    }
    if (result.converted()) fuzz::RequirePng(result.bytes, {320, 640}, 200);
    else fuzz::Require(result.bytes.empty() && !result.refusal.empty());
    return 0;
}
