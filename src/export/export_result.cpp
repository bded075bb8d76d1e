// The words of the converters' refusals.
#include "export/export_result.h"

namespace tarlo {

std::string GroupedCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits from it to the end. For
        // 32768 that is only index 2, giving 32,768; the i > 0 test keeps 123 free of a leading
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace tarlo
