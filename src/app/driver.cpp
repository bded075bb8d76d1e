// RunTarlo: usage, help, settings, and the dispatch by operation letter.
// Every way out of an operation (return, Quit, Fatal, a refusal of the
// core) ends here.
#include "app/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/fatal_report.h"
#include "app/help.h"
#include "app/options.h"
#include "app/standard_descriptors.h"
#include "base/fatal.h"
#include "base/printable.h"
#include "host/cleanup.h"
#include "nufx/format.h"
#include "ops/add.h"
#include "ops/binary2.h"
#include "ops/delete.h"
#include "ops/extract.h"
#include "ops/integrity.h"
#include "ops/json_listing.h"
#include "ops/settings.h"
#include "ops/update.h"
#include "ops/view.h"

namespace tarlo {
namespace {

// The operation letters, and those -C names a directory for: extraction
// writes into it, adding reads the named files from it.
constexpr std::string_view kOperations = "abcdefimptuvx";
constexpr std::string_view kUsingDirectory = "abcefmux";

// The directory of -C must be there before anything is read or written.
bool DirectoryUsable(const std::string& directory) {
    std::string shown = "'";
    shown += ShownName(directory);
    shown += '\'';
    struct stat status;
    std::string complaint;
    if (::stat(directory.c_str(), &status) != 0) {
        complaint = "directory " + shown +
                    (errno == ENOENT || errno == ENOTDIR ? std::string(" does not exist")
                                                         : std::string(" cannot be looked up (") + std::strerror(errno) + ")");
    } else if (!S_ISDIR(status.st_mode)) {
        complaint = shown + " is not a directory";
    } else {
        return true;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", prgName, complaint.c_str());
    return false;
}

// Runs the operation the option word names. False when the command line
// named none, or one these settings cannot go with.
bool Dispatch(const char* invocation_name, const std::string& word, const char* archive_name, int file_count,
              char** file_names) {
    char letter = word.empty() ? '\0' : word[0];
    if (kOperations.find(letter) == std::string_view::npos) {
        std::fprintf(stderr, "%s: unknown option '%c'\n", invocation_name, letter);
        return false;
    }
    if (settings.jsonListing && letter != 't') {
        std::fprintf(stderr, "%s: option '--json' goes only with t\n", invocation_name);
        return false;
    }
    if (!settings.directory.empty() && kUsingDirectory.find(letter) != std::string_view::npos &&
        !DirectoryUsable(settings.directory)) {
        return false;
    }
    switch (letter) {
        case 'a': case 'c': case 'm': NuAdd(archive_name, file_count, file_names, word.c_str()); break;
        case 'b': NuBNY(archive_name, file_count, file_names, word.c_str()); break;
        case 'd': NuDelete(archive_name, file_count, file_names); break;
        case 'f': case 'u': NuUpdate(archive_name, file_count, file_names, word.c_str()); break;
        case 'e': case 'p': case 'x': NuExtract(archive_name, file_count, file_names, word.c_str()); break;
        case 'i': NuTest(archive_name, word.c_str()); break;
        case 't':
            if (settings.jsonListing) {
                NuJsonList(archive_name);
                break;
            }
            NuView(archive_name, word.c_str());
            break;
        case 'v': NuView(archive_name, word.c_str()); break;
    }
    return true;
}

// Returns the exit status of a run that ends without Quit or Fatal; sets
// faulty when the command line held something unknown, which fails the run
// once its work is done.
int Run(int argc, char** argv, bool& faulty) {
    for (const std::string& warning : CheckTypes()) std::printf("%s\n", warning.c_str());
    IgnoreFileSizeSignal();
    const char* invocation_name = argv[0] != nullptr ? argv[0] : "tarlo";

    const LongOptionsParse parse = ParseLongOptions(argc, argv);
    if (!parse.error.empty()) {
        ShowUsageError(invocation_name, parse.error);
        return ExitStatus(-1);
    }
    if (parse.options.help) {
        ShowHelp(invocation_name, "h");
        return 0;
    }
    if (parse.options.version) {
        ShowVersion();
        return 0;
    }
    // From here on the words are counted from the option word.
    argc -= parse.next - 1;
    argv += parse.next - 1;

    if (argc < 2) {
        ShowUsage(invocation_name);
        Quit(0);
    }

    std::string word = argv[1];
    if (!word.empty() && word[0] == '-') word.erase(0, 1);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }

    if (argc < 3) {
        ShowHelp(invocation_name, !word.empty() && word[0] == 'h' ? word.c_str() : "h");
        Quit(0);
    }

    // The archive name is used as given, whatever its length.
    const char* archive_name = argv[2];
    faulty = GetDefaults(word.c_str(), std::getenv("TARLOOPT")) > 0;
    ApplyLongOptions(parse.options);
    if (!Dispatch(invocation_name, word, archive_name, argc - 3, argv + 3)) faulty = true;
    return 0;
}

}  // namespace

int RunTarlo(int argc, char** argv) {
    // Nothing can be told without them.
    if (!OpenStandardDescriptors()) return ExitStatus(-1);
    int status;
    bool faulty = false;
    try {
        status = Run(argc, argv, faulty);
    } catch (const FatalError& error) {
        PrintFatalReport(error);
        status = ExitStatus(-1);
    } catch (const QuitRequest& quit) {
        status = ExitStatus(quit.status());
    } catch (const Refusal& refusal) {
        status = ExitStatus(refusal.status());
    } catch (const OutOfMemory& out) {
        std::printf("Malloc: memory alloc error [%u : bytes]\n", static_cast<unsigned>(out.size()));
        status = ExitStatus(-1);
    } catch (const std::bad_alloc&) {
        std::printf("Malloc: memory alloc error [%u : bytes]\n", 0u);
        status = ExitStatus(-1);
    }
    // An unknown option or suboption fails a run that would end well.
    if (status == 0 && faulty) status = ExitStatus(-1);
    std::fflush(stdout);
    return status;
}

}  // namespace tarlo
