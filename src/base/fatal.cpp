// Fatal, Quit and Malloc, and the report the driver prints for Fatal.
#include "base/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarlo {

const char* const prgName = "Tarlo";

FatalError::FatalError(std::string message, std::string procedure, int error_number)
    : message_(std::move(message)), procedure_(std::move(procedure)), error_number_(error_number) {}

void Fatal(const char* message, const char* procedure) {
    int saved = errno;  // capture before anything else can change it
    std::fflush(stdout);
    throw FatalError(message, procedure, saved);
}

void Quit(int status) { throw QuitRequest(status); }

void PrintFatalReport(const FatalError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s: fatal error: %s\n--- ", prgName, error.message().c_str());
    // Without a host error the failure was data that ended too soon.
    const char* cause = error.error_number() != 0 ? std::strerror(error.error_number()) : "unexpected end of file";
    std::fprintf(stderr, "%s: %s\n", error.procedure().c_str(), cause);
    std::fflush(stderr);
}

void FreeDeleter::operator()(onebyt* memory) const { std::free(memory); }

Buffer Malloc(std::size_t size) {
    auto* memory = static_cast<onebyt*>(std::malloc(size == 0 ? 1 : size));
    if (memory == nullptr) {
        std::printf("Malloc: memory alloc error [%u : bytes]\n", static_cast<unsigned>(size));
        Quit(-1);
    }
    return Buffer(memory);
}

int ExitStatus(int status) { return status & 0xFF; }

}  // namespace tarlo
