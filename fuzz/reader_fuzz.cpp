// Fuzz target: archive bytes through the reader, every listing and the
// integrity test.
#include "fuzz_support.h"
#include "nufx/reader.h"
#include "ops/integrity.h"
#include "ops/view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshRun();
    const fuzz::fs::path archive = fuzz::ScratchDir("reader") / "archive.shk";
    fuzz::WriteBytes(archive, data, size);

    fuzz::AsProgram([&] { tarlo::NuRead(archive.c_str()); });
    for (const char* word : {"t", "tv", "ta", "tz"}) {
        fuzz::FreshRun();
        fuzz::AsProgram([&] { tarlo::NuView(archive.c_str(), word); });
    }
    fuzz::FreshRun();
    fuzz::AsProgram([&] { tarlo::NuTest(archive.c_str(), "i"); });
    return 0;
}
