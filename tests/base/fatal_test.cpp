// Fatal and Quit are observable: they throw instead of ending the process.
#include "base/fatal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tarlo {
namespace {

// errno is set before the call, so the check shows that Fatal records the errno current when it is
// called.
TEST(Fatal, ThrowsWithMessageProcedureAndErrno) {
    errno = ENOENT;
    try {
        Fatal("Unable to open archive", "NuRead");
        FAIL() << "Fatal returned";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Unable to open archive");
        EXPECT_EQ(error.procedure(), "NuRead");
        EXPECT_EQ(error.error_number(), ENOENT);
    }
}

// Quit throws instead of ending the process. ExitStatus keeps the low byte the host would see, so
// -1 becomes 255.
TEST(Quit, ThrowsItsStatusWhichTheHostSeesAsAByte) {
    try {
        Quit(-1);
        FAIL() << "Quit returned";
    } catch (const QuitRequest& quit) {
        EXPECT_EQ(quit.status(), -1);
        EXPECT_EQ(ExitStatus(quit.status()), 255);
    }
    EXPECT_EQ(ExitStatus(0), 0);
}

TEST(Malloc, GivesUsableMemory) {
    // The last byte of the requested size is written and read back, showing the block is at least
    // 65408 bytes long.
    Buffer buffer = Malloc(65408);
    ASSERT_NE(buffer, nullptr);
    buffer[65407] = 1;
    EXPECT_EQ(buffer[65407], 1);
}

}  // namespace
}  // namespace tarlo
