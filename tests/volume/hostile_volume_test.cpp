// Hostile volumes: each structure spoiled in turn. Every fault is told with
// the path it spoils, nothing crashes or loops, and the files it does not
// touch still read whole.
#include <gtest/gtest.h>

#include <functional>

#include "base/memory_stream.h"
#include "support/disk_images.h"
#include "support/sample_volumes.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

using fixture::BlockAt;
using fixture::Poke;
using fixture::SectorAt;

// The volume is kept beside what was said so a test can also check which entries its problems
// point at.
struct Outcome {
    Volume volume;
    std::vector<std::string> said;  // "path: words", problems then read faults
};

// Opens the image and reads every fork of every entry, gathering what is
// said; checks the untouched file reads whole.
Outcome ReadEverything(const std::string& image, SectorOrder order, const std::string& untouched,
                       const std::string& untouched_bytes) {
    MemorySource source(image.data(), image.size());
    Outcome outcome{OpenVolume(source, order), {}};
    const Volume& volume = outcome.volume;
    // Problems go in before read faults, so expected lists put volume-level lines first; those
    // have an empty path and so begin with ": ".
    for (const VolumeProblem& problem : volume.problems) outcome.said.push_back(problem.path + ": " + problem.words);
    bool found = false;
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        // Both forks are read for every entry. Only a damaged result adds a line, so a fork an
        // entry does not have must not count as damage, or the expected lists would not match.
        for (Fork fork : {Fork::kData, Fork::kResource}) {
            std::vector<onebyt> bytes;
            MemorySink sink(bytes);
            const ForkResult result = ReadFork(volume, i, fork, sink);
            if (result.damaged()) outcome.said.push_back(volume.entries[i].path + ": " + result.damage);
            // Only the untouched file's data fork is compared. found catches the case where that
            // file is not listed at all, which the loop alone would pass over silently.
            if (fork == Fork::kData && volume.entries[i].path == untouched) {
                found = true;
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), untouched_bytes) << untouched;
            }
        }
    }
    EXPECT_TRUE(found) << untouched << " is not listed";
    return outcome;
}

// Joins the lines into one newline-ended string, so a mismatch shows both whole lists and
// differences in order count too.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// add may be null; when set it runs on the builder before Build. spoil runs after Build on the
// image bytes, using the builder's record of where each structure was placed.
struct ProdosCase {
    const char* label;
    std::function<void(fixture::ProdosImageBuilder&)> add;  // more than the sample holds
    std::function<void(std::string&, const fixture::ProdosImageBuilder&)> spoil;
    std::vector<std::string> said;  // exactly these lines
};

