// Host file services: existence and extracted files' attributes.
#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "base/fatal.h"
#include "host/extract_target.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

// Masks to the nine permission bits, so the file-type bits and any setuid, setgid or sticky bit
// stay out of every comparison.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// Exists answers 1 for a dangling symlink, so it looks at the link itself rather than its target;
// a path that runs through a regular file gives 0, like a missing one.
TEST(Exists, TellsWhatIsThere) {
    SilentReporter reporter;
    fixture::TempDir dir;
    dir.Write("file", "x");
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(Exists((dir / "file").c_str(), reporter), 1);
    EXPECT_EQ(Exists(dir.path().c_str(), reporter), 1);
    EXPECT_EQ(Exists((dir / "dangling").c_str(), reporter), 1);
    EXPECT_EQ(Exists((dir / "missing").c_str(), reporter), 0);
    EXPECT_EQ(Exists((dir / "file/below").c_str(), reporter), 0);
}

// Read without being set, so that other threads never see a umask of 0.
TEST(CurrentUmask, ReadsTheMaskInForce) {
    for (mode_t wanted : {mode_t{027}, mode_t{0}, mode_t{0777}}) {
        const mode_t kept = ::umask(wanted);
        EXPECT_EQ(CurrentUmask(), wanted);
        EXPECT_EQ(::umask(kept), wanted);  // still in force after the read
    }
}

TEST(SetFInfo, AccessCodesSetTheModeLessTheUmaskAndTheTimeIsNow) {
    fixture::TempDir dir;
    // Setting and then restoring is how the mask is read here; the value read lets the expected
    // modes follow whatever mask the test runs under.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    TargetDirectory target(FileHandle(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)), "");
    Time old{};
    // In these cases the mode is 0644 whenever bit 0x02 of the access code is set and 0444
    // otherwise: 0xC2 lacks bit 0x01 yet stays readable, and 0x100E3 shows that bits above the low
    // byte change nothing.
    struct Case {
        fourbyt access;
        mode_t mode;
    } cases[] = {
        {0xE3, 0644}, {0xC3, 0644}, {0x21, 0444}, {0x01, 0444}, {0x03, 0644}, {0xC2, 0644}, {0x100E3, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        TargetFile file(target, "F");
        ASSERT_TRUE(file.is_open());
        SetFInfo(file, old, c.access, NameKeys{});
        file.Commit("test");
        // With a mask of 022, 0644 stays 0644; with 077 it would come out as 0600.
        EXPECT_EQ(ModeOf(dir / "F"), c.mode & ~mask);
    }
    struct stat info;
    ASSERT_EQ(stat((dir / "F").c_str(), &info), 0);
    // With no keys the file gets the current time whatever the stored date, hence two seconds of
    // slack.
    EXPECT_LE(std::labs(info.st_mtime - std::time(nullptr)), 2);
}

// The stored date is used only when typeSuffixes or appleDouble is on and the date is set; the
// last case has both keys but an empty Time and still gets the current time.
TEST(ExtractedFileTime, TheStoredDateOnlyWithTheKeysAndADate) {
    fixture::UtcZone utc;
    const Time stored = fixture::MakeTime(1993, 1, 15, 14, 5, 9);
    const std::time_t when = 727106709;  // 15 January 1993, 14:05:09 UTC
    struct Case {
        bool types, apple_double;
        Time mod;
        bool stored;
    } cases[] = {
        {false, false, stored, false},
        {true, false, stored, true},
        {false, true, stored, true},
        {true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.types) + std::to_string(c.apple_double));
        const NameKeys keys{.typeSuffixes = c.types, .appleDouble = c.apple_double};
        const std::time_t got = ExtractedFileTime(c.mod, keys);
        if (c.stored) {
            EXPECT_EQ(got, when);
        } else {
            EXPECT_LE(std::labs(got - std::time(nullptr)), 2);
        }
    }
}

}  // namespace
}  // namespace tarlo
