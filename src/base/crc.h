// CRC-16 with polynomial 0x1021, most significant bit first, no reflection
// and no final inversion: XMODEM from seed 0, CCITT-FALSE from seed 0xFFFF.
#pragma once

#include <cstddef>

#include "base/types.h"

namespace tarlo {

// Continues a CRC from seed over count bytes, so pieces can be chained.
twobyt CalcCRC(twobyt seed, const onebyt* buffer, std::size_t count);

}  // namespace tarlo
