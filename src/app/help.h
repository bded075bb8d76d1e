// The usage text and the help screens.
#pragma once

namespace tarlo {

// The two-line usage text, with the name the program was invoked by.
void ShowUsage(const char* invocation_name);

// One of the help screens, chosen by the letters after the first of the
// option word: n numbers, else w credits, else s suboptions, else main.
void ShowHelp(const char* invocation_name, const char* option_word);

}  // namespace tarlo
