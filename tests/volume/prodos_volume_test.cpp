// ProDOS volumes built in code, read back: every field of every entry and
// every byte of every fork, at 140 KB in both sector orders, 800 KB and
// 32 MB.
#include "volume/prodos_volume.h"

#include <gtest/gtest.h>

#include <map>

#include "base/memory_stream.h"
#include "host/time.h"
#include "support/disk_images.h"
#include "support/sample_volumes.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

// Runs ReadFork into a MemorySink over a local byte vector and returns the bytes as a string, so
// they compare directly with fixture strings. The ForkResult is copied out only when a pointer is
// given.
std::string ReadAll(const Volume& volume, std::size_t index, Fork fork, ForkResult* result = nullptr) {
    std::vector<onebyt> bytes;
    MemorySink sink(bytes);
    const ForkResult got = ReadFork(volume, index, fork, sink);
    if (result != nullptr) *result = got;
    return std::string(bytes.begin(), bytes.end());
}

// Linear search by path. On a miss it records a non-fatal failure and returns 0, so the test keeps
// going, and later checks then look at entry 0.
std::size_t Find(const Volume& volume, const std::string& path) {
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        if (volume.entries[i].path == path) return i;
    }
    ADD_FAILURE() << "no entry " << path;
    return 0;
}

// An absent date becomes "none", so it compares equal to a zero ProdosStamp from the other
// overload.
std::string Iso(const Time& t) { return IsoDate(t).value_or("none"); }

// Decodes the fixture's packed stamp. Date bits 15–9 hold the year, 8–5 the month and 4–0 the day;
// the time's high byte is the hour and its low byte the minute. Years under 40 are read as 20xx.
// Example: date 678 = 1<<9 | 5<<5 | 6 and time 0x0708 give "2001-05-06T07:08:00".
std::string Iso(fixture::ProdosStamp stamp) {
    if (stamp.date == 0) return "none";
    const int year = stamp.date >> 9;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year < 40 ? 2000 + year : 1900 + year,
                  stamp.date >> 5 & 0x0F, stamp.date & 0x1F, stamp.time >> 8, stamp.time & 0xFF);
    return text;
}

// One parameter case: volume size in blocks, the sector order the image is laid out and opened in,
// and a label used as the test-name suffix.
struct Size {
    std::uint32_t blocks;
    SectorOrder order;
    const char* label;
};

class SampleProdos : public ::testing::TestWithParam<Size> {};