TEST(HostileProdos, EachSpoiledStructureIsToldAndTheRestReads) {
    // Byte offset of a path's directory entry in the image; the cases write a two-byte key block
    // at entry + 17.
    auto entry = [](const fixture::ProdosImageBuilder& b, const char* path) { return b.Where(path).entry_at; };
    const ProdosCase cases[] = {
        {"the volume directory's chain comes back to its key block", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Offset 2 of a directory block is its next-block link. Pointing the volume
             // directory's last block at block 2 sends the chain back to its start, which must be
             // reported as a loop rather than followed forever.
             Poke(image, BlockAt(b.Where("").blocks.back()) + 2, 2, 2);
         },
         {": the directory chain loops at block 2"}},
        {"a subdirectory's chain comes back", 
         [](fixture::ProdosImageBuilder& b) {
             // Twenty files fill MANY past one block at 13 entries a block, so it has a blocks[1]
             // to spoil.
             for (int i = 0; i < 20; ++i) b.Add(fixture::ProdosFile{.path = "MANY/F" + std::to_string(i), .data = "x"});
         },
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // MANY's second block links back to its key block, which the expected line names as
             // block 70.
             Poke(image, BlockAt(b.Where("MANY").blocks[1]) + 2, b.Where("MANY").key_block, 2);
         },
         {"MANY: the directory chain loops at block 70"}},
        {"a directory block past the volume", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // 60000 lies far past a 280-block volume, so the link must be refused, not read.
             Poke(image, BlockAt(b.Where("").blocks[1]) + 2, 60000, 2);
         },
         {": its directory block 60000 is outside the volume of 280 blocks"}},
        {"a subdirectory whose key block is past the volume", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) { Poke(image, entry(b, "D1") + 17, 300, 2); },
         {"D1: its key block 300 is outside the volume of 280 blocks"}},
        {"a subdirectory whose key block is its parent's", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Arcade is given Games' own key block, so following it would re-enter Games; it must
             // be reported as holding itself.
             Poke(image, entry(b, "Games/Arcade") + 17, b.Where("Games").key_block, 2);
         },
         {"Games/Arcade: the directory holds itself: its key block 7 is a block of Games"}},
        {"a subdirectory whose key block is the volume directory's", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) { Poke(image, entry(b, "D1/D2") + 17, 2, 2); },
         {"D1/D2: the directory holds itself: its key block 2 is a block of the volume directory"}},
        {"one subdirectory listed again and again", 
         [](fixture::ProdosImageBuilder& b) {
             // Five extra subdirectories all get Games' key block. Each one must be reported on
             // its own line, so a block already claimed is caught every time, not only the first.
             for (int i = 0; i < 5; ++i) b.Add(fixture::ProdosDirectory{.path = "COPY" + std::to_string(i)});
         },
         [&](std::string& image, const fixture::ProdosImageBuilder& b) {
             for (int i = 0; i < 5; ++i) {
                 Poke(image, entry(b, ("COPY" + std::to_string(i)).c_str()) + 17, b.Where("Games").key_block, 2);
             }
         },
         {"COPY0: its key block 7 is already a block of Games", "COPY1: its key block 7 is already a block of Games",
          "COPY2: its key block 7 is already a block of Games", "COPY3: its key block 7 is already a block of Games",
          "COPY4: its key block 7 is already a block of Games"}},
        {"a subdirectory whose key block holds a file's data", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) {
             // One past PROGRAM's first data block, block 22, holds no directory header, and must
             // be reported as such.
             Poke(image, entry(b, "D1") + 17, b.Where("PROGRAM").blocks[0] + 1, 2);
         },
         {"D1: its key block 22 holds no directory header"}},
        {"an entry count that lies", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // The header starts 4 bytes into the key block; its file count at +33 is raised to 12
             // while Games holds 2 entries.
             Poke(image, BlockAt(b.Where("Games").key_block) + 4 + 33, 12, 2);
         },
         {"Games: the directory says 12 files but holds 2"}},
        {"a volume larger than its image", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder&) { Poke(image, BlockAt(2) + 4 + 37, 1600, 2); },
         {": the volume says 1600 blocks but the image holds 280"}},
        {"a data block inside the volume but past the image", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // A sapling's index keeps low bytes in its first half and high bytes in its second.
             // 500 splits into 244 at +1 and 1 at +257, so the pointer is 500. That is inside the
             // 1600-block volume claimed but past the image, which gives two lines.
             Poke(image, BlockAt(2) + 4 + 37, 1600, 2);
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 1, 500 & 0xFF, 1);
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 256 + 1, 500 >> 8, 1);
         },
         {": the volume says 1600 blocks but the image holds 280",
          "PROGRAM: block 500 lies past the end of the image, 280 blocks long"}},
        {"a bitmap past the volume", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder&) { Poke(image, BlockAt(2) + 4 + 35, 280, 2); },
         {": its bitmap block 280 is outside the volume of 280 blocks"}},
        {"a directory header with entries that cannot fit", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // An entry length of 100 cannot fit 13 to a 512-byte block. The expected line says
             // the header is read with 39-byte entries, 13 to a block, instead.
             image[BlockAt(b.Where("Games").key_block) + 4 + 31] = 100;
         },
         {"Games: its header gives entries of 100 bytes, 13 to a block: read as 39 bytes, 13 to a block"}},
        {"a storage type that is not read", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) {
             // The first entry byte packs storage type in its high nibble and name length in its
             // low: 0x45 is type 4 with the 5 letters of EMPTY.
             image[entry(b, "EMPTY")] = static_cast<char>(0x45);
         },
         {"EMPTY: its storage type 4 is not one that is read"}},
        {"a sapling's data block past the volume", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Writing 0xEA to both halves of pointer 3 makes 0xEAEA, which is 60138.
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 3, 0xEA, 1);
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 256 + 3, 0xEA, 1);
         },
         {"PROGRAM: block 60138 is outside the volume of 280 blocks"}},
        {"a tree's index block past the volume", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Only the high byte of the tree's first index pointer is set to 0x10. With the low
             // byte already 38, the pointer becomes 4096 + 38 = 4134.
             Poke(image, BlockAt(b.Where("SPARSE.TREE").key_block) + 256, 0x10, 1);
         },
         {"SPARSE.TREE: its index block 4134 is outside the volume of 280 blocks"}},
        {"a seedling whose key block is 0", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) { Poke(image, entry(b, "ReadMe") + 17, 0, 2); },
         {"ReadMe: its key block is 0"}},
        {"an extended file whose forks have storage types not read", nullptr,
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // An extended file's key block holds one mini-entry per fork, 256 bytes apart, each
             // starting with its storage type; the data fork gets 7 and the resource fork 0.
             image[BlockAt(b.Where("Letters").key_block)] = 7;
             image[BlockAt(b.Where("Letters").key_block) + 256] = 0;
         },
         {"Letters: its data fork has storage type 7, which is not one that is read",
          "Letters: its resource fork has storage type 0, which is not one that is read"}},
        {"an extended file whose key block is past the volume", nullptr,
         [&](std::string& image, const fixture::ProdosImageBuilder& b) { Poke(image, entry(b, "Letters") + 17, 9999, 2); },
         {"Letters: its key block 9999 is outside the volume of 280 blocks"}},
    };
    // Each case rebuilds the sample, so spoils never pile up. Games/CHESS is touched by no case
    // and must read whole each time.
    for (const ProdosCase& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(280);
        if (c.add) c.add(builder);
        std::string image = builder.Build();
        c.spoil(image, builder);
        const Outcome outcome = ReadEverything(image, SectorOrder::kProdos, "Games/CHESS",
                                               fixture::SampleProdosFiles(280)[10].data);
        EXPECT_EQ(Joined(outcome.said), Joined(c.said));
        // Any problem tied to an entry must also mark that entry damaged.
        for (const VolumeProblem& problem : outcome.volume.problems) {
            if (problem.entry != kNoEntry) {
                EXPECT_TRUE(outcome.volume.entries[problem.entry].damaged);
            }
        }
    }
}

