// The type suffix that Apple II disk tools on modern systems read from a host
// file name: '#', the ProDOS file type in two hex digits and the aux type in
// four, lower case (BASIC.SYSTEM#ff2000); an 'r' after them marks the
// resource fork (FINDER#b3db07r).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/types.h"

namespace tarlo {

// "#ff2000" for file type 0xFF and aux type 0x2000.
std::string TypeSuffix(onebyt file_type, twobyt aux_type);

struct TypedName {
    std::string name;  // the host name without its suffix
    onebyt file_type = 0;
    twobyt aux_type = 0;
    bool resource_fork = false;
};

// Splits a name that ends in a type suffix (hex digits of either case); none
// for a name without one, or whose suffix would leave no name.
std::optional<TypedName> ParseTypeSuffix(std::string_view host_name);

}  // namespace tarlo
