// Child processes for the safety tests.
#include "support/quiet_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace fixture {

namespace fs = std::filesystem;

// Each byte comes from one draw of the generator, keeping bits 11 to 18 of its 32-bit output; the
// same seed and length give the same bytes, and a longer length with the same seed starts with the
// bytes of the shorter one.
std::string Incompressible(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() >> 11);
    return bytes;
}

bool IsTempName(const std::string& name) {
    // Twelve characters are "tarl" (4), any four characters and ".tmp" (4); the middle four are
    // not checked.
    return name.size() == 12 && name.starts_with("tarl") && name.ends_with(".tmp");
}

std::string Lines(const std::vector<std::string>& names) {
    std::string text;
    // Every name, the last included, ends in "\n"; an empty list gives an empty string.
    for (const std::string& name : names) text += name + "\n";
    return text;
}

pid_t Start(const std::vector<std::string>& args, const fs::path& dir, const Limits& limits, const fs::path& out,
            const fs::path& err, const std::string& tarloopt) {
    // The parent gets the child's id, or -1 when fork fails, and returns it as it is; only the
    // child, which gets 0, goes on.
    pid_t pid = fork();
    if (pid != 0) return pid;
    int input = open("/dev/null", O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 120 marks a child that could not set up its streams or directory, so the program
    // never ran.
    if (input < 0 || output < 0 || errors < 0) _exit(120);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // This closes every descriptor from 3 to 1023, the three just opened among them, so the
    // program inherits only 0, 1 and 2.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // The directory changes only after out and err are open, so relative output paths name files
    // in the test's directory, not in dir.
    if (chdir(dir.c_str()) != 0) _exit(120);
    // The signals a test sends must reach the program, whatever the runner ignores.
    for (int handled : {SIGINT, SIGTERM, SIGHUP}) signal(handled, SIG_DFL);
    setenv("TARLOOPT", tarloopt.c_str(), 1);
    if (limits.file_size != RLIM_INFINITY) {
        // Ignored, SIGXFSZ leaves the failed write to report EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are equal, so the program cannot raise its own limit.
        rlimit limit = {limits.file_size, limits.file_size};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    if (limits.open_files != 0) {
        rlimit limit = {limits.open_files, limits.open_files};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(122);
    }
    if (limits.as_nobody) {
        // The group goes first: once the user is no longer root, setgid would fail.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(kUnreachable);
        // Exiting with kUnreachable lets a test tell a program nobody cannot run from the
        // program's own failure.
        if (access(TARLO_PATH, X_OK) != 0) _exit(kUnreachable);
    }
    std::vector<char*> argv = {const_cast<char*>("tarlo")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TARLO_PATH, argv.data());
    // Reached only when execv fails; 121 marks it.
    _exit(121);
}

Limits ForPermissions(const fs::path& dir) {
    Limits limits;
    // A caller that is not root gets the default Limits, which set nothing, since permissions
    // already bind it.
    if (geteuid() != 0) return limits;
    limits.as_nobody = true;
    // The iterator yields only what lies below dir, so dir itself is given away afterwards; lchown
    // changes links themselves, and each failure is recorded without stopping.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
    }
    if (lchown(dir.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << dir;
    return limits;
}

int KillAfter(pid_t pid, int delay_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    int status = 0;
    do {
        // The do-while checks at least once, even when delay_ms is 0 or less; a child that ended
        // returns its status at once.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    // After the deadline the kill and the blocking wait reap the child; if it ended just before
    // the kill, the wait still gives its own status.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

RunResult RunLimited(const std::vector<std::string>& args, const fs::path& dir, const Limits& limits,
                     const std::string& tarloopt) {
    TempDir output;
    // Both output files live in a fresh TempDir, read back before it is removed at return.
    pid_t pid = Start(args, dir, limits, output / "out", output / "err", tarloopt);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 3 gives 3; a child ended by SIGKILL (9) gives 137.
    return {output.Read("out"), output.Read("err"), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace fixture
