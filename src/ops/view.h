// The table of contents: plain, verbose, ARC/ZOO style and full listings.
#pragma once

namespace tarlo {

void NuView(const char* archive_name, const char* option_word);

}  // namespace tarlo
