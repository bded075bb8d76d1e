// Runs of tarlo as a child process the test controls: started quietly in a
// directory with resource limits or as user nobody, waited for, killed or
// signalled part-way; and the data and names those tests share.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tarlo.h"

namespace fixture {

// Bytes that no codec can shrink, the same for the same seed.
std::string Incompressible(std::size_t length, unsigned seed);

// Whether name has the form of a temporary archive, tarlNNNN.tmp.
bool IsTempName(const std::string& name);

// Each name followed by a line end: the plain listing of those names.
std::string Lines(const std::vector<std::string>& names);

struct Limits {
    rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE, writes past it fail with EFBIG
    rlim_t open_files = 0;             // RLIMIT_NOFILE when not 0
    bool as_nobody = false;            // run as user nobody, whom permissions bind
};

inline constexpr uid_t kNobody = 65534;
inline constexpr int kUnreachable = 123;  // the status of a child that cannot run the program as nobody

// Starts tarlo with TARLOOPT set to tarloopt in dir with the limits,
// standard input empty and its output going to the two files; returns the
// child's process id. The signals SIGINT, SIGTERM and SIGHUP have their
// default actions in the child, whatever the test runner ignores.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& dir, const Limits& limits,
            const std::filesystem::path& out, const std::filesystem::path& err,
            const std::string& tarloopt = "nonverbose");

// Root ignores directory permissions: the tests that need them give the
// directory to nobody and run the program as nobody.
Limits ForPermissions(const std::filesystem::path& dir);

// Waits for the child at most delay_ms, then kills it; returns its wait status.
int KillAfter(pid_t pid, int delay_ms);

// Runs tarlo to its end as Start does; the status is 128 + the signal for a
// run that a signal ended.
RunResult RunLimited(const std::vector<std::string>& args, const std::filesystem::path& dir, const Limits& limits,
                     const std::string& tarloopt = "nonverbose");

}  // namespace fixture
