// Fuzz target: archive bytes through the reader, from a file and from
// memory, every listing and the integrity test, reading strictly and
// salvaging. Read from memory, the archive must give the same model.
#include "base/memory_stream.h"
#include "fuzz_support.h"
#include "nufx/reader.h"
#include "ops/console_reporter.h"
#include "ops/integrity.h"
#include "ops/view.h"

namespace {

// What a read gave, to compare a file's read with a memory read.
std::string Model(const tarlo::ArchiveList& archive) {
    std::string model = std::to_string(archive.records.size()) + " " + std::to_string(archive.nextposn) + " " +
                        std::to_string(archive.damage.size()) + "\n";
    for (const tarlo::RecordNode& record : archive.records) {
        model += record.filename + " " + std::to_string(record.headerposn) + " " +
                 std::to_string(record.threads.size()) + "\n";
    }
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::fs::path archive = fuzz::ScratchDir("reader") / "archive.shk";
    fuzz::WriteBytes(archive, data, size);

    for (bool salvage : {false, true}) {
        fuzz::FreshRun();
        const tarlo::ReadOptions options{.salvage = salvage};
        std::string from_file = "refused";
        fuzz::AsProgram([&] { from_file = Model(*tarlo::NuRead(archive.c_str(), tarlo::RunReporter(), options)); });
        tarlo::SilentReporter quiet;
        tarlo::MemorySource memory(data, size);
        std::string from_memory = "refused";
        fuzz::AsProgram([&] { from_memory = Model(*tarlo::NuRead(memory, "archive", quiet, options)); });
        if (from_file != from_memory) std::abort();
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
