// Case-insensitive name comparison: only A to Z fold, bytes above 127 do not.
#include "host/names.h"

namespace tarlo {
namespace {

signed char Fold(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return static_cast<signed char>(c);
}

}  // namespace

short strcasecmp(const char* first, const char* second) {
    for (; *first != '\0' && *second != '\0'; ++first, ++second) {
        if (Fold(*first) != Fold(*second)) return static_cast<short>(Fold(*second) - Fold(*first));
    }
    return static_cast<short>(Fold(*second) - Fold(*first));
}

short strncasecmp(const char* first, const char* second, short count) {
    for (short i = 0; i < count; ++i, ++first, ++second) {
        if (*first == '\0' || *second == '\0' || Fold(*first) != Fold(*second)) {
            return static_cast<short>(Fold(*second) - Fold(*first));
        }
    }
    return 0;
}

}  // namespace tarlo
