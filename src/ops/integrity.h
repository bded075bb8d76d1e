// The integrity test: reads every byte of an archive and checks the thread
// CRCs that can be checked without expanding the data.
#pragma once

namespace tarlo {

void NuTest(const char* archive_name, const char* option_word);

}  // namespace tarlo