// Directories nested past the limit: the deepest read is 64 below the top,
// and the one that holds more is told.
TEST(HostileProdos, DirectoriesTooDeepAreNotRead) {
    fixture::ProdosImageBuilder builder(280);
    std::string path;
    // Builds a 70-level path, L0/L1/.../L69, which is deeper than the reader goes.
    for (int level = 0; level < 70; ++level) path += (level > 0 ? "/L" : "L") + std::to_string(level);
    builder.Add(fixture::ProdosFile{.path = path + "/BOTTOM", .data = "x"});
    builder.Add(fixture::ProdosFile{.path = "TOP", .data = "top"});
    const std::string image = builder.Build();
    const Outcome outcome = ReadEverything(image, SectorOrder::kProdos, "TOP", "top");
    const Volume& volume = outcome.volume;
    ASSERT_EQ(volume.problems.size(), 1u);
    EXPECT_EQ(volume.entries[volume.problems[0].entry].depth, 64u);
    EXPECT_EQ(volume.problems[0].words, "the directory lies deeper than 64 levels: its files are not read");
    // Worked: L0 to L64 is 65 entries, plus TOP, gives 66. L64's entry sits at depth 64 and
    // carries the single problem.
    EXPECT_EQ(volume.entries.size(), 66u);  // L0 to L64, and TOP
}

