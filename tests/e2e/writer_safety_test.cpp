// What the writers refuse or clean up so that no archive is lost: more
// records than the reader counts, names longer than it reads, offsets past
// 32 bits, files that are not regular files, terminating signals, links to
// the archive, archives the user may not write and archives whose structure
// is damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/damaged_archive.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::Listing;
using tarlo::fourbyt;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;

// Runs the archiver as a child process in scratch directories and checks that each writing command
// refuses or undoes a change rather than lose an archive. A test passes when the exit status,
// stdout and stderr match, and the archive bytes and directory listing left behind are as
// expected. Archives are built in memory by the fixture builder, sometimes spliced or damaged,
// then written into a TempDir. Signal tests start the program without waiting, poll until it is
// seen mid-write, send the signal and reap the child. When that moment is never seen, the test is
// skipped rather than failed.
const std::string kCreating = "Archive does not exist; creating archive file...\n";

// Runs one command in dir with prompts and verbose output turned off, so output is exact, and a
// 20-second limit so a hung child fails the test instead of stalling it.
RunResult Quiet(const TempDir& dir, const std::vector<std::string>& args) {
    return RunTarlo(args, {.cwd = dir.path(), .tarloopt = "nonverbose,noninteractive", .timeout_seconds = 20});
}

// Lists the archive with t and returns stdout; stderr output or a failing status is recorded as a
// failure, but the output is still returned for the caller to compare.
std::string PlainListing(const TempDir& dir, const std::string& archive = "ARC.SHK") {
    RunResult list = Quiet(dir, {"t", archive});
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.status, 0);
    return list.out;
}

// Exactly 65535 empty records named 0000 to FFFE; both a and u must refuse a 65536th with status
// 255, leaving the archive byte for byte and the directory as they were.
TEST(WriterSafetyTest, ArchiveHoldsAtMost65535Records) {
    fixture::Archive full;
    for (int i = 0; i < 65535; ++i) {
        char name[8];
        // %04X of 65534 gives FFFE, so every name is four characters and sorts in record order;
        // eight bytes hold four digits and the terminator.
        std::snprintf(name, sizeof name, "%04X", i);
        full.records.push_back(fixture::StoredFile(name, ""));
    }
    const std::string bytes = fixture::Build(full);
    TempDir dir;
    dir.Write("ARC.SHK", bytes);
    dir.Write("NEW", "new");
    const std::string refused = "Tarlo: 'ARC.SHK' would hold more than 65535 records; archive not modified\n";
    for (const char* word : {"a", "u"}) {
        SCOPED_TRACE(word);
        RunResult result = Quiet(dir, {word, "ARC.SHK", "NEW"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, refused);
        EXPECT_EQ(result.status, 255);
        // == inside EXPECT_TRUE reports only false on a mismatch instead of printing both
        // archives.
        EXPECT_TRUE(dir.Read("ARC.SHK") == bytes);
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "NEW"}));
    }
    // One record fewer leaves room for exactly one more.
    ASSERT_EQ(Quiet(dir, {"d", "ARC.SHK", "0000"}).status, 0);
    // After deleting 0000 the archive holds 65534 records, so this add reaches the limit of 65535
    // and must succeed.
    RunResult added = Quiet(dir, {"a", "ARC.SHK", "NEW"});
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(added.status, 0);
    const std::string listing = PlainListing(dir);
    // 0000 is gone, so the listing starts at 0001, and NEW is appended after FFFE.
    EXPECT_TRUE(listing.starts_with("0001\n"));
    EXPECT_TRUE(listing.ends_with("FFFE\nNEW\n"));
}

