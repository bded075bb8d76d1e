// The sample volumes' files.
#include "support/sample_volumes.h"

namespace fixture {
namespace {

// Bytes that differ from block to block, so that a block read in the
// wrong place shows.
std::string Pattern(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    // The multiplier is odd, so distinct seeds start from distinct 32-bit states; each byte is
    // bits 16 to 23 of the state after one step.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string Text(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of a text file.\r";
    return text;
}

}  // namespace

std::vector<ProdosFile> SampleProdosFiles(std::uint32_t blocks) {
    // A sapling with sparse blocks inside it, and a tree that is mostly
    // sparse: its first and last blocks hold data.
    std::string sparse = Pattern(512, 3) + std::string(3 * 512, '\0') + Pattern(700, 4);
    // This comes to 300,100 bytes, all zero apart from the first 1000 and the last 100.
    std::string sparse_tree = Pattern(1000, 5) + std::string(299000, '\0') + Pattern(100, 6);
    // Fields not named in an entry keep ProdosFile's defaults; TAIL holds "head" with eof 70000,
    // so reading it gives those four bytes and 69,996 zeros.
    std::vector<ProdosFile> files = {
        {.path = "ReadMe", .data = Text(10), .file_type = 0x04, .access = 0xC3,
         .created = Stamp(1993, 1, 15, 14, 5), .modified = Stamp(2024, 2, 29, 12, 0)},
        {.path = "EMPTY", .data = "", .file_type = 0x00},
        {.path = "PROGRAM", .data = Pattern(5000, 1), .file_type = 0x06, .aux_type = 0x2000,
         .created = Stamp(1987, 6, 1, 9, 30), .modified = Stamp(1988, 12, 31, 23, 59)},
        {.path = "LOCKED.TXT", .data = Text(3), .file_type = 0x04, .access = 0x01},
        {.path = "SPARSE", .data = sparse, .file_type = 0x06, .sparse = true},
        {.path = "SPARSE.TREE", .data = sparse_tree, .file_type = 0x06, .sparse = true},
        {.path = "TAIL", .data = "head", .file_type = 0x06, .eof = 70000},
        {.path = "Letters", .data = Text(40), .resource = Pattern(3000, 2), .file_type = 0xB3, .aux_type = 0xDB07,
         .modified = Stamp(1991, 9, 13, 8, 15)},
        {.path = "Games/Arcade/PacMan", .data = Pattern(1200, 7), .file_type = 0xFF, .aux_type = 0x2000},
        {.path = "Games/Arcade/Scores", .data = "", .resource = Pattern(200, 8), .file_type = 0x06},
        {.path = "Games/CHESS", .data = Pattern(513, 9), .file_type = 0x06},
        {.path = "D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/DEEP", .data = "at the bottom\r", .file_type = 0x04},
    };
    // The 150,000-byte file is added only to volumes of 1600 blocks or more.
    if (blocks >= 1600) {
        files.push_back({.path = "Games/BIG", .data = Pattern(150000, 10), .file_type = 0x06});
    }
    return files;
}

std::vector<ProdosDirectory> SampleProdosDirectories() {
    return {{.path = "Games", .access = 0xC3, .created = Stamp(2001, 5, 6, 7, 8), .modified = Stamp(2002, 3, 4, 5, 6)}};
}

ProdosImageBuilder SampleProdosVolume(std::uint32_t blocks) {
    ProdosImageBuilder builder(blocks, "Sample");
    // The directory first, so that its dates are its own.
    for (ProdosDirectory& directory : SampleProdosDirectories()) builder.Add(directory);
    for (ProdosFile& file : SampleProdosFiles(blocks)) builder.Add(file);
    return builder;
}

ProdosImageBuilder CollectionVolume() {
    ProdosImageBuilder builder(1600, "COLLECTION");
    // The lengths run from 200 to 9199: file 1 gets 200 + 7919 = 8119 bytes, file 2 gets 200 +
    // 15838 % 9000 = 7038.
    for (unsigned i = 0; i < 133; ++i) {
        const std::size_t length = 200 + (i * 7919u) % 9000;
        const bool text = i % 3 == 0;
        std::string path = "FOLDER" + std::to_string(i % 22) + "/FILE" + std::to_string(i);
        // File 13 has 13 % 22 = 13, so its path is FOLDER2/FOLDER13/FILE13; file 2 stays at
        // FOLDER2/FILE2.
        if (i % 22 >= 11) path = "FOLDER" + std::to_string(i % 11) + "/" + path;  // folders within folders
        builder.Add(ProdosFile{.path = path,
                               .data = text ? Text(length / 24 + 1).substr(0, length) : Pattern(length, i),
                               .file_type = static_cast<std::uint8_t>(text ? 0x04 : 0x06)});
    }
    return builder;
}

std::vector<Dos33Entry> SampleDos33Files() {
    // The first 256-byte sector holds "RECORD 0\r" padded with zeros, then come two sectors of
    // zeros, then "RECORD 3\r" at offset 768; sparse_sectors {1, 2} names the two empty ones.
    std::string random_text = std::string("RECORD 0\r") + std::string(247, '\0');
    random_text += std::string(2 * 256, '\0') + "RECORD 3\r";
    return {
        {.name = "HELLO", .type = kDosApplesoft, .data = Pattern(300, 11)},
        {.name = "INTEGER PROGRAM", .type = kDosInteger, .data = Pattern(700, 12)},
        {.name = "NOTES", .type = kDosText, .data = Text(30)},
        {.name = "RANDOM FILE", .type = kDosText, .data = random_text, .sparse_sectors = {1, 2}},
        {.name = "PICTURE", .type = kDosBinary, .locked = true, .data = Pattern(8192, 13), .load_address = 0x2000},
        {.name = "LONG CHAIN", .type = kDosBinary, .data = Pattern(40000, 14), .load_address = 0x0803},
        {.name = "OLD FILE", .type = kDosText, .data = Text(4), .deleted = true},
        {.name = "S FILE", .type = kDosS, .data = Pattern(600, 15)},
        {.name = "RELOCATABLE", .type = kDosRelocatable, .data = Pattern(500, 16)},
        {.name = "NEW A", .type = kDosNewA, .data = Pattern(256, 17)},
        {.name = "NEW B", .type = kDosNewB, .data = Pattern(100, 18)},
    };
}

Dos33ImageBuilder SampleDos33Volume() {
    Dos33ImageBuilder builder(254);
    for (Dos33Entry& file : SampleDos33Files()) builder.Add(file);
    return builder;
}

std::string ForkBytes(const std::string& data, std::uint32_t eof) {
    // Data longer than eof is cut; shorter data is padded with zeros up to eof, as
    // ForkBytes("head", 70000) shows.
    std::string bytes = data.substr(0, eof);
    bytes.resize(eof, '\0');
    return bytes;
}

}  // namespace fixture
