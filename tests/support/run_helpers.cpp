// Helpers around a run of tarlo: options, output clean-up and the files left.
#include "support/run_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fixture {

std::optional<std::string> Tarloopt(bool verbose) {
    // nullopt makes RunTarlo unset TARLOOPT, which lets the progress texts through.
    return verbose ? std::nullopt : std::optional<std::string>("nonverbose");
}

std::string WithoutSpinner(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character followed by a backspace is dropped with it: "ab\b|\bc" becomes "ac".
        if (i + 1 < text.size() && text[i + 1] == '\b') {
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void ExpectOnlyArchive(const TempDir& dir, const std::string& bytes) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The directory must hold exactly one entry, so any temporary file left behind fails the
    // check.
    EXPECT_EQ(names, std::vector<std::string>{"A.SHK"});
    EXPECT_EQ(dir.Read("A.SHK"), bytes);
}

}  // namespace fixture
