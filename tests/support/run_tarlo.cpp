// RunTarlo: fork, exec and collect both output streams without deadlock.
#include "support/run_tarlo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixture {

RunResult RunTarlo(const std::vector<std::string>& args, const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // The three pipes serve as standard input, output and error.
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // The input pipe is dup'd first; input_file replaces it, and failing to open it exits 123.
        dup2(in_pipe[0], 0);
        if (!options.input_file.empty()) {
            const int input = open(options.input_file.c_str(), O_RDONLY);
            if (input < 0 || dup2(input, 0) < 0) _exit(123);
            close(input);
        }
        dup2(out_pipe[1], 1);
        // With merge_stderr both streams share one pipe, so out keeps their order and err stays
        // empty.
        dup2(options.merge_stderr ? out_pipe[1] : err_pipe[1], 2);
        // The child must close its copy of in_pipe[1]; otherwise the program would never see the
        // end of its input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // For example, closed = {1} starts the program with no standard output.
        for (int fd : options.closed) close(fd);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(120);
        if (options.tarloopt) {
            setenv("TARLOOPT", options.tarloopt->c_str(), 1);
        } else {
            unsetenv("TARLOOPT");
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(options.argv0.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // A pending alarm survives execv, so a run that takes too long ends with status 128 +
        // SIGALRM.
        if (options.timeout_seconds > 0) alarm(options.timeout_seconds);  // survives exec
        if (options.file_size_limit > 0) {
            // Ignored, SIGXFSZ leaves the failed write to report EFBIG.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                  static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        }
        execv(TARLO_PATH, argv.data());
        _exit(121);
    }

    // The parent drops its write ends; while it kept them, reading would never see the end of
    // output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Standard input is written whole up front; the tests give little of it.
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(in_pipe[1]);
    // It runs before any output is read, so a program that prints much can block while it runs.
    if (options.while_running) options.while_running(pid);

    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    // Both streams are read as data comes, so neither pipe fills and stops the program; the loop
    // ends when both reach end of file.
    while (open_count > 0) {
        // A failed poll, as on an interrupting signal, is simply retried.
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A hang-up also sets revents; then read returns 0, and end of file or an error closes
            // that stream.
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // As in RunLimited, a signal is reported as 128 + its number.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarlo-test-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place in the string's own buffer and creates the directory.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    WriteFile(file, bytes);
    return file;
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(path_ / name); }

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that is missing or unreadable throws rather than giving an empty string.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // An existing file is truncated; failing to open it throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixture
