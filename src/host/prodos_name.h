// ProDOS names for host files, and the numbered variants that tell apart two
// names which came out the same after a conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarlo {

inline constexpr std::size_t kProdosNameMax = 15;

// A legal ProDOS name for one component of a host path: letters upper case,
// every character other than A-Z, 0-9 and '.' made '.', an 'A' in front of a
// name that does not start with a letter, cut to 15 characters.
std::string ProdosName(std::string_view component);

// The variant number of base, at most max_length characters: the number's
// digits follow the base when they fit, else replace its last characters
// (ANET and 1 give ANET1; LONGNAME, 8 and 1 give LONGNAM1). The first
// character always stays.
std::string NumberedName(std::string_view base, unsigned number, std::size_t max_length);

}  // namespace tarlo