// A volume listing more entries than a volume can hold, every one of them
// naming the same block, stops listing at the most.
TEST(HostileProdos, ListsNoMoreThanTheMostEntries) {
    // Worked: 5100 blocks of 13 slots is 66300, less the one header slot, giving 66299 entries,
    // more than the 65536 allowed.
    constexpr std::uint32_t kChain = 5100;  // 13 entries a block: 66,299 after the header
    // The image spans blocks 0 to kChain + 1, so every chain block from 2 to 5101 lies inside it.
    std::string image(BlockAt(kChain + 2), '\0');
    for (std::uint32_t i = 0; i < kChain; ++i) {
        const std::size_t block = BlockAt(2 + i);
        // Block 2 + i links back to block 1 + i and on to block 3 + i. Block 2 has no previous
        // block, and the last block has no next, so the chain is well formed.
        Poke(image, block, i == 0 ? 0 : 1 + i, 2);
        Poke(image, block + 2, i + 1 < kChain ? 3 + i : 0, 2);
        for (std::size_t slot = 0; slot < 13; ++slot) {
            const std::size_t at = block + 4 + slot * 39;
            // Slot 0 of the first block is the volume header (0xF1); every other slot is a
            // storage-type-1 entry named "F" whose key block field stays 0.
            image[at] = static_cast<char>(i == 0 && slot == 0 ? 0xF1 : 0x11);
            image[at + 1] = 'F';
        }
    }
    const std::size_t header = BlockAt(2) + 4;
    // 39-byte entries, 13 to a block, bitmap at block 1, and a total that covers the whole chain,
    // so only the entry count is out of bounds.
    image[header + 31] = 39;
    image[header + 32] = 13;
    Poke(image, header + 35, 1, 2);
    Poke(image, header + 37, kChain + 2, 2);
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, SectorOrder::kProdos);
    EXPECT_EQ(volume.entries.size(), kMaxVolumeEntries);
    ASSERT_EQ(volume.problems.size(), 1u);
    EXPECT_EQ(volume.problems[0].words, "the volume lists more than 65536 entries: the rest are not read");
}

struct DosCase {
    const char* label;
    std::function<void(std::string&, const fixture::Dos33ImageBuilder&)> spoil;
    std::vector<std::string> said;
};

