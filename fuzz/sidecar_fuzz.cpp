// Fuzz target: an AppleDouble sidecar ._F beside a file F, read when F is
// added with the "appledouble" key. Whatever the sidecar holds, the add ends
// cleanly, never reads the fork from outside the sidecar, and the archive it
// makes (if any) passes the integrity test.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "host/appledouble.h"
#include "ops/add.h"
#include "ops/integrity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::fs::path& scratch = fuzz::ScratchDir("sidecar");
    fuzz::fs::remove_all(scratch / "work");
    fuzz::fs::create_directories(scratch / "work");
    fuzz::InDirectory in_work(scratch / "work");
    fuzz::WriteBytes("._F", data, size);
    const std::uint8_t file[] = "data fork\r";
    fuzz::WriteBytes("F", file, sizeof file - 1);

    // The reader's own promise: the fork it finds lies within the sidecar.
    int fd = ::open("._F", O_RDONLY);
    std::string why;
    std::optional<tarlo::SidecarContents> contents = tarlo::ReadSidecar(fd, why);
    ::close(fd);
    if (contents && contents->has_fork &&
        static_cast<std::uint64_t>(contents->fork_offset) + contents->fork_length > size) {
        std::abort();
    }
    if (!contents && why.empty()) std::abort();

    char name[] = "F";
    char* names[] = {name, nullptr};
    fuzz::FreshRun();
    tarlo::settings.appleDouble = true;
    fuzz::AsProgram([&] { tarlo::NuAdd("A.SHK", 1, names, "a"); });
    fuzz::FreshRun();
    if (fuzz::fs::exists("A.SHK")) fuzz::AsProgram([&] { tarlo::NuTest("A.SHK", "i"); });
    return 0;
}
