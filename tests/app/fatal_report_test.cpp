// The report the driver prints for a fatal error.
#include "app/fatal_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tarlo {
namespace {

TEST(Fatal, ReportIsThreeLinesOnStandardError) {
    testing::internal::CaptureStderr();
    PrintFatalReport(FatalError("Bad seek (MH)", "NuTest", ENOENT));
    std::string expected = std::string("\nTarlo: fatal error: Bad seek (MH)\n--- NuTest: ") + std::strerror(ENOENT) + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace tarlo
