// Fuzz target: Applesoft listings. The first 2 bytes are the load address,
// the rest the program: chains that loop, break or run out of the file, and
// lines that never end, must all list in bounded time and space.
#include <span>

#include "export/applesoft.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned load = size >= 2 ? data[0] | data[1] << 8 : 0;
    const std::span<const std::uint8_t> program = size >= 2 ? std::span(data + 2, size - 2) : std::span(data, 0);
    fuzz::RequireListing(tarlo::ListApplesoft(program, load), program.size());
    return 0;
}
