// The integrity test: reads every byte of an archive, checks the thread CRCs
// of the stored bytes, and expands every data thread as extraction would,
// checking what extraction checks. A damaged thread is reported by name and
// fails the run, after the rest of the archive is tested.
#pragma once

namespace tarlo {

void NuTest(const char* archive_name, const char* option_word);

}  // namespace tarlo
