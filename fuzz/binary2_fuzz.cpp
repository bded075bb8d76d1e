// Fuzz target: a Binary II archive listed (b) and extracted (bx) in a fresh
// directory; nothing may appear outside it and the archive must come out
// unchanged.
#include "fuzz_support.h"
#include "ops/binary2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::fs::path& scratch = fuzz::ScratchDir("binary2");
    const fuzz::fs::path archive = scratch / "archive.bny";
    const fuzz::fs::path work = scratch / "up" / "work";
    fuzz::fs::remove_all(scratch / "up");
    fuzz::fs::create_directories(work);
    fuzz::WriteBytes(archive, data, size);
    const std::set<std::string> before = {"archive.bny", "up", "up/work"};
    const std::string original(reinterpret_cast<const char*>(data), size);

    // libFuzzer opens its corpus by names relative to the directory it was
    // started in: the run must end there.
    static const fuzz::fs::path started = fuzz::fs::current_path();
    if (::chdir(work.c_str()) != 0) std::abort();
    char* no_names[] = {nullptr};
    for (const char* word : {"b", "bx"}) {
        fuzz::FreshRun();
        tarlo::settings.interact = 0;
        fuzz::AsProgram([&] { tarlo::NuBNY(archive.c_str(), 0, no_names, word); });
    }
    if (::chdir(scratch.c_str()) != 0) std::abort();

    std::set<std::string> after = fuzz::Entries(scratch);
    for (auto it = after.begin(); it != after.end();) {
        if (it->starts_with("up/work/")) {
            // Binary II members are plain files in the directory itself.
            if (it->find('/', 8) != std::string::npos) std::abort();
            if (!fuzz::fs::is_regular_file(fuzz::fs::symlink_status(scratch / *it))) std::abort();
            it = after.erase(it);
        } else {
            ++it;
        }
    }
    if (after != before) std::abort();
    if (fuzz::ReadBytes(archive) != original) std::abort();
    fuzz::fs::remove_all(scratch / "up");
    if (::chdir(started.c_str()) != 0) std::abort();
    return 0;
}
