// Helpers around a run of tarlo: TARLOOPT for a quiet or verbose run, output
// without the LZW progress mark, and the check that an archive was left alone.
#pragma once

#include <optional>
#include <string>

#include "support/run_tarlo.h"

namespace fixture {

// TARLOOPT for a run with or without the progress texts.
std::optional<std::string> Tarloopt(bool verbose);

// Drops the progress mark the LZW codecs turn whatever verbose says: each
// mark is one character and a backspace.
std::string WithoutSpinner(const std::string& text);

// The archive A.SHK must be left as it was, alone in its directory.
void ExpectOnlyArchive(const TempDir& dir, const std::string& bytes);

}  // namespace fixture