// Five levels of 250 characters plus a slash, then F, make a path of 5 × 251 + 1 = 1256
// characters, past 1024; the long file is refused but SHORT is still added, so the archive is
// created.
TEST(WriterSafetyTest, NameTooLongForTheReaderIsRefused) {
    TempDir dir;
    std::string path;
    for (int level = 0; level < 5; ++level) {
        path += std::string(250, static_cast<char>('a' + level)) + "/";
        fs::create_directory(dir / path);
    }
    path += "F";
    dir.Write(path, "deep");
    dir.Write("SHORT", "short");
    RunResult result = Quiet(dir, {"a", "ARC.SHK", path, "SHORT"});
    EXPECT_EQ(result.out, kCreating);
    EXPECT_EQ(result.err, "Tarlo: '" + path + "' has a name longer than 1024 characters; not added\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(PlainListing(dir), "SHORT\n");
}

// Returns up to count bytes from the start of path; gcount trims the string when the file is
// shorter, so no trailing zeros are returned.
std::string FirstBytes(const fs::path& path, std::size_t count) {
    std::string bytes(count, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// An archive just short of 4 GiB, its one record's data a hole in a sparse file.
TEST(WriterSafetyTest, ArchiveNeverGrowsPast4GiB) {
    // kEnd is 256 bytes below 2^32, so the 300-byte incompressible SMALL cannot fit below 4 GiB
    // whichever add command is used.
    constexpr fourbyt kEnd = 0xFFFFFF00;
    constexpr fourbyt kRecordHeader = 64 + 3 + 16;
    fixture::Record big = fixture::StoredFile("BIG", "");
    // The thread length makes the 48-byte master header, the record header and the data end
    // exactly at kEnd; only the headers are written and truncate leaves the rest a hole, so no 4
    // GiB of real data is needed.
    big.threads[0].thread_eof = big.threads[0].comp_thread_eof = kEnd - 48 - kRecordHeader;
    const std::string header = fixture::Build({.master_eof = kEnd, .records = {big}});
    ASSERT_EQ(header.size(), 48 + kRecordHeader);

    // Reading a thread this large raises the reader's sanity warning first, so stderr holds both
    // messages.
    const std::string sanity = "Sanity check: found comp_thread_eof > 2MB\n";
    const std::string refused = "\nTarlo: fatal error: Archive would grow past 4 GiB\n--- AddFile: File too large\n";
    for (const char* word : {"au", "a", "ac5"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        dir.Write("ARC.SHK", header);
        ASSERT_EQ(truncate((dir / "ARC.SHK").c_str(), kEnd), 0);
        dir.Write("SMALL", fixture::Incompressible(300, 1));
        RunResult result = Quiet(dir, {word, "ARC.SHK", "SMALL"});
        EXPECT_EQ(result.err, sanity + refused);
        EXPECT_EQ(result.status, 255);
        // Same size and intact headers show nothing was appended or rewritten.
        EXPECT_EQ(fs::file_size(dir / "ARC.SHK"), kEnd);
        EXPECT_EQ(FirstBytes(dir / "ARC.SHK", header.size()), header);
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "SMALL"}));
    }
}

TEST(WriterSafetyTest, OnlyRegularFilesAreAdded) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
    dir.Write("GOOD", "good");
    // Each source is tried alone, where no archive may be left at all, and then beside GOOD, where
    // the archive is created holding only GOOD; both runs end with status 255.
    for (const std::string source : {"FIFO", "/dev/zero", "/proc/self/status"}) {
        SCOPED_TRACE(source);
        const std::string refused = "Tarlo: '" + source + "' is not a regular file; not added\n";
        // Nothing added: a new archive is not left behind.
        RunResult alone = Quiet(dir, {"a", "ARC.SHK", source});
        EXPECT_EQ(alone.out, "");
        EXPECT_EQ(alone.err, refused);
        EXPECT_EQ(alone.status, 255);
        EXPECT_FALSE(fs::exists(dir / "ARC.SHK"));

        RunResult with_good = Quiet(dir, {"a", "ARC.SHK", source, "GOOD"});
        EXPECT_EQ(with_good.out, kCreating);
        EXPECT_EQ(with_good.err, refused);
        EXPECT_EQ(with_good.status, 255);
        EXPECT_EQ(PlainListing(dir), "GOOD\n");
        // Removing the archive lets the next source start again from no archive.
        fs::remove(dir / "ARC.SHK");
    }
}

