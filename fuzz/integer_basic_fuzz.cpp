// Fuzz target: Integer BASIC listings of any bytes: lengths that loop
// (0), lines past the file or without their end byte, numbers cut short.
#include <span>

#include "export/integer_basic.h"
#include "export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RequireListing(tarlo::ListIntegerBasic(std::span(data, size)), size);
    return 0;
}
