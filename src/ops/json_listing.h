// The table of contents for scripts: JSON Lines on standard output, one
// object for the archive, then one for each record with every header field
// and thread, under key names that never change.
#pragma once

namespace tarlo {

// Lists the archive as JSON Lines. What the reader has to say about the
// archive goes to standard error, so that standard output holds JSON only.
void NuJsonList(const char* archive_name);

}  // namespace tarlo
