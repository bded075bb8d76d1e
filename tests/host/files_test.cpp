// Exists: files, directories and dangling links exist; missing paths do not.
#include "host/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_tarlo.h"

namespace tarlo {
namespace {

TEST(Exists, TellsWhatIsThere) {
    fixture::TempDir dir;
    dir.Write("file", "x");
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(Exists((dir / "file").c_str()), 1);
    EXPECT_EQ(Exists(dir.path().c_str()), 1);
    EXPECT_EQ(Exists((dir / "dangling").c_str()), 1);
    EXPECT_EQ(Exists((dir / "missing").c_str()), 0);
    EXPECT_EQ(Exists((dir / "file/below").c_str()), 0);
}

}  // namespace
}  // namespace tarlo
