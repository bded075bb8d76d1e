// Fuzz target: archive bytes through the reader, every listing and the
// integrity test, reading strictly and salvaging.
#include "fuzz_support.h"
#include "nufx/reader.h"
#include "ops/integrity.h"
#include "ops/view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::fs::path archive = fuzz::ScratchDir("reader") / "archive.shk";
    fuzz::WriteBytes(archive, data, size);

    for (bool salvage : {false, true}) {
        fuzz::FreshRun();
        fuzz::AsProgram([&] { tarlo::NuRead(archive.c_str(), tarlo::ReadOptions{.salvage = salvage}); });
        for (const char* word : {"t", "tv", "ta", "tz"}) {
            fuzz::FreshRun();
            tarlo::settings.salvage = salvage;
            fuzz::AsProgram([&] { tarlo::NuView(archive.c_str(), word); });
        }
        fuzz::FreshRun();
        tarlo::settings.salvage = salvage;
        fuzz::AsProgram([&] { tarlo::NuTest(archive.c_str(), "i"); });
    }
    return 0;
}
