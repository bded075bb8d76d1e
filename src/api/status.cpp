// The library's version and the words for each status.
#include "api/c_enum.h"
#include "api/export.h"
#include "tarlo/tarlo.h"

extern "C" {

// The version string comes from TARLO_VERSION; it is static and never freed by the caller.
TARLO_EXPORT const char* tarlo_version(void) { return TARLO_VERSION; }

// Switches on the number rather than the enum, so any value outside the enum reaches "an unknown
// status". Every string returned is static.
TARLO_EXPORT const char* tarlo_status_text(tarlo_status status) {
    switch (tarlo::api::NumberOf(status)) {
        case TARLO_OK: return "no error";
        case TARLO_E_IO: return "the host refused a read or write";
        case TARLO_E_NOT_ARCHIVE: return "not a NuFX or Binary II archive";
        case TARLO_E_DAMAGED: return "the archive is damaged";
        case TARLO_E_UNSUPPORTED: return "a method or record version that is not supported";
        case TARLO_E_NOMEM: return "out of memory";
        case TARLO_E_ARGUMENT: return "a bad argument";
        case TARLO_E_LIMIT: return "beyond a limit of the format";
    }
    return "an unknown status";
}

}  // extern "C"
