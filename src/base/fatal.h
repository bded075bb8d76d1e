// Failure conventions: Fatal for unrecoverable errors, Quit to end the run
// with a status, Refusal for work the core will not go on with, Malloc for
// buffers that must not come back empty. Each one throws, so that RAII
// cleans up and the driver (or a test, or a library caller) sees the outcome.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/types.h"

namespace tarlo {

// The program's own name, printed by most messages.
extern const char* const prgName;

// Thrown by Fatal; the driver prints it as the three-line fatal report.
class FatalError : public std::exception {
public:
    FatalError(std::string message, std::string procedure, int error_number);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const std::string& procedure() const { return procedure_; }
    int error_number() const { return error_number_; }

private:
    std::string message_;
    std::string procedure_;
    int error_number_;  // errno at the moment of the failure
};

// Thrown by Quit; the driver ends the program with this status.
class QuitRequest : public std::exception {
public:
    explicit QuitRequest(int status) : status_(status) {}
    const char* what() const noexcept override { return "quit"; }
    int status() const { return status_; }

private:
    int status_;
};

// Thrown by the core (below the operations) when it will not go on: an
// archive it cannot read, a stream it cannot write. Why has been told to
// its reporter; the run ends with status.
class Refusal : public std::exception {
public:
    explicit Refusal(int status) : status_(status) {}
    const char* what() const noexcept override { return "refused"; }
    int status() const { return status_; }

private:
    int status_;
};

// Thrown by Malloc when the memory cannot be had.
class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(std::size_t size) : size_(size) {}
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
};

[[noreturn]] void Fatal(const char* message, const char* procedure);
[[noreturn]] void Quit(int status);

struct FreeDeleter {
    void operator()(onebyt* memory) const;
};
using Buffer = std::unique_ptr<onebyt[], FreeDeleter>;

// Never returns an empty buffer: out of memory throws OutOfMemory.
Buffer Malloc(std::size_t size);

// The exit status the host reports for a Quit status (-1 becomes 255).
int ExitStatus(int status);

}  // namespace tarlo
