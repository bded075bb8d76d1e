// The report the driver prints for a FatalError.
#pragma once

#include "base/fatal.h"

namespace tarlo {

// The fatal report: an empty line, the error line, and the procedure with
// the system's error text as perror prints it, or "unexpected end of file"
// when the host gave no error.
void PrintFatalReport(const FatalError& error);

}  // namespace tarlo
