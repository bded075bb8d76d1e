// The program's driver: normalises the option word, reads the settings and
// runs one operation. Returns the exit status.
#pragma once

namespace tarlo {

int RunTarlo(int argc, char** argv);

}  // namespace tarlo
