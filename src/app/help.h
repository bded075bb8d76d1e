// The usage text and the help screens.
#pragma once

#include <string>

namespace tarlo {

// The two-line usage text, with the name the program was invoked by.
void ShowUsage(const char* invocation_name);

// A command line that cannot be run: the complaint, then a usage line that
// shows the long options, both on standard error.
void ShowUsageError(const char* invocation_name, const std::string& complaint);

// "tarlo VERSION" on a line of its own.
void ShowVersion();

// One of the help screens, chosen by the letters after the first of the
// option word: n numbers, else w credits, else s suboptions, else main
// (which lists the long options too).
void ShowHelp(const char* invocation_name, const char* option_word);

}  // namespace tarlo
