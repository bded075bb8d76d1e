// ProdosName and NumberedName.
#include "host/prodos_name.h"

#include <algorithm>

namespace tarlo {

std::string ProdosName(std::string_view component) {
    std::string name;
    for (char c : component) {
        // Folding first lets lower-case letters pass the legality test below.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool legal = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        name.push_back(legal ? c : '.');
    }
    // An empty component or a non-letter start gets the prefix: "1st" becomes "1ST", then "A1ST";
    // an empty component becomes "A".
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') name.insert(name.begin(), 'A');
    if (name.size() > kProdosNameMax) name.resize(kProdosNameMax);
    return name;
}

std::string NumberedName(std::string_view base, unsigned number, std::size_t max_length) {
    const std::string digits = std::to_string(number);
    std::size_t keep = std::min(base.size(), max_length > digits.size() ? max_length - digits.size() : 0);
    // LONGNAME, 8 and 12 keep 6 characters, giving LONGNA12; digits longer than max_length make
    // keep 0, which is raised back to 1 for a non-empty base.
    keep = std::max<std::size_t>(keep, std::min<std::size_t>(base.size(), 1));
    return std::string(base.substr(0, keep)) + digits;
}

}  // namespace tarlo
