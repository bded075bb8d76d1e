// The start-up check of the archive layout constants.
#include "nufx/format.h"

#include <cstdio>

#include "base/byteorder.h"

namespace tarlo {

void CheckTypes() {
    CheckHostTypes();
    if (ATTSIZE < MHsize) std::printf("WARNING: ATTSIZE must be >= than MHsize\n");
    if (RECBUFSIZ <= ATTSIZE) std::printf("WARNING: RECBUFSIZ should be larger than ATTSIZE\n");
    if (MHsize != 48 || THsize != 16) std::printf("WARNING: Bad MHsize or THsize\n");
    if (sizeof(Time) != 8) std::printf("WARNING: struct Time not 8 bytes\n");
}

}  // namespace tarlo
