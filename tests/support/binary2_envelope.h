// An archive wrapped as Binary II files carry it (.bxy): one member of
// file type $E0 holding the archive, padded to 128-byte blocks.
#pragma once

#include <string>

namespace fixture {

// A Binary II file whose one member, named member_name, is the archive.
std::string InBinaryII(const std::string& archive, const std::string& member_name);

}  // namespace fixture
