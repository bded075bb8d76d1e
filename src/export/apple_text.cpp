// Apple II text as UTF-8: high bits cleared, CR made LF, control bytes dropped.
#include "export/apple_text.h"

namespace tarlo {

// Masks each byte's high bit, then keeps printable bytes, LF and tab, and drops other control
// bytes. When sequential is set, a zero byte ends the text.
ExportResult ConvertAppleText(std::span<const onebyt> text, bool sequential) {
    ExportResult result(Converter::kText);
    std::string& out = result.bytes;
    out.resize(text.size());
    char* put = out.data();
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const onebyt byte = text[i];
        const onebyt c = byte & 0x7F;
        if (c >= 0x20 && c < 0x7F) {
            *put++ = static_cast<char>(c);
        } else if (c == '\r') {
            // A CR followed by an LF writes nothing here, and the LF is kept on the next pass, so
            // CR LF comes out as one LF.
            if (i + 1 == size || (text[i + 1] & 0x7F) != '\n') *put++ = '\n';
        } else if (c == '\n' || c == '\t') {
            *put++ = static_cast<char>(c);
        } else if (byte == 0 && sequential) {
            break;
        }
    }
    // Each input byte writes at most one output byte, so sizing to the input and then trimming is
    // enough.
    out.resize(static_cast<std::size_t>(put - out.data()));
    return result;
}

}  // namespace tarlo
