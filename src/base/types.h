// The program's fixed-width integer names: the header fields of the archive
// formats are held in these.
#pragma once

#include <cstdint>

namespace tarlo {

using onebyt = std::uint8_t;
using twobyt = std::uint16_t;
using fourbyt = std::uint32_t;

}  // namespace tarlo
