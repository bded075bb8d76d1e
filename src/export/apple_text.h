// Apple II text files ($04 TXT; DOS 3.3 T; $B0 SRC) as UTF-8.
#pragma once

#include <span>

#include "base/types.h"
#include "export/export_result.h"

namespace tarlo {

// The text with its high bits cleared and CR line ends made LF (a CR LF
// pair makes one LF); tab and LF stay, other control characters (DEL
// included) are dropped. The result is ASCII, hence UTF-8.
//
// A sequential file ends at its first 0 byte. A random-access file (a $04
// file with a record length in its aux type) is taken whole: its records
// are padded with zeros, which are dropped like the other control bytes.
ExportResult ConvertAppleText(std::span<const onebyt> text, bool sequential);

}  // namespace tarlo