// Waits until ready(), polling, for at most five seconds or until the child ends.
bool WaitFor(pid_t pid, const std::function<bool()>& ready) {
    // waitpid with WNOHANG reaps a child that has already ended, and false is returned; callers
    // then skip the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        // A 50-microsecond poll keeps the window short enough to catch a temporary file that
        // exists only during the rebuild.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

std::string Numbered(char letter, int number) { return std::string(1, letter) + std::to_string(number); }

// Returns the first name in dir that IsTempName accepts, or an empty string, which the WaitFor
// predicate reads as not yet.
std::string TempIn(const fs::path& dir) {
    for (const std::string& name : Listing(dir)) {
        if (fixture::IsTempName(name)) return name;
    }
    return "";
}

// A rebuild stopped by a signal removes its temporary archive, which only
// its owner could read while it existed, and ends with status 255; the
// archive is the old one (or, if the signal came after the rename, the new one).
TEST(WriterSafetyTest, SignalDuringARebuildRemovesTheTemporaryArchive) {
    // Twelve incompressible 1.5 MB records make each rebuild copy about 18 MB, giving time to see
    // the temporary archive.
    fixture::Archive built;
    for (int i = 0; i < 12; ++i) {
        built.records.push_back(fixture::StoredFile(Numbered('R', i), fixture::Incompressible(1500000, i)));
    }
    const std::string old = fixture::Build(built);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"d", "ARC.SHK", "R3"}, {"uu", "ARC.SHK", "R5", "NEW"}, {"fu", "ARC.SHK", "R5"}}) {
            SCOPED_TRACE(args[0] + " stopped by signal " + std::to_string(signal));
            TempDir dir;
            dir.Write("ARC.SHK", old);
            // The archive is made 0600 so the end of the test can check that the result keeps
            // exactly those permissions.
            fs::permissions(dir / "ARC.SHK", fs::perms::owner_read | fs::perms::owner_write);
            dir.Write("R5", "newer");
            dir.Write("NEW", "new");
            TempDir output;
            pid_t pid = fixture::Start(args, dir.path(), {}, output / "out", output / "err");
            std::string temp;
            // The predicate stores the name it found so lstat can examine that file.
            const bool caught = WaitFor(pid, [&] { return !(temp = TempIn(dir.path())).empty(); });
            struct stat status {};
            // lstat runs before the signal, so the mode is the one the temporary had while it
            // existed; if it vanished first, seen is false and the test is skipped.
            const bool seen = caught && lstat((dir / temp).c_str(), &status) == 0;
            kill(pid, signal);
            int wait_status = 0;
            waitpid(pid, &wait_status, 0);
            if (!seen) GTEST_SKIP() << "the rebuild ended before its temporary archive was seen";
            // 07777 strips the file-type bits; the temporary must be readable and writable by its
            // owner alone.
            EXPECT_EQ(status.st_mode & 07777, 0600u);
            // The program must catch the signal and exit with 255 itself; being killed by it
            // leaves WIFEXITED false.
            ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
            EXPECT_EQ(WEXITSTATUS(wait_status), 255);
            // Only the archive and the two host files remain, so the temporary archive was
            // removed.
            EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "NEW", "R5"}));
            // A signal after the rename leaves the new archive, which must pass the i command with
            // status 0.
            if (dir.Read("ARC.SHK") != old) {
                EXPECT_EQ(Quiet(dir, {"i", "ARC.SHK"}).status, 0);
            }
            EXPECT_EQ(fs::status(dir / "ARC.SHK").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

// An add stopped by a signal cuts the archive back to its old length.
TEST(WriterSafetyTest, SignalDuringAnAddPutsTheArchiveBack) {
    // A one-record archive is grown by ten 1.5 MB files; the signal goes once the archive is
    // 100000 bytes past its old size, so appending is under way.
    const std::string old = fixture::Build({.records = {fixture::StoredFile("OLD", "old")}});
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TempDir dir;
        dir.Write("ARC.SHK", old);
        std::vector<std::string> args = {"au", "ARC.SHK"};
        for (int i = 0; i < 10; ++i) {
            args.push_back(Numbered('B', i));
            dir.Write(args.back(), fixture::Incompressible(1500000, 50 + i));
        }
        TempDir output;
        pid_t pid = fixture::Start(args, dir.path(), {}, output / "out", output / "err");
        const bool growing = WaitFor(pid, [&] { return fs::file_size(dir / "ARC.SHK") > old.size() + 100000; });
        kill(pid, signal);
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        if (!growing) GTEST_SKIP() << "the add ended before it was seen at work";
        ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
        EXPECT_EQ(WEXITSTATUS(wait_status), 255);
        const std::string now = dir.Read("ARC.SHK");
        // Ten files make 15000000 bytes; an archive at least that large may mean the add finished
        // before the signal, so only a smaller one must equal the old bytes.
        if (now.size() < 10 * 1500000) {
            EXPECT_TRUE(now == old) << now.size() << " bytes";
        }
    }
}

