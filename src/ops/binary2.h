// NuBNY: the operation behind the option letter b, which lists a Binary II
// archive or, with the suboption x, extracts its members (SQ-squeezed ones
// expanded) into the current directory.
#pragma once

namespace tarlo {

// Lists or extracts the members of the Binary II archive archive_name; with
// count names, only the members whose names equal one of them ignoring case.
// Ends the run itself through Quit(0) (or Quit(-1) for a damaged archive).
void NuBNY(const char* archive_name, int count, char** names, const char* option_word);

}  // namespace tarlo
