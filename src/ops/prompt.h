// The yes/no question asked before a file is overwritten.
#pragma once

namespace tarlo {

// Prints " (y/n)? " behind the caller's question and reads one line of
// standard input: 1 when it begins with y or Y, 0 otherwise or at its end.
int AskYesNo();

}  // namespace tarlo