// The archive is reached through a relative symlink; delete and update must write the result to
// REAL/ARC.SHK, keep L.SHK a link and leave no other file beside the target.
TEST(WriterSafetyTest, RebuildThroughALinkKeepsTheLink) {
    TempDir dir;
    fs::create_directory(dir / "REAL");
    fixture::WriteFile(dir / "REAL" / "ARC.SHK",
                       fixture::Build({.records = {fixture::StoredFile("A", "a"), fixture::StoredFile("B", "b")}}));
    fs::create_symlink("REAL/ARC.SHK", dir / "L.SHK");
    dir.Write("C", "c");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"d", "L.SHK", "A"}, {"u", "L.SHK", "C"}}) {
        RunResult result = Quiet(dir, args);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(fs::is_symlink(dir / "L.SHK"));
    }
    // A was deleted and C added, leaving B and C.
    EXPECT_EQ(PlainListing(dir, "REAL/ARC.SHK"), "B\nC\n");
    EXPECT_EQ(Listing(dir / "REAL"), std::set<std::string>{"ARC.SHK"});
}

TEST(WriterSafetyTest, ReadOnlyArchiveIsNotRebuilt) {
    const std::string bytes = fixture::Build({.records = {fixture::StoredFile("A", "a")}});
    for (const char* word : {"d", "u", "a"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        dir.Write("ARC.SHK", bytes);
        dir.Write("A", "new a");
        // Read-only for everyone; RunLimited runs the command with limits from ForPermissions, and
        // kUnreachable, per the skip message, means it could not run as nobody here.
        fs::permissions(dir / "ARC.SHK", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const fixture::Limits limits = fixture::ForPermissions(dir.path());
        RunResult result = fixture::RunLimited({word, "ARC.SHK", "A"}, dir.path(), limits);
        if (result.status == fixture::kUnreachable) GTEST_SKIP() << "the program cannot be run as nobody here";
        // The error names the command's procedure: d gives Delete, u Update, a Add.
        const std::string procedure = word[0] == 'd' ? "Delete" : word[0] == 'u' ? "Update" : "Add";
        EXPECT_EQ(result.err, "\nTarlo: fatal error: Unable to open archive\n--- " + procedure + ": Permission denied\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(dir.Read("ARC.SHK") == bytes);
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A", "ARC.SHK"}));
    }
}

// Every writer refuses an archive whose structure is damaged, before it
// writes anything: the archive stays as it was byte for byte, no host file
// is moved, no temporary file is left. The reader's own refusals (a record
// it cannot read) come first, and adding keeps its refusal of a cut archive.
// The key salvage is for reading: writers read strictly with it too.
TEST(WriterSafetyTest, DamagedArchivesAreNotModified) {
    const fixture::DamagedLayout layout = fixture::TenRecords();
    std::string bad_master_crc = layout.bytes;
    // Flipping one bit at offset 7, inside the first 48 bytes, makes the master header fail its
    // CRC.
    bad_master_crc[7] ^= 0x10;
    fixture::Archive too_many;
    too_many.total_records = 0x1000A;  // the reader counts the low 16 bits: 10
    too_many.master_eof = static_cast<fourbyt>(layout.bytes.size());
    // The builder's first 48 bytes, the master header, go in front of the ten sound records, so
    // only the count is wrong; writers compare the full 65546 with the 10 found.
    const std::string counted_past_the_limit = fixture::Build(too_many).substr(0, 48) + layout.bytes.substr(48);
    const std::string refused = "Tarlo: 'ARC.SHK' is damaged (";
    const std::string cut_add = "\nTarlo: fatal error: The last record runs past the end of the archive\n--- Add: "
                                "unexpected end of file\n";
    // out and err are the exact stdout and stderr expected; an empty add_err means a, c and m give
    // err like the others.
    struct Case {
        const char* label;
        std::string bytes;
        std::string out;
        std::string err;      // from every writer
        std::string add_err;  // from a, c and m, when it differs
    };
    const Case cases[] = {
        {"a header CRC broken in the fifth record", fixture::WithBrokenCrc(layout, 4),
         "WARNING: Detected a bad record header CRC\n         Rec 4 in file 'FILE4'\n",
         refused + "record 4 fails its header CRC); not modified\n", ""},
        {"the master header's CRC broken", bad_master_crc, "WARNING: Master Header block may be corrupted (bad CRC)\n",
         refused + "its master header fails its CRC); not modified\n", ""},
        {"the last record cut short", layout.bytes.substr(0, layout.bytes.size() - 100), "",
         refused + "record 9 runs past the end of the file); not modified\n", cut_add},
        {"more records counted than the reader counts", counted_past_the_limit, "",
         refused + "its master header counts 65546 records; 10 were found); not modified\n", ""},
        {"cut in the eighth record's header", layout.bytes.substr(0, layout.starts[7] + 30), "",
         "Tarlo: error in record 7 (at EOF?)\n\nTarlo: fatal error: Bad RHblock read\n--- NuRead: unexpected end of "
         "file\n",
         ""},
        {"a signature broken in the fifth record", fixture::WithBrokenSignature(layout, 4), "",
         "Tarlo: Found bad record ID (#4) -- exiting\n", ""},
    };
    // Three adding and three rebuilding commands; the checks on NEW and FILE1 afterwards show no
    // host file was moved or changed.
    const std::vector<std::vector<std::string>> commands = {
        {"a", "ARC.SHK", "NEW"}, {"c", "ARC.SHK", "NEW"},   {"m", "ARC.SHK", "NEW"},
        {"d", "ARC.SHK", "FILE1"}, {"u", "ARC.SHK", "NEW"}, {"f", "ARC.SHK", "FILE1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::vector<std::string>& command : commands) {
            // Each case runs with and without salvage and must give the same result, since writers
            // read strictly either way.
            for (const char* keys : {"nonverbose,noninteractive", "nonverbose,noninteractive,salvage"}) {
                SCOPED_TRACE(command[0] + std::string(" with ") + keys);
                TempDir dir;
                dir.Write("ARC.SHK", c.bytes);
                dir.Write("NEW", "new file");
                dir.Write("FILE1", "newer than the record");
                RunResult result = RunTarlo(command, {.cwd = dir.path(), .tarloopt = keys, .timeout_seconds = 20});
                const bool adds = command[0] == "a" || command[0] == "c" || command[0] == "m";
                EXPECT_EQ(result.out, c.out);
                // For the cut-short archive the adders report the reader's end-of-file refusal
                // instead of the damage message.
                EXPECT_EQ(result.err, adds && !c.add_err.empty() ? c.add_err : c.err);
                EXPECT_EQ(result.status, 255);
                EXPECT_TRUE(dir.Read("ARC.SHK") == c.bytes);
                EXPECT_EQ(dir.Read("NEW"), "new file");
                // No temporary file and no moved host file: the directory holds just the three
                // files written.
                EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "FILE1", "NEW"}));
            }
        }
    }
}

