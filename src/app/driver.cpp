// RunTarlo: usage, help, settings, and the dispatch by operation letter.
// Every way out of an operation (return, Quit, Fatal) ends here.
#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/help.h"
#include "app/options.h"
#include "base/fatal.h"
#include "base/pakbuf.h"
#include "host/cleanup.h"
#include "nufx/format.h"
#include "ops/add.h"
#include "ops/binary2.h"
#include "ops/delete.h"
#include "ops/extract.h"
#include "ops/integrity.h"
#include "ops/update.h"
#include "ops/view.h"

namespace tarlo {
namespace {

void Dispatch(const char* invocation_name, const std::string& word, const char* archive_name, int file_count,
              char** file_names) {
    char letter = word.empty() ? '\0' : word[0];
    switch (letter) {
        case 'a': case 'c': case 'm': NuAdd(archive_name, file_count, file_names, word.c_str()); break;
        case 'b': NuBNY(archive_name, file_count, file_names, word.c_str()); break;
        case 'd': NuDelete(archive_name, file_count, file_names); break;
        case 'f': case 'u': NuUpdate(archive_name, file_count, file_names, word.c_str()); break;
        case 'e': case 'p': case 'x': NuExtract(archive_name, file_count, file_names, word.c_str()); break;
        case 'i': NuTest(archive_name, word.c_str()); break;
        case 't': case 'v': NuView(archive_name, word.c_str()); break;
        default: std::fprintf(stderr, "%s: unknown option '%c'\n", invocation_name, letter); break;
    }
}

int Run(int argc, char** argv) {
    CheckTypes();
    IgnoreFileSizeSignal();
    const char* invocation_name = argv[0] != nullptr ? argv[0] : "tarlo";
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
    GetDefaults(word.c_str(), std::getenv("TARLOOPT"));
    Buffer transfer = Malloc(PAKBUFSIZ);
    pakbuf = transfer.get();
    Dispatch(invocation_name, word, archive_name, argc - 3, argv + 3);
    pakbuf = nullptr;
    return 0;
}

}  // namespace

int RunTarlo(int argc, char** argv) {
    int status;
    try {
        status = Run(argc, argv);
    } catch (const FatalError& error) {
        PrintFatalReport(error);
        status = ExitStatus(-1);
    } catch (const QuitRequest& quit) {
        status = ExitStatus(quit.status());
    } catch (const std::bad_alloc&) {
        std::printf("Malloc: memory alloc error [%u : bytes]\n", 0u);
        status = ExitStatus(-1);
    }
    pakbuf = nullptr;
    std::fflush(stdout);
    return status;
}

}  // namespace tarlo
