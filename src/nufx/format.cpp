// The start-up check of the archive layout constants.
#include "nufx/format.h"


#include "base/byteorder.h"

namespace tarlo {

std::vector<std::string> CheckTypes() {
    // The host checks come first; the layout checks only append, so none stops the rest.
    std::vector<std::string> warnings = CheckHostTypes();
    if (ATTSIZE < MHsize) warnings.push_back("WARNING: ATTSIZE must be >= than MHsize");
    if (RECBUFSIZ <= ATTSIZE) warnings.push_back("WARNING: RECBUFSIZ should be larger than ATTSIZE");
    if (MHsize != 48 || THsize != 16) warnings.push_back("WARNING: Bad MHsize or THsize");
    // With 8-byte Times the MHblock fields add up to MHsize's 48 bytes and the RHblock fields to
    // ATTSIZE's 58.
    if (sizeof(Time) != 8) warnings.push_back("WARNING: struct Time not 8 bytes");
    return warnings;
}

}  // namespace tarlo
