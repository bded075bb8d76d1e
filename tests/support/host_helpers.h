// Host-side helpers for the tests: a pinned time zone, file dates, what a
// directory holds, and whether a program is installed.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace fixture {

// Sets TZ to UTC for this process, and so for every tarlo it starts, until
// the end of the scope: host dates then read the same in the test and in tarlo.
class UtcZone {
public:
    UtcZone();
    ~UtcZone();
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// Sets a file's access and modification times to when (a fatal test failure otherwise).
void SetMtime(const std::filesystem::path& path, std::time_t when);

// The names of the entries directly in dir.
std::set<std::string> Listing(const std::filesystem::path& dir);

// Every entry below dir as "name=contents", "name/" or "name->target" lines,
// sorted, each ending in a newline.
std::string Tree(const std::filesystem::path& dir);

// Whether the shell finds a program of this name.
bool HaveProgram(const char* name);

}  // namespace fixture
