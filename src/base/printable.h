// Text from an archive or the file system, made safe to show on a terminal:
// no escape sequence, bell, carriage return or backspace of a stored name
// ever reaches the user's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/types.h"

namespace tarlo {

// The name with each control character (0x00 to 0x1F and 0x7F) shown as
// '?'. Stored names come here with their high bits already cleared; host
// names keep their other bytes, so UTF-8 names show as they are.
std::string ShownName(std::string_view name);

// Comment text in place: control characters other than CR, LF and TAB, and
// the bytes 0x80 to 0x9F, become '?'.
void ShowCommentText(onebyt* text, std::size_t count);

}  // namespace tarlo
