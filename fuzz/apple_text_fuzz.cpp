// Fuzz target: text as UTF-8. The first byte picks sequential or
// random-access; the copy is plain text no longer than the input, and a
// sequential file converts as its bytes before the first 0 do.
#include <cstring>
#include <span>

#include "export/apple_text.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool sequential = data[0] & 1;
    const std::span<const std::uint8_t> text(data + 1, size - 1);
    const tarlo::ExportResult result = tarlo::ConvertAppleText(text, sequential);
    fuzz::Require(result.converted());
    fuzz::RequirePlainText(result.bytes);
    fuzz::Require(result.bytes.size() <= text.size());
    if (sequential) {
        const void* zero = std::memchr(text.data(), 0, text.size());
        if (zero != nullptr) {
            const std::size_t before = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data());
            fuzz::Require(tarlo::ConvertAppleText(text.first(before), false).bytes == result.bytes);
        }
    }
    return 0;
}
