// Runs the built tarlo in a directory and captures what it printed, and a
// temporary directory that cleans up after itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

struct RunOptions {
    std::filesystem::path cwd;              // default: the current directory
    std::optional<std::string> tarloopt;    // TARLOOPT, unset by default
    std::string input;                      // standard input
    std::filesystem::path input_file;       // standard input from this file instead, when set
    std::string argv0 = "tarlo";            // the invocation name
    bool merge_stderr = false;              // standard error into out, in order
    std::vector<int> closed;                // standard descriptors closed before tarlo starts
    unsigned timeout_seconds = 0;           // SIGALRM ends a run that takes longer
    long file_size_limit = 0;               // RLIMIT_FSIZE when not 0: longer writes fail
    // Called with tarlo's process id while it runs, before its output is
    // read (so only for runs that print little).
    std::function<void(int pid)> while_running;
};

RunResult RunTarlo(const std::vector<std::string>& args, const RunOptions& options = {});

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes bytes to a file in the directory, returning its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace fixture
