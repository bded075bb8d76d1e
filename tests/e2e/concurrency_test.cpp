// Writers at the same time as other writers and readers: a writer waits for
// the lock of the one before it and works on its result, and a reader reads
// one archive from start to end, so no member is lost or mixed up.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;
using fixture::TempDir;

// Each test runs 20 rounds. Name pads the index to two digits, so the rounds use indexes 00 to 19.
constexpr int kRounds = 20;
constexpr std::size_t kMemberSize = 400000;

// Builds a letter plus a zero-padded index, for example 'F' and 7 give "F07". The padding makes
// names sort in index order in a std::set.
std::string Name(char letter, int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%02d", letter, index);
    return name;
}

// status is the exit code, or 128 plus the signal number when the child was killed.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

struct Command {
    std::vector<std::string> args;
    fs::path dir;  // where it runs
};

// Runs tarlo commands at once, each started stagger after the one before,
// and waits for all of them.
std::vector<Outcome> RunTogether(const std::vector<Command>& commands,
                                 std::chrono::microseconds stagger = std::chrono::microseconds(0)) {
    // Holds one out<i> and err<i> file per child. It must outlive the waits below, since the
    // outputs are read from it after each child ends.
    TempDir output;
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string n = std::to_string(i);
        // No sleep before the first command; with the default stagger of zero, all commands start
        // back to back.
        if (i > 0) std::this_thread::sleep_for(stagger);
        children.push_back(
            fixture::Start(commands[i].args, commands[i].dir, {}, output / ("out" + n), output / ("err" + n)));
    }
    std::vector<Outcome> outcomes;
    // Children are reaped in start order, so outcomes[i] always belongs to commands[i] whatever
    // order they finish in.
    for (std::size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        waitpid(children[i], &status, 0);
        const std::string n = std::to_string(i);
        // For example, a child killed by signal 9 is reported as 137.
        outcomes.push_back({WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                            output.Read("out" + n), output.Read("err" + n)});
    }
    return outcomes;
}

std::set<std::string> Members(const fs::path& dir) {
    // Parses the nonverbose listing as one member name per line; any text after the last newline
    // is ignored.
    fixture::RunResult list = RunTarlo({"t", "ARC.SHK"}, {.cwd = dir, .tarloopt = "nonverbose"});
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.status, 0);
    std::set<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
        names.insert(list.out.substr(start, end - start));
    }
    return names;
}

void ExpectIntact(const fs::path& dir) {
    // The archive passes only with exit status 0, an empty standard error and no WARNING anywhere
    // in standard output.
    fixture::RunResult test = RunTarlo({"i", "ARC.SHK"}, {.cwd = dir, .tarloopt = "nonverbose"});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(test.err, "");
    EXPECT_EQ(test.out.find("WARNING"), std::string::npos) << test.out;
}

// Every command of a round must succeed silently: a writer that failed or complained about the
// other one fails the test.
void ExpectClean(const std::vector<Outcome>& outcomes) {
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
}

// The archive of the members named letter 00 to count - 1, each holding its
// own incompressible bytes.
std::map<std::string, std::string> WriteMembers(const TempDir& dir, char letter, int count, unsigned seed) {
    // Seeds are seed plus index, so for example seed 100 and index 3 give seed 103, and no two
    // members share bytes.
    std::map<std::string, std::string> members;
    for (int i = 0; i < count; ++i) {
        members[Name(letter, i)] = fixture::Incompressible(kMemberSize, seed + static_cast<unsigned>(i));
        dir.Write(Name(letter, i), members[Name(letter, i)]);
    }
    return members;
}

TEST(ConcurrencyTest, AddsAtTheSameTimeKeepEveryMember) {
    TempDir dir;
    WriteMembers(dir, 'F', kRounds, 100);
    WriteMembers(dir, 'G', kRounds, 200);
    // F00 is added alone first, so in every round both adders find an existing archive. G00 is
    // never added.
    ASSERT_EQ(RunTarlo({"a", "ARC.SHK", "F00"}, {.cwd = dir.path(), .tarloopt = "nonverbose"}).status, 0);
    std::set<std::string> expected = {"F00"};
    for (int round = 1; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both adds start together. Afterwards the listing must hold both new names and every
        // earlier one, so an add that lost the other's member shows up at once.
        ExpectClean(RunTogether({{{"a", "ARC.SHK", Name('F', round)}, dir.path()},
                                 {{"a", "ARC.SHK", Name('G', round)}, dir.path()}}));
        expected.insert({Name('F', round), Name('G', round)});
        EXPECT_EQ(Members(dir.path()), expected);
    }
    ExpectIntact(dir.path());
}

