// An archive is never lost: tarlo killed part-way, writes refused by a file
// size limit, and a temporary archive that cannot be made leave either the
// old archive or a complete new one, and nothing else behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::ForPermissions;
using fixture::Incompressible;
using fixture::IsTempName;
using fixture::KillAfter;
using fixture::kUnreachable;
using fixture::Limits;
using fixture::Lines;
using fixture::Listing;
using fixture::RunLimited;
using fixture::RunTarlo;
using fixture::Start;
using fixture::WithoutSpinner;

// This is the first line on standard output when the archive named on the command line does not
// exist. It is expected only in the RefusedWrites cases whose existing field is false.
const std::string kCreating = "Archive does not exist; creating archive file...\n";

// What an archive must hold once no tarlo runs on it any more: either the
// old bytes, or a complete archive of the expected names.
void ExpectOldOrNew(const fs::path& dir, const std::string& old, const std::vector<std::string>& new_names,
                    bool finished) {
    // A killed run that left the archive byte for byte as before passes at once. Anything else,
    // and every finished run, must pass the integrity test without a warning and list exactly the
    // expected names. For example, a finished "d" of R03 and R08 must list the other eight names.
    const std::string archive = fixture::ReadFile(dir / "ARC.SHK");
    if (!finished && archive == old) return;
    fixture::RunResult test = RunTarlo({"i", "ARC.SHK"}, {.cwd = dir, .tarloopt = "nonverbose"});
    EXPECT_EQ(test.err, "");
    EXPECT_EQ(test.status, 0);
    EXPECT_EQ(test.out.find("WARNING"), std::string::npos) << test.out;
    fixture::RunResult list = RunTarlo({"t", "ARC.SHK"}, {.cwd = dir, .tarloopt = "nonverbose"});
    EXPECT_EQ(list.out, Lines(new_names));
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.status, 0);
}

constexpr int kBigRecords = 10;

// R00, R01, ... or another letter with the number.
std::string NumberedName(char letter, int index) {
    // A letter, two or more digits and the terminator fit in eight bytes. For example, ('R', 3)
    // gives "R03".
    char name[8];
    std::snprintf(name, sizeof name, "%c%02d", letter, index);
    return name;
}

// Ten stored records of 1.2 MB, made once per process: a rebuild of them
// runs long enough to be killed in the middle.
const std::string& BigArchive() {
    // The static local is built once, on first use, and every test and case reuses the same bytes.
    // Each record is seeded with its own index. The 1990 mod date makes the R05 written on the
    // host during the test newer than the stored R05, so "uu" and "fu" replace it.
    static const std::string archive = [] {
        fixture::Archive built;
        for (int i = 0; i < kBigRecords; ++i) {
            fixture::Record record = fixture::StoredFile(NumberedName('R', i), Incompressible(1200000, static_cast<unsigned>(i)));
            record.mod = fixture::MakeTime(1990, 1, 1, 0, 0, 0);
            built.records.push_back(record);
        }
        return fixture::Build(built);
    }();
    return archive;
}

