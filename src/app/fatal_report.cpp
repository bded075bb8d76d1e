// PrintFatalReport.
#include "app/fatal_report.h"

#include <cstdio>
#include <cstring>

namespace tarlo {

void PrintFatalReport(const FatalError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s: fatal error: %s\n--- ", prgName, error.message().c_str());
    // Without a host error the failure was data that ended too soon.
    const char* cause = error.error_number() != 0 ? std::strerror(error.error_number()) : "unexpected end of file";
    std::fprintf(stderr, "%s: %s\n", error.procedure().c_str(), cause);
    std::fflush(stderr);
}

}  // namespace tarlo