TEST(ConcurrencyTest, AddAndDeleteAtTheSameTime) {
    TempDir dir;
    WriteMembers(dir, 'D', kRounds, 300);
    WriteMembers(dir, 'N', kRounds, 400);
    // au creates the archive holding all of D00 to D19 in one command.
    std::vector<std::string> create = {"au", "ARC.SHK"};
    std::set<std::string> expected;
    for (int i = 0; i < kRounds; ++i) {
        create.push_back(Name('D', i));
        expected.insert(Name('D', i));
    }
    ASSERT_EQ(RunTarlo(create, {.cwd = dir.path(), .tarloopt = "nonverbose"}).status, 0);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Deletes D<round> while adding N<round>; the integrity test runs after each round, not
        // just at the end.
        ExpectClean(RunTogether({{{"a", "ARC.SHK", Name('N', round)}, dir.path()},
                                 {{"d", "ARC.SHK", Name('D', round)}, dir.path()}}));
        expected.insert(Name('N', round));
        expected.erase(Name('D', round));
        EXPECT_EQ(Members(dir.path()), expected);
        ExpectIntact(dir.path());
    }
}

TEST(ConcurrencyTest, UpdatesAtTheSameTimeKeepEveryMember) {
    TempDir dir;
    WriteMembers(dir, 'U', kRounds, 500);
    WriteMembers(dir, 'V', kRounds, 600);
    ASSERT_EQ(RunTarlo({"a", "ARC.SHK", "U00"}, {.cwd = dir.path(), .tarloopt = "nonverbose"}).status, 0);
    std::set<std::string> expected = {"U00"};
    for (int round = 1; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectClean(RunTogether({{{"u", "ARC.SHK", Name('U', round)}, dir.path()},
                                 {{"u", "ARC.SHK", Name('V', round)}, dir.path()}}));
        expected.insert({Name('U', round), Name('V', round)});
        EXPECT_EQ(Members(dir.path()), expected);
    }
    ExpectIntact(dir.path());
}

// The reader keeps its one descriptor: whether it read the archive before or
// after the delete, every file it wrote holds its member's own bytes. Many
// small members make the reading of the headers long enough for the delete
// to replace the archive in the middle of it, at one of the staggered starts.
TEST(ConcurrencyTest, ExtractWhileDeleting) {
    TempDir dir;
    // 600 members of 2,000 bytes each.
    constexpr int kMembers = 600;
    std::map<std::string, std::string> members;
    std::vector<std::string> create = {"au", "ARC.SHK"};
    for (int i = 0; i < kMembers; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "X%03d", i);
        members[name] = fixture::Incompressible(2000, 700 + static_cast<unsigned>(i));
        dir.Write(name, members[name]);
        create.push_back(name);
    }
    ASSERT_EQ(RunTarlo(create, {.cwd = dir.path(), .tarloopt = "nonverbose"}).status, 0);
    // Removing the sources leaves the archive as the only copy; extraction goes to a fresh
    // directory each round.
    for (const auto& [name, bytes] : members) fs::remove(dir / name);

    std::set<std::string> present;
    for (const auto& [name, bytes] : members) present.insert(name);
    // Absolute path, because the extractor runs inside target rather than dir.
    const std::string archive = (dir / "ARC.SHK").string();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The smallest remaining name is deleted, so X000 in round 0, X001 in round 1, and so on.
        const std::string deleted = *present.begin();
        TempDir target;
        ExpectClean(RunTogether({{{"d", "ARC.SHK", deleted}, dir.path()}, {{"x", archive}, target.path()}},
                                std::chrono::microseconds(200 * round)));
        const std::set<std::string> extracted = fixture::Listing(target.path());
        std::set<std::string> after = present;
        after.erase(deleted);
        // Only the whole set before the delete or the whole set after it is accepted; any other
        // mix fails.
        EXPECT_TRUE(extracted == present || extracted == after) << extracted.size() << " files";
        int wrong = 0;
        // members.at throws for a name that was never a member, which fails the test as well.
        for (const std::string& name : extracted) wrong += target.Read(name) != members.at(name);
        EXPECT_EQ(wrong, 0) << "files with the bytes of another member";
        present = after;
    }
    // After 20 rounds X000 to X019 are gone, leaving 580 members.
    EXPECT_EQ(Members(dir.path()), present);
    ExpectIntact(dir.path());
}

}  // namespace