TEST(SafetyTest, KilledRebuildLeavesTheOldOrTheNewArchive) {
    std::vector<std::string> names;
    for (int i = 0; i < kBigRecords; ++i) names.push_back(NumberedName('R', i));
    // Index 8 is erased before index 3, so the first erase does not shift the second position; R08
    // and R03 are removed.
    std::vector<std::string> without = names;
    without.erase(without.begin() + 8);
    without.erase(without.begin() + 3);
    // "uu" also adds NEW, while "fu" expects the same ten names, so NEW must not be added.
    std::vector<std::string> with_new = names;
    with_new.push_back("NEW");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> new_names;
    } cases[] = {
        {{"d", "ARC.SHK", "R03", "R08"}, without},
        {{"uu", "ARC.SHK", "R05", "NEW"}, with_new},
        {{"fu", "ARC.SHK", "R05", "NEW"}, names},
    };
    // The replacement's seed, 99, differs from the records' seeds 0 to 9, so the new R05 differs
    // from the old one.
    const std::string replacement = Incompressible(1200000, 99);
    for (const Case& c : cases) {
        // Each delay kills the run at a different point, from before it starts writing to, at 1000
        // ms, possibly after it has finished.
        for (int delay_ms : {0, 3, 10, 25, 40, 1000}) {
            SCOPED_TRACE(c.args[0] + " killed after " + std::to_string(delay_ms) + " ms");
            fixture::TempDir dir;
            dir.Write("ARC.SHK", BigArchive());
            dir.Write("R05", replacement);
            dir.Write("NEW", "a new file");

            fixture::TempDir output;
            // Standard output and error go to files in a separate directory, so they never show up
            // in the archive directory's listing.
            pid_t pid = Start(c.args, dir.path(), {}, output / "out", output / "err");
            const int status = KillAfter(pid, delay_ms);
            // WIFEXITED is true only when tarlo ended by itself before the kill. Only then is its
            // exit status and silence checked.
            const bool finished = WIFEXITED(status);
            if (finished) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(output.Read("out"), "");
                EXPECT_EQ(output.Read("err"), "");
            }

            ExpectOldOrNew(dir.path(), BigArchive(), c.new_names, finished);
            // A killed run may leave its temporary file; a finished one never does.
            std::set<std::string> left = Listing(dir.path());
            // For a killed run, temporary names are dropped before the comparison. For a finished
            // run nothing is dropped, so any leftover temporary file fails. R05 and NEW must stay
            // on the host either way.
            std::erase_if(left, [&](const std::string& name) { return !finished && IsTempName(name); });
            EXPECT_EQ(left, (std::set<std::string>{"ARC.SHK", "NEW", "R05"}));
        }
    }
}

