// What packing a thread came to: the method its bytes are stored with and
// how many bytes were written for them (the thread's comp_thread_eof).
#pragma once

#include "base/types.h"

namespace tarlo {

struct PackResult {
    int method = 0;
    fourbyt packed_size = 0;
};

}  // namespace tarlo
