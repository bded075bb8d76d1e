// Fatal, Quit and Malloc.
#include "base/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tarlo {

const char* const prgName = "Tarlo";

FatalError::FatalError(std::string message, std::string procedure, int error_number)
    : message_(std::move(message)), procedure_(std::move(procedure)), error_number_(error_number) {}

void Fatal(const char* message, const char* procedure) {
    int saved = errno;  // capture before anything else can change it
    // Progress printed so far comes out before whatever reports the failure.
    std::fflush(stdout);
    throw FatalError(message, procedure, saved);
}

void Quit(int status) { throw QuitRequest(status); }

void FreeDeleter::operator()(onebyt* memory) const { std::free(memory); }

Buffer Malloc(std::size_t size) {
    auto* memory = static_cast<onebyt*>(std::malloc(size == 0 ? 1 : size));
    if (memory == nullptr) throw OutOfMemory(size);
    return Buffer(memory);
}

int ExitStatus(int status) { return status & 0xFF; }

}  // namespace tarlo