TEST_P(SampleProdos, ListsAndReadsEveryEntry) {
    const Size size = GetParam();
    fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(size.blocks);
    std::string image = builder.Build();
    // The builder's image is re-laid by OtherOrder only for the DOS-order case, and OpenVolume is
    // then told that order.
    if (size.order == SectorOrder::kDos) image = fixture::OtherOrder(image);
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, size.order);

    EXPECT_EQ(volume.fs, FileSystem::kProdos);
    EXPECT_EQ(volume.name, "SAMPLE");
    EXPECT_EQ(volume.blocks, size.blocks);
    EXPECT_EQ(volume.free_blocks, builder.free_blocks());
    // A sample volume must open with no problems; each one reported becomes its own failure naming
    // its path.
    for (const VolumeProblem& problem : volume.problems) ADD_FAILURE() << problem.path << ": " << problem.words;

    // The directories, each before what it holds, depth first.
    std::vector<std::string> paths;
    for (const VolumeEntry& entry : volume.entries) paths.push_back(entry.path);
    std::vector<std::string> expected_paths = {"Games",         "Games/Arcade", "Games/Arcade/PacMan",
                                               "Games/Arcade/Scores", "Games/CHESS"};
    // Games/BIG is expected only on volumes of 1600 blocks or more, so the 280-block floppies must
    // not list it.
    if (size.blocks >= 1600) expected_paths.push_back("Games/BIG");
    for (const char* path : {"ReadMe", "EMPTY", "PROGRAM", "LOCKED.TXT", "SPARSE", "SPARSE.TREE", "TAIL", "Letters"}) {
        expected_paths.push_back(path);
    }
    std::string deep;
    // Builds D1, D1/D2, … up to twelve nested directories, each listed before its child. The DEEP
    // file inside the last one is checked at depth 12 further down.
    for (int level = 1; level <= 12; ++level) {
        deep += (level > 1 ? "/D" : "D") + std::to_string(level);
        expected_paths.push_back(deep);
    }
    expected_paths.push_back(deep + "/DEEP");
    EXPECT_EQ(paths, expected_paths);

    for (const fixture::ProdosFile& file : fixture::SampleProdosFiles(size.blocks)) {
        SCOPED_TRACE(file.path);
        const std::size_t index = Find(volume, file.path);
        const VolumeEntry& entry = volume.entries[index];
        // The fixture may give an eof that differs from the length of its data; otherwise the data
        // length is the eof.
        const std::uint32_t eof = file.eof.value_or(static_cast<std::uint32_t>(file.data.size()));
        EXPECT_FALSE(entry.is_directory);
        EXPECT_EQ(entry.name, file.path.substr(file.path.rfind('/') + 1));
        EXPECT_EQ(entry.file_type, file.file_type);
        EXPECT_EQ(entry.aux_type, file.aux_type);
        EXPECT_EQ(entry.access, file.access);
        // locked must be true exactly when access bit 0x02 is clear.
        EXPECT_EQ(entry.locked, (file.access & 0x02) == 0);
        EXPECT_EQ(Iso(entry.created), Iso(file.created));
        EXPECT_EQ(Iso(entry.modified), Iso(file.modified));
        EXPECT_EQ(entry.eof, eof);
        // Expected storage follows from the eof. A resource fork means extended. Up to 512 bytes
        // fits one block (seedling). Up to 128 KiB fits 256 blocks behind one index block
        // (sapling). Anything larger is a tree. Example: eof 513 gives sapling, and 131073 gives
        // tree.
        const Storage storage = file.resource ? Storage::kExtended
                                : eof <= 512  ? Storage::kSeedling
                                : eof <= 128 * 1024 ? Storage::kSapling
                                                    : Storage::kTree;
        EXPECT_EQ(StorageName(entry.storage), std::string(StorageName(storage)));
        ForkResult result;
        // Data read must match the fixture's bytes for that eof, come out undamaged, and report
        // exactly eof bytes written.
        EXPECT_EQ(ReadAll(volume, index, Fork::kData, &result), fixture::ForkBytes(file.data, eof));
        EXPECT_FALSE(result.damaged()) << result.damage;
        EXPECT_EQ(result.written, eof);
        if (file.resource) {
            EXPECT_EQ(entry.resource_eof, file.resource->size());
            EXPECT_EQ(ReadAll(volume, index, Fork::kResource), *file.resource);
        } else {
            // Files without a resource fork have no resource_eof, and reading their resource fork
            // yields nothing.
            EXPECT_FALSE(entry.resource_eof.has_value());
            EXPECT_EQ(ReadAll(volume, index, Fork::kResource), "");
        }
    }

    const VolumeEntry& games = volume.entries[Find(volume, "Games")];
    EXPECT_TRUE(games.is_directory);
    EXPECT_EQ(games.storage, Storage::kDirectory);
    EXPECT_EQ(games.file_type, 0x0F);
    EXPECT_EQ(games.access, 0xC3);
    EXPECT_EQ(Iso(games.created), "2001-05-06T07:08:00");
    EXPECT_EQ(Iso(games.modified), "2002-03-04T05:06:00");
    // Top-level entries have no parent and depth 0.
    EXPECT_EQ(games.parent, kNoEntry);
    EXPECT_EQ(games.depth, 0u);
    // Reading the data fork of a directory entry yields no bytes.
    EXPECT_EQ(ReadAll(volume, Find(volume, "Games"), Fork::kData), "");
    const VolumeEntry& pacman = volume.entries[Find(volume, "Games/Arcade/PacMan")];
    EXPECT_EQ(pacman.depth, 2u);
    EXPECT_EQ(pacman.parent, Find(volume, "Games/Arcade"));
    EXPECT_EQ(pacman.raw_name, "PACMAN");
    EXPECT_EQ(volume.entries[Find(volume, deep + "/DEEP")].depth, 12u);
}

