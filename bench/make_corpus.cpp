// Writes the benchmark corpus to files for bench/compare.sh:
//   bench_corpus text|binary|collection SIZE SEED FILE
//   bench_corpus members DIRECTORY COUNT SIZE   (COUNT small text files)
//   bench_corpus volume FILE   (an 800 KB ProDOS volume of 133 files in 22 folders, .po)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corpus.h"
#include "support/sample_volumes.h"

namespace {

bool WriteFile(const std::string& path, const tarlo::bench::Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // Closes the file even when the write came up short, and reports failure if either the write
    // or the close failed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_corpus text|binary|collection SIZE SEED FILE\n"
                 "       bench_corpus members DIRECTORY COUNT SIZE\n"
                 "       bench_corpus volume FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarlo::bench;
    // volume takes only its output path, so it is checked before the four-argument forms.
    if (argc == 3 && std::strcmp(argv[1], "volume") == 0) {
        const std::string image = fixture::CollectionVolume().Build();
        if (!WriteFile(argv[2], Bytes(image.begin(), image.end()))) {
            std::perror(argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 5) return Usage();
    const std::string kind = argv[1];
    if (kind == "members") {
        // strtoul gives 0 for text that is not a number, so a bad COUNT writes no files and still
        // succeeds.
        const unsigned long count = std::strtoul(argv[3], nullptr, 10);
        const std::size_t size = std::strtoul(argv[4], nullptr, 10);
        for (unsigned long i = 0; i < count; ++i) {
            char name[32];
            // Names M00000, M00001 and so on, joined to DIRECTORY, which must already exist.
            std::snprintf(name, sizeof name, "/M%05lu", i);
            // Seeds start at 1 so each member has different text.
            if (!WriteFile(argv[2] + std::string(name), TextLike(size, i + 1))) {
                std::perror(name);
                return 1;
            }
        }
        return 0;
    }
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
    Bytes bytes;
    if (kind == "text") {
        bytes = TextLike(size, seed);
    } else if (kind == "binary") {
        bytes = BinaryLike(size, seed);
    } else if (kind == "collection") {
        bytes = Collection(size, seed);
    } else {
        // An unknown kind shows usage and exits with 2, after SIZE and SEED have been parsed.
        return Usage();
    }
    if (!WriteFile(argv[4], bytes)) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
