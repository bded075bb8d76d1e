// Host-side helpers for the tests: time zone, file dates, directory contents
// and installed programs.
#include "support/host_helpers.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/run_tarlo.h"

namespace fixture {

namespace fs = std::filesystem;

UtcZone::UtcZone() {
    // Keeps any existing TZ in saved_, so the destructor can tell an unset TZ from a set one.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ, so later local-time conversions use UTC.
    tzset();
}

UtcZone::~UtcZone() {
    if (saved_) {
        setenv("TZ", saved_->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Rereads TZ after it is restored or removed, so local time reverts for the rest of the run.
    tzset();
}

void SetMtime(const fs::path& path, std::time_t when) {
    // Sets both the access and the modification time to when. On failure, ASSERT_EQ records the
    // error and returns from this function.
    timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    // Lists only the top level. The set gives the names in sorted order, whatever order the
    // directory yields them in.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

std::string Tree(const fs::path& dir) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        // Symlinks are checked first and shown as "name->target", because is_directory would
        // follow a link to its target.
        if (entry.is_symlink()) {
            lines.push_back(name + "->" + fs::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            lines.push_back(name + "/");
        } else {
            lines.push_back(name + "=" + ReadFile(entry.path()));
        }
    }
    // Sorting makes the output independent of directory order, matching ExpectedTree's sorted
    // lines.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

bool HaveProgram(const char* name) {
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    // "command -v" succeeds only when the shell finds the name, so system returns 0 just in that
    // case.
    return std::system(probe.c_str()) == 0;
}

}  // namespace fixture
