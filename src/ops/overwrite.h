// The question asked before an extracted file replaces an existing one.
#pragma once

#include <string>

namespace tarlo {

// Something stands at path: asks first if interact is set ("file exists,
// overwite" after a verbose progress line, else "<path> exists, overwite";
// always the latter when named, for a file the progress line does not name),
// then says "overwriting..." when verbose. Returns false when the answer is
// no. The old file is not removed here: the new one is renamed over it once
// it is complete.
bool MakeWayFor(const std::string& path, bool named = false);

}  // namespace tarlo
