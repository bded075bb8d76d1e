// unpak_SQU: expands a stream packed by SQueeze (a Huffman code over a
// run-length stream with the escape byte 0x90). The program never squeezes.
#pragma once

#include "base/types.h"

namespace tarlo {

// Expands the squeezed stream of length bytes at source's current position
// into destination, translating line ends as transfrom asks. Whatever happens
// (an invalid tree, a stream cut short), source is left at its start plus
// length, and both handles stay open.
void unpak_SQU(int source, int destination, fourbyt length);

}  // namespace tarlo
