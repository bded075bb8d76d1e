// Host file services: existence, directories and extracted files' attributes.
#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "base/fatal.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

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

TEST(CreateSubdir, CreatesMissingAndLeavesExistingPaths) {
    fixture::TempDir dir;
    CreateSubdir((dir / "DOCS").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DOCS"));
    CreateSubdir((dir / "DOCS").c_str());  // already there
    dir.Write("PLAIN", "data");
    CreateSubdir((dir / "PLAIN").c_str());  // a plain file is left alone
    EXPECT_EQ(dir.Read("PLAIN"), "data");
    EXPECT_THROW(CreateSubdir((dir / "MISSING/INNER").c_str()), FatalError);
}

TEST(SetFInfo, AccessCodesSetTheModeAndTheTimeIsNow) {
    fixture::TempDir dir;
    std::filesystem::path file = dir.Write("F", "x");
    Time old{};
    struct Case {
        fourbyt access;
        mode_t before;
        mode_t after;
    } cases[] = {
        {0xE3, 0444, 0644}, {0xC3, 0444, 0644}, {0x21, 0644, 0444}, {0x01, 0644, 0444},
        {0x03, 0444, 0444}, {0xC2, 0644, 0644}, {0x100E3, 0444, 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        SetFInfo(file.c_str(), old, c.access);
        EXPECT_EQ(ModeOf(file), c.after);
    }
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_LE(std::labs(info.st_mtime - std::time(nullptr)), 2);
}

}  // namespace
}  // namespace tarlo