TEST(HostileDos33, EachSpoiledStructureIsToldAndTheRestReads) {
    // Byte offset of the i-th track/sector list sector of the named file.
    auto list = [](const fixture::Dos33ImageBuilder& b, const char* name, std::size_t i) {
        return SectorAt(b.Where(name).lists[i].track, b.Where(name).lists[i].sector);
    };
    const DosCase cases[] = {
        {"the catalog chain comes back",
         [](std::string& image, const fixture::Dos33ImageBuilder&) {
             // Bytes 1 and 2 of a catalog sector are the track and sector of the next. Sending
             // 17,13 back to 17,15 closes the chain into a loop.
             image[SectorAt(17, 13) + 1] = 17;
             image[SectorAt(17, 13) + 2] = 15;
         },
         {": the catalog chain loops at track 17, sector 15"}},
        {"the catalog chain leaves the volume",
         [](std::string& image, const fixture::Dos33ImageBuilder&) {
             // Only the track byte changes, so the link becomes track 40 with its existing sector
             // 13.
             image[SectorAt(17, 14) + 1] = 40;
         },
         {": the catalog chain leads to track 40, sector 13, outside the volume of 35 tracks of 16 sectors"}},
        {"a track/sector list chain comes back",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) {
             // LONG CHAIN's second list is pointed back at its first, looping its list chain.
             image[list(b, "LONG CHAIN", 1) + 1] = static_cast<char>(b.Where("LONG CHAIN").lists[0].track);
             image[list(b, "LONG CHAIN", 1) + 2] = static_cast<char>(b.Where("LONG CHAIN").lists[0].sector);
         },
         {"LONG CHAIN: its track/sector list chain loops at track 21, sector 15"}},
        {"a file whose list is another's",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) {
             // A catalog entry's first two bytes are its first list's track and sector. NEW B is
             // pointed at NEW A's list, which must be told as belonging to NEW A.
             image[b.Where("NEW B").entry_at] = static_cast<char>(b.Where("NEW A").lists[0].track);
             image[b.Where("NEW B").entry_at + 1] = static_cast<char>(b.Where("NEW A").lists[0].sector);
         },
         {"NEW B: its track/sector list chain leads to track 31, sector 7, a track/sector list of NEW A"}},
        {"a track/sector list in the catalog",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) {
             // NEW B's list is pointed at a catalog sector, 17,14.
             image[b.Where("NEW B").entry_at] = 17;
             image[b.Where("NEW B").entry_at + 1] = 14;
         },
         {"NEW B: its track/sector list chain leads to track 17, sector 14, a catalog sector"}},
        {"the catalog chain reaching a track/sector list",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) {
             // The catalog chain is sent into HELLO's list, which must be named rather than read
             // as catalog.
             image[SectorAt(17, 15) + 1] = static_cast<char>(b.Where("HELLO").lists[0].track);
             image[SectorAt(17, 15) + 2] = static_cast<char>(b.Where("HELLO").lists[0].sector);
         },
         {": the catalog chain leads to track 18, sector 15, a track/sector list of HELLO"}},
        {"a track/sector list chain leaves the volume",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) { image[list(b, "LONG CHAIN", 0) + 1] = 35; },
         {"LONG CHAIN: its track/sector list chain leads to track 35, sector 14, outside the volume of 35 tracks of 16 "
          "sectors"}},
        {"a data sector outside the volume",
         [&](std::string& image, const fixture::Dos33ImageBuilder& b) { image[list(b, "PICTURE", 0) + 0x0C + 2] = 50; },
         {"PICTURE: track 50, sector 15 is outside the volume of 35 tracks of 16 sectors"}},
        {"a length beyond the sectors",
         [](std::string& image, const fixture::Dos33ImageBuilder& b) {
             const auto& first = b.Where("HELLO").sectors[0];
             // The first data sector begins with a two-byte length, here made larger than the
             // file's sectors can hold.
             Poke(image, SectorAt(first.track, first.sector), 5000, 2);
         },
         {"HELLO: it says 5000 bytes but its sectors hold 510"}},
        {"an image cut short",
         [](std::string& image, const fixture::Dos33ImageBuilder&) { image.resize(20 * 4096); },
         {": the volume has 35 tracks but the image holds 20",
          "LONG CHAIN: its track/sector list chain leads to track 21, sector 15, past the end of the image, 20 tracks "
          "long",
          "S FILE: its track/sector list chain leads to track 31, sector 14, past the end of the image, 20 tracks long",
          "RELOCATABLE: its track/sector list chain leads to track 31, sector 10, past the end of the image, 20 tracks "
          "long",
          "NEW A: its track/sector list chain leads to track 31, sector 7, past the end of the image, 20 tracks long",
          "NEW B: its track/sector list chain leads to track 31, sector 5, past the end of the image, 20 tracks long",
          "PICTURE: track 20, sector 15 is past the end of the image, 20 tracks long"}},
    };
    for (const DosCase& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::Dos33ImageBuilder builder = fixture::SampleDos33Volume();
        std::string image = builder.Build();
        // Spoils are written at DOS-order offsets, so they go in before the image is reordered;
        // both orders must then report the same lines.
        c.spoil(image, builder);
        for (SectorOrder order : {SectorOrder::kDos, SectorOrder::kProdos}) {
            const std::string ordered = order == SectorOrder::kDos ? image : fixture::OtherOrder(image);
            const Outcome outcome = ReadEverything(ordered, order, "NOTES",
                                                   fixture::SampleDos33Files()[2].data);
            EXPECT_EQ(Joined(outcome.said), Joined(c.said));
        }
    }
}

}  // namespace
}  // namespace tarlo