TEST(SafetyTest, KilledAddLeavesTheArchiveReadingAsBeforeOrAfter) {
    // The archive starts with two small records, and the test then appends ten large ones to it.
    const std::string old = fixture::Build(
        {.records = {fixture::StoredFile("OLD1", "first"), fixture::StoredFile("OLD2", "second")}});
    // Ten files of 1 MB: no thread is large enough for the reader's sanity warning.
    std::vector<std::string> added;
    for (int i = 0; i < 10; ++i) added.push_back(NumberedName('B', i));
    std::vector<std::string> args = {"au", "ARC.SHK"};
    args.insert(args.end(), added.begin(), added.end());
    const std::string before = "OLD1\nOLD2\n";
    // The added names are expected after the old ones, in the order they were given.
    const std::string after = before + Lines(added);
    for (int delay_ms : {0, 3, 10, 25, 40, 1000}) {
        SCOPED_TRACE(std::to_string(delay_ms) + " ms before the kill");
        fixture::TempDir dir;
        dir.Write("ARC.SHK", old);
        // Seeds 100 to 109 keep the added files apart from one another.
        for (std::size_t i = 0; i < added.size(); ++i) {
            dir.Write(added[i], Incompressible(1000000, static_cast<unsigned>(100 + i)));
        }

        fixture::TempDir output;
        pid_t pid = Start(args, dir.path(), {}, output / "out", output / "err");
        const int status = KillAfter(pid, delay_ms);
        const bool finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(output.Read("err"), "");
        }

        fixture::RunResult test = RunTarlo({"i", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_EQ(test.err, "");
        EXPECT_EQ(test.status, 0);
        fixture::RunResult list = RunTarlo({"t", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        if (finished) {
            EXPECT_EQ(list.out, after);
            // Each added record adds exactly 1000083 bytes to the archive, 10000830 bytes for all
            // ten.
            EXPECT_EQ(fs::file_size(dir / "ARC.SHK"), old.size() + 10 * (64 + 3 + 16 + 1000000));
        } else {
            // A killed add may show all ten new records or none of them, never only some.
            EXPECT_TRUE(list.out == before || list.out == after) << list.out;
        }
        EXPECT_EQ(list.err, "");
        std::set<std::string> files(added.begin(), added.end());
        files.insert("ARC.SHK");
        // Unlike the rebuild test, no leftover temporary file is tolerated here, even after a
        // kill.
        EXPECT_EQ(Listing(dir.path()), files);
    }
}

// Writes refused part-way (EFBIG): a fatal report, and the old archive as it
// was, no temporary file, no half-made new archive, no host file deleted.
TEST(SafetyTest, RefusedWritesLeaveTheOldArchive) {
    // Four records of 400000 bytes with 1990 dates, so the host's R00, written during the test,
    // counts as newer.
    fixture::Archive small;
    for (int i = 0; i < 4; ++i) {
        fixture::Record record =
            fixture::StoredFile(NumberedName('R', i), Incompressible(400000, static_cast<unsigned>(i)));
        record.mod = fixture::MakeTime(1990, 1, 1, 0, 0, 0);
        small.records.push_back(record);
    }
    const std::string old = fixture::Build(small);
    const std::string too_large = "--- FCopy: File too large\n";
    struct Case {
        std::vector<std::string> args;
        bool existing;
        // This is the file size limit, in bytes, applied to the run. It is set below what the
        // command must write, so a write fails part-way.
        rlim_t limit;
        std::string out;
        std::string err;
    } cases[] = {
        {{"d", "ARC.SHK", "R00"}, true, 600000, "", "\nTarlo: fatal error: Dest write failed (w)\n" + too_large},
        {{"uu", "ARC.SHK", "R00"}, true, 200000, "", "\nTarlo: fatal error: Dest write failed (c)\n" + too_large},
        {{"uu", "ARC.SHK", "NEW"}, true, 1000000, "", "\nTarlo: fatal error: Dest write failed (w)\n" + too_large},
        {{"au", "ARC.SHK", "NEW"}, true, old.size() + 100000, "",
         "\nTarlo: fatal error: Dest write failed (c)\n" + too_large},
        {{"a", "ARC.SHK", "NEW"}, true, old.size() + 100000, "",
         "\nTarlo: fatal error: Dest write failed\n--- pak_SHK: File too large\n"},
        {{"au", "ARC.SHK", "NEW"}, false, 100000, kCreating,
         "\nTarlo: fatal error: Dest write failed (c)\n" + too_large},
        {{"mu", "ARC.SHK", "R00", "NEW"}, false, 500000, kCreating,
         "\nTarlo: fatal error: Dest write failed (c)\n" + too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " limit " + std::to_string(c.limit));
        fixture::TempDir dir;
        if (c.existing) dir.Write("ARC.SHK", old);
        // R00 and NEW share content with seed 50, which none of the stored records uses.
        const std::string newer = Incompressible(400000, 50);
        dir.Write("R00", newer);
        dir.Write("NEW", newer);

        fixture::RunResult result = RunLimited(c.args, dir.path(), {.file_size = c.limit});
        // WithoutSpinner drops the progress output, leaving only the text that is compared.
        EXPECT_EQ(WithoutSpinner(result.out), c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 255);
        if (c.existing) {
            // Comparing with == inside EXPECT_TRUE keeps a failure from printing both archives of
            // about 1.6 MB.
            EXPECT_TRUE(dir.Read("ARC.SHK") == old);
            EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "NEW", "R00"}));
        } else {
            EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"NEW", "R00"}));
        }
        // R00 must keep its content in every case, including "mu", whose run could otherwise
        // remove the host file.
        EXPECT_TRUE(dir.Read("R00") == newer);
    }
}

