// An archive with a member of every kind: stored with a comment, LZW/1,
// LZW/2, compress with 12 and 16 bits, SQueeze, and a disk image named by a
// filename thread; each holds RichText's text, several chunks long.
#pragma once

#include <string>

#include "support/nufx_builder.h"

namespace fixture {

// ProDOS text of length bytes, lines ending in CR.
std::string RichText(std::size_t length);

// The layout of the archive; Build makes its bytes.
Archive RichLayout();

}  // namespace fixture
