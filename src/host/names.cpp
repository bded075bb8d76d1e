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

short strncasecmp(const char* first, const char* second, int count) {
    for (int i = 0; i < count; ++i, ++first, ++second) {
        if (*first == '\0' || *second == '\0' || Fold(*first) != Fold(*second)) {
            return static_cast<short>(Fold(*second) - Fold(*first));
        }
    }
    return 0;
}

}  // namespace tarlo

namespace tarlo {

namespace {

// With "longnames" a component keeps its whole length and every dot; what a
// host name cannot hold, or should not, still goes.
void KeepWholeName(std::string& component) {
    for (std::size_t i = 0; i < component.size(); ++i) {
        char c = static_cast<char>(component[i] & 0x7F);
        if (c == '\0') {
            component.resize(i);
            break;
        }
        if (c == '/' || c < 0x20 || c == 0x7F) c = '_';
        component[i] = c;
    }
    if (component == "..") component = "_.";
}

}  // namespace

void ConvFileName(std::string& component, const NameKeys& keys) {
    // Only the first 255 characters are looked at.
    if (component.size() > 255) component.resize(255);
    if (keys.longNames) {
        KeepWholeName(component);
        return;
    }
    std::size_t last_dot = std::string::npos;
    for (std::size_t i = 0; i < component.size(); ++i) {
        char c = static_cast<char>(component[i] & 0x7F);
        if (c == '\0') {  // a byte of just the high bit ends the name
            component.resize(i);
            break;
        }
        // No control character reaches a host name: it would reach the
        // terminal of whoever lists the directory.
        if (c == '/' || c == '\\' || c == '!' || c == ':' || c < 0x20 || c == 0x7F) c = '_';
        if (c == '.') {
            if (last_dot != std::string::npos) component[last_dot] = '_';
            last_dot = i;
        }
        component[i] = c;
    }
    if (last_dot == std::string::npos || last_dot >= component.size()) {
        if (component.size() > 8) component.resize(8);
        return;
    }
    std::string base = component.substr(0, last_dot);
    std::string extension = component.substr(last_dot + 1, 3);
    if (base.size() > 8) base.resize(8);
    component = base + "." + extension;
}

}  // namespace tarlo