// The 65535-block case is the largest block count a 16-bit field holds. The lambda names each
// instance by its label.
INSTANTIATE_TEST_SUITE_P(Sizes, SampleProdos,
                         ::testing::Values(Size{280, SectorOrder::kProdos, "floppy_prodos_order"},
                                           Size{280, SectorOrder::kDos, "floppy_dos_order"},
                                           Size{1600, SectorOrder::kProdos, "800k"},
                                           Size{65535, SectorOrder::kProdos, "32m"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A reader pulled a few bytes at a time gives what one pull gives, across
// block, index and sparse boundaries.
TEST(ProdosForkReader, GivesTheSameBytesWhateverItsBufferSize) {
    fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(1600);
    const std::string image = builder.Build();
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, SectorOrder::kProdos);
    for (const char* path : {"PROGRAM", "SPARSE", "SPARSE.TREE", "Games/BIG", "TAIL"}) {
        const std::size_t index = Find(volume, path);
        const std::string whole = ReadAll(volume, index, Fork::kData);
        // Buffer sizes straddle the 512-byte block: 1 and 7 split blocks unevenly, 511/512/513
        // land just before, on and after a boundary, and 70000 takes many blocks per call.
        for (std::size_t capacity : {1, 7, 511, 512, 513, 1536, 70000}) {
            SCOPED_TRACE(std::string(path) + " by " + std::to_string(capacity));
            ForkReader reader(volume, index, Fork::kData);
            EXPECT_EQ(reader.length(), whole.size());
            std::string pulled;
            std::vector<onebyt> buffer(capacity);
            while (const std::size_t got = reader.Read(buffer.data(), capacity)) pulled.append(buffer.begin(), buffer.begin() + got);
            EXPECT_EQ(pulled, whole);
            EXPECT_FALSE(reader.result().damaged());
        }
    }
}

// A file of 16 MiB on one block (a tree whose master index is all sparse)
// reads as that many zeros.
TEST(ProdosForkReader, ReadsASparseFileOfTheLargestLength) {
    fixture::ProdosImageBuilder builder(280);
    // An eof of 0xFFFFFF is 16,777,215 bytes, the largest a three-byte eof holds. With empty data,
    // no data or index blocks are expected, only the key block.
    builder.Add(fixture::ProdosFile{.path = "HUGE", .data = "", .eof = 0xFFFFFF});
    const std::string image = builder.Build();
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, SectorOrder::kProdos);
    ASSERT_EQ(volume.entries.size(), 1u);
    EXPECT_EQ(volume.entries[0].storage, Storage::kTree);
    EXPECT_EQ(volume.entries[0].blocks_used, 1);
    ForkResult result;
    const std::string bytes = ReadAll(volume, 0, Fork::kData, &result);
    EXPECT_EQ(bytes.size(), 0xFFFFFFu);
    EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
    EXPECT_FALSE(result.damaged());
}

// A sink that takes the first write and refuses the next.
class RefusingSink : public ByteSink {
public:
    // Accepts the whole count on the first call and returns -1 on every later one. Tell and Seek
    // report no position.
    ssize_t Write(const void*, std::size_t count) override { return writes_++ == 0 ? static_cast<ssize_t>(count) : -1; }
    off_t Tell() override { return -1; }
    bool Seek(off_t) override { return false; }

private:
    int writes_ = 0;
};

TEST(ReadFork, StopsAtASinkThatRefusesItsBytes) {
    fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(1600);
    const std::string image = builder.Build();
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, SectorOrder::kProdos);
    RefusingSink sink;
    const ForkResult result = ReadFork(volume, Find(volume, "Games/BIG"), Fork::kData, sink);
    EXPECT_TRUE(result.write_failed);
    // Only the first write was accepted, so ReadFork must have handed the sink 65536 bytes in that
    // call and stopped after the refused second. A sink failure is flagged as write_failed, not as
    // damage.
    EXPECT_EQ(result.written, 65536u);
    EXPECT_FALSE(result.damaged());
}

// An image of no file system Tarlo reads is opened all the same.
TEST(OpenVolume, CallsOtherImagesUnknown) {
    // An all-zero floppy, a well-formed image whose key block is not a directory, an image too
    // short to hold a key block, and an empty image. In both sector orders, each must open as
    // unknown with no name, entries or problems.
    const struct {
        std::string image;
        const char* label;
    } cases[] = {
        {std::string(143360, '\0'), "zeros"},
        {fixture::ProdosImage(280), "a key block without a directory's shape"},
        {std::string(100, 'x'), "shorter than three blocks"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (SectorOrder order : {SectorOrder::kProdos, SectorOrder::kDos}) {
            MemorySource source(c.image.data(), c.image.size());
            const Volume volume = OpenVolume(source, order);
            EXPECT_EQ(volume.fs, FileSystem::kUnknown);
            // An unknown file system has no name; FileSystemName returns null rather than a
            // placeholder string.
            EXPECT_EQ(FileSystemName(volume.fs), nullptr);
            EXPECT_TRUE(volume.entries.empty());
            EXPECT_TRUE(volume.problems.empty());
        }
    }
}

}  // namespace
}  // namespace tarlo
