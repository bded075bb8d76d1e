// Files that change under a writer: sizes and attributes are taken once the
// archive is locked, a file that changes while it is read is refused, and
// move deletes only a file that went into a record whole and is unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;
using fixture::TempDir;

struct Ended {
    int status;
    std::string out;
    std::string err;
};

// Polls ready() for at most ten seconds, or until the child ends.
bool WaitFor(pid_t pid, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

Ended Finish(pid_t pid, const TempDir& output) {
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output.Read("out"), output.Read("err")};
}

// Whether the process waits for a file lock.
bool WaitsForLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string waiting = std::to_string(pid);  // a field of its own on the line
    waiting.insert(waiting.begin(), ' ');
    waiting.push_back(' ');
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(waiting) != std::string::npos) return true;
    }
    return false;
}

// How far the process has read the file at path, when it holds it open.
std::optional<long long> ReadPosition(pid_t pid, const fs::path& path) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code link_error;
        if (fs::read_symlink(entry.path(), link_error) != path) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        long long position = 0;
        if (info >> key >> position && key == "pos:") return position;
    }
    return std::nullopt;
}

void Append(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string Members(const TempDir& dir) {
    return RunTarlo({"t", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"}).out;
}

// While move waits for the archive's lock, one file grows and a fork file
// is replaced by a FIFO: the grown file is stored and deleted whole, and the
// record of the fork that is no longer a file is not written, so its data
// file stays.
TEST(MoveSafetyTest, FilesAreTakenAsTheyAreOnceTheArchiveIsLocked) {
    TempDir dir;
    dir.Write("ARC.SHK", fixture::Build({.records = {fixture::StoredFile("OLD", "old")}}));
    const std::string first = fixture::Incompressible(3893, 1);
    const std::string more = fixture::Incompressible(5000, 2);
    dir.Write("F", first);
    dir.Write("G#040000", "data of G");
    dir.Write("G#040000r", "fork of G");

    const int lock = open((dir / "ARC.SHK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    TempDir output;
    const pid_t pid = fixture::Start({"m", "ARC.SHK", "F", "G#040000", "G#040000r"}, dir.path(), {},
                                     output / "out", output / "err", "types,nonverbose");
    const bool waited = WaitFor(pid, [&] { return WaitsForLock(pid); });
    Append(dir / "F", more);
    fs::remove(dir / "G#040000r");
    ASSERT_EQ(mkfifo((dir / "G#040000r").c_str(), 0644), 0);
    close(lock);
    const Ended ended = Finish(pid, output);
    ASSERT_TRUE(waited) << "move never waited for the lock: " << ended.err;

    EXPECT_EQ(ended.err, "Tarlo: 'G#040000r' is not a regular file; not added\n");
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(Members(dir), "OLD\nF\n");
    EXPECT_TRUE(fixture::Records(dir.Read("ARC.SHK"))[1].data == first + more);
    EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "G#040000", "G#040000r"}));
}

// Stopped while it reads the second of two files, move sees both change:
// the second, grown or cut short, is refused ("changed while it was read"),
// and the first, whose record was already written whole, is kept ("changed
// after it was stored"). The other files of the run go on.
TEST(MoveSafetyTest, FilesThatChangeWhileBeingMovedAreKept) {
    constexpr std::size_t kSize = 24 << 20;
    const std::string first = fixture::Incompressible(kSize, 3);
    const struct {
        const char* word;
        bool cut;  // else grown
    } cases[] = {{"m", false}, {"m", true}, {"mc5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.cut ? " cut" : " grown"));
        TempDir dir;
        dir.Write("ARC.SHK", fixture::Build({.records = {fixture::StoredFile("OLD", "old")}}));
        dir.Write("FIRST", first);
        dir.Write("SECOND", fixture::Incompressible(kSize, 4));
        dir.Write("THIRD", "third");

        TempDir output;
        const pid_t pid = fixture::Start({c.word, "ARC.SHK", "FIRST", "SECOND", "THIRD"}, dir.path(), {},
                                         output / "out", output / "err");
        const bool reading = WaitFor(pid, [&] { return ReadPosition(pid, dir / "SECOND").value_or(0) > 0; });
        kill(pid, SIGSTOP);
        const std::optional<long long> position = ReadPosition(pid, dir / "SECOND");
        Append(dir / "FIRST", "later");
        if (c.cut) {
            fs::resize_file(dir / "SECOND", 1000);
        } else {
            Append(dir / "SECOND", "later");
        }
        kill(pid, SIGCONT);
        const Ended ended = Finish(pid, output);
        if (!reading || !position || *position >= static_cast<long long>(kSize)) {
            GTEST_SKIP() << "move was not caught reading the second file";
        }

        EXPECT_EQ(ended.err,
                  "Tarlo: 'SECOND' changed while it was read; not added\n"
                  "Tarlo: 'FIRST' changed after it was stored; not deleted\n");
        EXPECT_EQ(ended.status, 255);
        EXPECT_EQ(Members(dir), "OLD\nFIRST\nTHIRD\n");
        EXPECT_TRUE(fixture::Records(dir.Read("ARC.SHK"))[1].data == first);
        EXPECT_EQ(RunTarlo({"i", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"}).status, 0);
        EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"ARC.SHK", "FIRST", "SECOND"}));
    }
}

}  // namespace
