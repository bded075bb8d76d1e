// ShownName and ShowCommentText.
#include "base/printable.h"

namespace tarlo {

std::string ShownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, out of the control
        // test, so they pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

void ShowCommentText(onebyt* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const onebyt c = text[i];
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        // Text is changed in place and keeps its length.
        if (control && c != '\r' && c != '\n' && c != '\t') text[i] = '?';
    }
}

}  // namespace tarlo
