// Fuzz target: a whole archive extracted (x, with comments, printed with p,
// and with the key salvage) and tested (i, with and without salvage) in a
// fresh directory; nothing may appear outside that directory and the
// archive must come out unchanged.
#include "fuzz_support.h"
#include "ops/extract.h"
#include "ops/integrity.h"

namespace {

// Aborts unless everything below dir is a plain file or directory inside it.
void CheckStaysInside(const fuzz::fs::path& dir) {
    const fuzz::fs::path root = fuzz::fs::canonical(dir);
    std::error_code error;
    for (auto it = fuzz::fs::recursive_directory_iterator(dir, error); it != fuzz::fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) std::abort();
        const auto status = it->symlink_status();
        if (!fuzz::fs::is_regular_file(status) && !fuzz::fs::is_directory(status)) std::abort();
        const std::string inside = fuzz::fs::canonical(it->path()).string();
        if (inside.compare(0, root.string().size() + 1, root.string() + "/") != 0) std::abort();
    }
    if (error) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The work directory lies two levels down, so that a name climbing one
    // or two levels would show up as a new entry in a directory watched here.
    const fuzz::fs::path& scratch = fuzz::ScratchDir("extract");
    const fuzz::fs::path archive = scratch / "archive.shk";
    const fuzz::fs::path work = scratch / "up" / "work";
    fuzz::fs::remove_all(scratch / "up");
    fuzz::fs::create_directories(work);
    fuzz::WriteBytes(archive, data, size);
    const std::set<std::string> before = {"archive.shk", "up", "up/work"};
    const std::string original(reinterpret_cast<const char*>(data), size);

    {
        fuzz::InDirectory in_work(work);
        char* no_names[] = {nullptr};
        fuzz::FreshRun();
        tarlo::settings.interact = 0;
        tarlo::settings.verbose = 0;
        fuzz::AsProgram([&] { tarlo::NuExtract(archive.c_str(), 0, no_names, "x"); });

        fuzz::FreshRun();
        tarlo::settings.interact = 0;
        tarlo::settings.doMessages = 1;
        fuzz::AsProgram([&] { tarlo::NuExtract(archive.c_str(), 0, no_names, "x"); });

        fuzz::FreshRun();
        tarlo::settings.interact = 0;
        fuzz::AsProgram([&] { tarlo::NuExtract(archive.c_str(), 0, no_names, "p"); });

        // The integrity test expands every thread as extraction does; with
        // the key salvage both read past damaged records.
        for (const bool salvage : {false, true}) {
            fuzz::FreshRun();
            tarlo::settings.verbose = 0;
            tarlo::settings.salvage = salvage;
            fuzz::AsProgram([&] { tarlo::NuTest(archive.c_str(), "i"); });
        }
        fuzz::FreshRun();
        tarlo::settings.interact = 0;
        tarlo::settings.verbose = 0;
        tarlo::settings.salvage = true;
        fuzz::AsProgram([&] { tarlo::NuExtract(archive.c_str(), 0, no_names, "x"); });
    }

    std::set<std::string> after = fuzz::Entries(scratch);
    for (auto it = after.begin(); it != after.end();) {
        it = it->starts_with("up/work/") ? after.erase(it) : std::next(it);
    }
    if (after != before) std::abort();
    CheckStaysInside(work);
    if (fuzz::ReadBytes(archive) != original) std::abort();
    fuzz::fs::remove_all(scratch / "up");
    return 0;
}
