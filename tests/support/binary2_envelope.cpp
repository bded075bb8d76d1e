// InBinaryII: the member header fields an envelope reader looks at.
#include "support/binary2_envelope.h"

namespace fixture {

std::string InBinaryII(const std::string& archive, const std::string& member_name) {
    std::string header(128, '\0');
    header.replace(0, 3, "\x0A\x47\x4C");  // the Binary II signature
    header[4] = static_cast<char>(0xE0);    // file type $E0
    header[18] = 0x02;                      // the header's version
    for (int i = 0; i < 3; ++i) header[20 + i] = static_cast<char>(archive.size() >> (8 * i));
    header[116] = static_cast<char>(archive.size() >> 24);
    header[23] = static_cast<char>(member_name.size());
    header.replace(24, member_name.size(), member_name);
    std::string padded = archive;
    padded.resize((padded.size() + 127) / 128 * 128, '\0');
    return header + padded;
}

}  // namespace fixture
