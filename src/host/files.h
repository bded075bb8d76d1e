// Host file services: existence tests and the like.
#pragma once

namespace tarlo {

// 1 when something exists at path (a directory or a dangling symbolic link
// counts), 0 when nothing does; any other failure is fatal.
int Exists(const char* path);

}  // namespace tarlo