// What real writers leave, and no damage: a master_eof that disagrees with
// the records (the reader's warning promises it is mended), bytes behind
// the last record, and whole records behind those the master header counts
// (an add killed before it wrote the master header). Writers still work on
// these, and what they write counts the records the master header counts.
TEST(WriterSafetyTest, QuirksOfSoundArchivesStayWritable) {
    const fixture::DamagedLayout layout = fixture::TenRecords();
    fixture::Archive wrong_eof;
    // A master_eof of 1000 disagrees with the real end; the reader's warning appears on the
    // delete, which must still succeed.
    wrong_eof.master_eof = 1000;
    wrong_eof.total_records = 10;
    fixture::Archive eight;
    eight.total_records = 8;
    // Counting 8 records, with master_eof at the start of record 8, leaves records 8 and 9 as
    // whole records behind the counted ones.
    eight.master_eof = static_cast<fourbyt>(layout.starts[8]);
    struct Case {
        const char* label;
        std::string bytes;
        std::string out;
        // How many of the ten records the writers keep: the number the master header counts.
        std::size_t listed;
    };
    const Case cases[] = {
        {"master_eof 1000", fixture::Build(wrong_eof).substr(0, 48) + layout.bytes.substr(48),
         "WARNING: master_eof (stored)=1000, nextposn (actual)=" + std::to_string(layout.bytes.size()) +
             "\n         (master_eof will be fixed if archive is changed)\n",
         10},
        {"bytes behind the last record", layout.bytes + std::string(300, '\x1A'), "", 10},
        {"records behind the counted ones", fixture::Build(eight).substr(0, 48) + layout.bytes.substr(48), "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("ARC.SHK", c.bytes);
        dir.Write("NEW", "new file");
        RunResult deleted = Quiet(dir, {"d", "ARC.SHK", "FILE1"});
        EXPECT_EQ(deleted.out, c.out);
        EXPECT_EQ(deleted.err, "");
        EXPECT_EQ(deleted.status, 0);
        RunResult added = Quiet(dir, {"a", "ARC.SHK", "NEW"});
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.status, 0);
        std::vector<std::string> expected;
        // The expected list is the counted records without index 1, FILE1, which was deleted, then
        // NEW; with 8 counted, records 8 and 9 do not appear.
        for (std::size_t k = 0; k < c.listed; ++k) {
            if (k != 1) expected.push_back(layout.names[k]);
        }
        expected.push_back("NEW");
        EXPECT_EQ(PlainListing(dir), fixture::Lines(expected));
    }
}

}  // namespace
