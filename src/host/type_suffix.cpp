// TypeSuffix and ParseTypeSuffix.
#include "host/type_suffix.h"

#include <cstdio>

namespace tarlo {
namespace {

// The suffix is always seven characters, so a name must be longer than this to keep at least one
// character of its own.
constexpr std::size_t kSuffixLength = 7;  // '#' and six hex digits

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TypeSuffix(onebyt file_type, twobyt aux_type) {
    char suffix[16];
    // Two hex digits hold any onebyt and four any twobyt, so the text is always '#' plus six
    // digits plus the terminator, well within 16 bytes; file type 0xB3 and aux type 0xDB07 give
    // "#b3db07".
    std::snprintf(suffix, sizeof suffix, "#%02x%04x", static_cast<unsigned>(file_type), static_cast<unsigned>(aux_type));
    return suffix;
}

std::optional<TypedName> ParseTypeSuffix(std::string_view host_name) {
    TypedName typed;
    // The 'r' is stripped before the '#' is looked for, so "FINDER#b3db07r" is checked as
    // "FINDER#b3db07" with resource_fork set.
    if (!host_name.empty() && host_name.back() == 'r') {
        typed.resource_fork = true;
        host_name.remove_suffix(1);
    }
    if (host_name.size() <= kSuffixLength || host_name[host_name.size() - kSuffixLength] != '#') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = host_name.size() - kSuffixLength + 1; i < host_name.size(); ++i) {
        const int digit = HexValue(host_name[i]);
        if (digit < 0) return std::nullopt;
        // The six digits build one 24-bit number: "b3db07" gives 0xB3DB07, whose top byte is the
        // file type (0xB3) and low 16 bits the aux type (0xDB07).
        value = value << 4 | static_cast<unsigned>(digit);
    }
    typed.name = std::string(host_name.substr(0, host_name.size() - kSuffixLength));
    typed.file_type = static_cast<onebyt>(value >> 16);
    typed.aux_type = static_cast<twobyt>(value);
    return typed;
}

}  // namespace tarlo
