// The shared transfer buffer through which all thread data moves.
#pragma once

#include <cstddef>

#include "base/types.h"

namespace tarlo {

inline constexpr std::size_t PAKBUFSIZ = 0xFF80;  // 65,408 bytes

// Allocated by the driver before the operation runs.
extern onebyt* pakbuf;

}  // namespace tarlo