// No temporary archive can be made: a fatal report and nothing changed.
void ExpectNoTemporaryArchive(const char* word, const Limits& limits, bool read_only_directory,
                              const std::string& out, const std::string& err) {
    SCOPED_TRACE(std::string(word) + " " + out);
    const std::string old =
        fixture::Build({.records = {fixture::StoredFile("A", "old a"), fixture::StoredFile("B", "b")}});
    fixture::TempDir dir;
    dir.Write("ARC.SHK", old);
    dir.Write("A", "new a");
    // With a read-only directory, the run uses the as_nobody setting that ForPermissions gives for
    // this directory. The directory then keeps only owner read and execute.
    Limits run_limits = limits;
    if (read_only_directory) {
        run_limits.as_nobody = ForPermissions(dir.path()).as_nobody;
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    fixture::RunResult result = RunLimited({word, "ARC.SHK", "A"}, dir.path(), run_limits);
    // Permissions are restored before any check or skip, so the directory can still be written to
    // and removed afterwards.
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (result.status == kUnreachable) GTEST_SKIP() << "the program cannot be run as nobody here";
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(dir.Read("ARC.SHK"), old);
    // Only the two original names may remain: the failed run must leave no temporary file.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A", "ARC.SHK"}));
}

TEST(SafetyTest, NoFileHandleForTheTemporaryArchive) {
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer, the run needs more handles than the limit allows.
    GTEST_SKIP() << "the sanitizer runtime needs file handles of its own";
#endif
    // Standard input, output and error, and the old archive: no handle is left for the new one.
    const Limits limits = {.open_files = 4};
    const std::string refused = "\nTarlo: fatal error: Unable to open dest file\n";
    ExpectNoTemporaryArchive("d", limits, false, "", refused + "--- RebuildArchive: Too many open files\n");
    ExpectNoTemporaryArchive("uu", limits, false, "", refused + "--- Update: Too many open files\n");
    // The verbose words print their progress lines first, and these must match exactly, including
    // the missing newline after "dv"'s last line.
    ExpectNoTemporaryArchive("dv", limits, false, "Marking 'A' as deleted.\nBuilding new archive file...",
                             refused + "--- RebuildArchive: Too many open files\n");
    ExpectNoTemporaryArchive("uuv", limits, false, "Building new archive file...\n",
                             refused + "--- Update: Too many open files\n");
}

// The temporary archive is made beside the archive: a read-only directory
// refuses it, and a read-only current directory does not matter.
TEST(SafetyTest, ReadOnlyDirectoryRefusesTheTemporaryArchive) {
    fixture::TempDir dir;
    fs::create_directory(dir / "SUB");
    fixture::WriteFile(dir / "SUB" / "ARC.SHK",
                       fixture::Build({.records = {fixture::StoredFile("A", "a"), fixture::StoredFile("B", "b")}}));
    // Only the test directory, which is the run's current directory, is made read-only. SUB stays
    // writable, so a deletion in SUB/ARC.SHK succeeds.
    const Limits limits = ForPermissions(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    fixture::RunResult result = RunLimited({"d", "SUB/ARC.SHK", "A"}, dir.path(), limits);
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (result.status == kUnreachable) GTEST_SKIP() << "the program cannot be run as nobody here";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The temporary archive made in SUB has replaced ARC.SHK, and nothing else is left there.
    EXPECT_EQ(Listing(dir / "SUB"), std::set<std::string>{"ARC.SHK"});
    fixture::RunResult list = RunTarlo({"t", "SUB/ARC.SHK"}, {.cwd = dir.path()});
    EXPECT_EQ(list.out, "B\n");

    const std::string refused = "\nTarlo: fatal error: Unable to open dest file\n";
    // The same refusals as with too few handles, now caused by a read-only directory with no other
    // limit set.
    ExpectNoTemporaryArchive("d", {}, true, "", refused + "--- RebuildArchive: Permission denied\n");
    ExpectNoTemporaryArchive("uu", {}, true, "", refused + "--- Update: Permission denied\n");
}

}  // namespace
