// Deleting members (option d) by rebuilding the archive without them.
#pragma once

namespace tarlo {

void NuDelete(const char* archive_name, int count, char** names);

}  // namespace tarlo
