// NextTempName: one counter for the whole process, so that no two threads
// try the same name twice.
#include "host/temp_name.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace tarlo {
namespace {

// The names are counted from the process number, so that two runs rarely
// try the same name.
std::atomic<unsigned> TempNameCounter{0};

}  // namespace

std::string NextTempName() {
    const unsigned number = static_cast<unsigned>(::getpid()) + TempNameCounter.fetch_add(1, std::memory_order_relaxed);
    char name[16];
    std::snprintf(name, sizeof name, "tarl%04u.tmp", number % 10000);
    return name;
}

}  // namespace tarlo
