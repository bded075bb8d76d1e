// Extraction targets: the temporary file that only a commit puts in place,
// and the limits a path is measured against before anything is created.
#include "host/extract_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ops/console_dialog.h"
#include "ops/settings.h"
#include "support/host_helpers.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

TEST(TargetFile, OnlyACommitReplacesTheTarget) {
    fixture::TempDir dir;
    dir.Write("outside", "precious");
    ASSERT_EQ(symlink("outside", (dir / "F").c_str()), 0);
    TargetDirectory target(FileHandle(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)), "");
    {
        TargetFile dropped(target, "F");
        ASSERT_TRUE(dropped.is_open());
        ASSERT_EQ(write(dropped.fd(), "new", 3), 3);
    }
    EXPECT_EQ(fixture::Tree(dir.path()), "F->outside\noutside=precious\n");

    TargetFile kept(target, "F");
    ASSERT_EQ(write(kept.fd(), "new", 3), 3);
    kept.Commit("test");
    EXPECT_EQ(fixture::Tree(dir.path()), "F=new\noutside=precious\n");
}

TEST(ExtractDirectory, MeasuresThePathBeforeCreatingAnything) {
    fixture::TempDir dir;
    SettingGuard<twobyt> keep_verbose(settings.verbose);
    settings.verbose = 0;
    ExtractDirectory extraction(dir.path().c_str(), -1, RunDialog());
    const struct {
        const char* label;
        HostPath path;
        bool refused;
    } cases[] = {
        {"a component of NAME_MAX", {std::string(NAME_MAX, 'a'), "F"}, false},
        {"a longer component", {std::string(NAME_MAX + 1, 'b'), "F"}, true},
        {"a path past PATH_MAX", HostPath(PATH_MAX / 2 + 1, "c"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExtractDirectory::Prepared prepared = extraction.Prepare(c.path, "member");
        EXPECT_EQ(prepared.refused, c.refused);
        EXPECT_EQ(prepared.directory.has_value(), !c.refused);
    }
    EXPECT_TRUE(extraction.refused_any());
    EXPECT_EQ(fixture::Tree(dir.path()), std::string(NAME_MAX, 'a') + "/\n");
}

// The directory a walk reached is kept open for the next file in it: a
// link put at its name meanwhile is never written through, and a path
// elsewhere is walked afresh.
TEST(ExtractDirectory, AFileOfTheDirectoryWalkedLastGoesIntoThatDirectory) {
    fixture::TempDir dir;
    fixture::TempDir elsewhere;
    SettingGuard<twobyt> keep_verbose(settings.verbose);
    settings.verbose = 0;
    ExtractDirectory extraction(dir.path().c_str(), -1, RunDialog());
    auto write = [&](const HostPath& path) {
        ExtractDirectory::Prepared prepared = extraction.Prepare(path, "member");
        ASSERT_TRUE(prepared.directory.has_value());
        TargetFile file(*prepared.directory, path.back());
        ASSERT_EQ(::write(file.fd(), "x", 1), 1);
        file.Commit("test");
    };
    write({"D", "one"});
    std::filesystem::rename(dir / "D", dir / "MOVED");
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (dir / "D").c_str()), 0);
    write({"D", "two"});
    write({"E", "three"});
    EXPECT_EQ(fixture::Tree(elsewhere.path()), "");
    EXPECT_EQ(fixture::Tree(dir.path()),
              "D->" + elsewhere.path().string() + "\nE/\nE/three=x\nMOVED/\nMOVED/one=x\nMOVED/two=x\n");
    // Walked afresh, the link is refused.
    EXPECT_TRUE(extraction.Prepare({"D", "four"}, "member").refused);
}

}  // namespace
}  // namespace tarlo
