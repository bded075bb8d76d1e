// DOS 3.3 volumes built in code, read back in both sector orders: the VTOC,
// the catalog, every file type with its ProDOS type, lengths from headers,
// text up to its first 0 or whole when written at random.
#include "volume/dos33_volume.h"

#include <gtest/gtest.h>

#include "base/memory_stream.h"
#include "support/disk_images.h"
#include "support/sample_volumes.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

// Runs ReadFork on the data fork of entry index, collects it in a memory sink and returns the
// bytes as a string. The ForkResult is copied out only when the caller passes a place for it, so
// callers that want just the bytes can leave it off.
std::string ReadAll(const Volume& volume, std::size_t index, ForkResult* result = nullptr) {
    std::vector<onebyt> bytes;
    MemorySink sink(bytes);
    const ForkResult got = ReadFork(volume, index, Fork::kData, sink);
    if (result != nullptr) *result = got;
    return std::string(bytes.begin(), bytes.end());
}

// Parameterised on the order the image is handed over in, so every expectation below must hold for
// both DOS and ProDOS sector order.
class SampleDos33 : public ::testing::TestWithParam<SectorOrder> {};

TEST_P(SampleDos33, ListsAndReadsEveryFile) {
    fixture::Dos33ImageBuilder builder = fixture::SampleDos33Volume();
    std::string image = builder.Build();
    // The builder produces a DOS-order image. For the ProDOS run it is reordered with OtherOrder,
    // and OpenVolume is told the same order, so both runs should see identical logical sectors.
    if (GetParam() == SectorOrder::kProdos) image = fixture::OtherOrder(image);
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, GetParam());

    EXPECT_EQ(volume.fs, FileSystem::kDos33);
    EXPECT_EQ(std::string(FileSystemName(volume.fs)), "dos33");
    EXPECT_EQ(volume.name, "DOS 3.3 volume 254");
    EXPECT_EQ(volume.dos_volume_number, 254);
    EXPECT_EQ(volume.blocks, 280u);
    EXPECT_EQ(volume.free_sectors, builder.free_sectors());
    // A 512-byte block is two 256-byte sectors, so free blocks are half the free sectors; with an
    // odd count the integer division drops the leftover sector.
    EXPECT_EQ(volume.free_blocks, builder.free_sectors() / 2);
    // The sample is well formed, so any problem at all fails the test, printed with its path and
    // words.
    for (const VolumeProblem& problem : volume.problems) ADD_FAILURE() << problem.path << ": " << problem.words;

    const std::string random = fixture::SampleDos33Files()[3].data;
    const struct {
        const char* name;
        onebyt file_type;
        twobyt aux_type;
        char letter;
        std::string bytes;
        bool random_access;
    } expected[] = {
        {"HELLO", 0xFC, 0x0801, 'A', fixture::SampleDos33Files()[0].data},
        {"INTEGER PROGRAM", 0xFA, 0, 'I', fixture::SampleDos33Files()[1].data},
        {"NOTES", 0x04, 0, 'T', fixture::SampleDos33Files()[2].data},
        {"RANDOM FILE", 0x04, 0, 'T', fixture::ForkBytes(random, 1024), true},
        {"PICTURE", 0x06, 0x2000, 'B', fixture::SampleDos33Files()[4].data},
        {"LONG CHAIN", 0x06, 0x0803, 'B', fixture::SampleDos33Files()[5].data},
        {"S FILE", 0xF2, 0, 'S', fixture::ForkBytes(fixture::SampleDos33Files()[7].data, 768)},
        {"RELOCATABLE", 0xFE, 0, 'R', fixture::ForkBytes(fixture::SampleDos33Files()[8].data, 512)},
        {"NEW A", 0x06, 0, 'A', fixture::SampleDos33Files()[9].data},
        {"NEW B", 0x06, 0, 'B', fixture::ForkBytes(fixture::SampleDos33Files()[10].data, 256)},
    };
    // Entries come back in catalog order, so expected[i] pairs with entries[i]; ten are expected
    // even though the sample also holds a deleted file.
    ASSERT_EQ(volume.entries.size(), std::size(expected));  // the deleted file is not listed
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        SCOPED_TRACE(want.name);
        const VolumeEntry& entry = volume.entries[i];
        EXPECT_EQ(entry.path, want.name);
        EXPECT_EQ(entry.name, want.name);
        // raw_name is the whole 30-byte name field whatever the length of the name.
        EXPECT_EQ(entry.raw_name.size(), 30u);
        EXPECT_EQ(entry.storage, Storage::kDos33);
        EXPECT_EQ(entry.file_type, want.file_type);
        EXPECT_EQ(entry.aux_type, want.aux_type);
        EXPECT_EQ(entry.dos.letter, want.letter);
        EXPECT_EQ(entry.dos.random_access, want.random_access);
        EXPECT_EQ(entry.eof, want.bytes.size());
        // Only PICTURE is locked; a locked entry must report access 0x01 and every other entry
        // 0xC3.
        EXPECT_EQ(entry.locked, want.name == std::string("PICTURE"));
        EXPECT_EQ(entry.access, entry.locked ? 0x01 : 0xC3);
        // DOS 3.3 has no directories, resource forks or dates, so every entry has no parent, no
        // resource length and a zero creation year.
        EXPECT_EQ(entry.parent, kNoEntry);
        EXPECT_FALSE(entry.resource_eof.has_value());
        EXPECT_EQ(entry.created.year, 0);
        ForkResult result;
        EXPECT_EQ(ReadAll(volume, i, &result), want.bytes);
        // On failure the damage words are printed, which tells which file's sectors went wrong in
        // which order.
        EXPECT_FALSE(result.damaged()) << result.damage;
    }
    // The long file's lists make a chain of two; its catalog count holds them.
    const VolumeEntry& chain = volume.entries[5];
    EXPECT_EQ(chain.dos.lists.size(), 2u);
    // Worked: (40004 + 255) / 256 = 157 data sectors, plus the 2 lists, gives 159.
    EXPECT_EQ(chain.blocks_used, 2 + (40004 + 255) / 256);
}

// The naming lambda gives the two runs readable suffixes, dos_order and prodos_order, instead of
// numeric indices.
INSTANTIATE_TEST_SUITE_P(Orders, SampleDos33, ::testing::Values(SectorOrder::kDos, SectorOrder::kProdos),
                         [](const auto& info) { return info.param == SectorOrder::kDos ? "dos_order" : "prodos_order"; });

// Text whose sectors hold no 0 is all of them; a name's high bits and
// trailing spaces go, its other bytes stay.
TEST(Dos33Volume, TextWithoutAZeroAndNamesOfAnyBytes) {
    fixture::Dos33ImageBuilder builder;
    // 512 bytes of 'x' fill two sectors with no 0, so the length must come out as all 512.
    builder.Add({.name = "FULL", .type = fixture::kDosText, .data = std::string(512, 'x')});
    // The name holds a slash, a control byte and inner spaces, which must all survive into name
    // unchanged.
    builder.Add({.name = "A/B\x01  C", .type = fixture::kDosText, .data = "hi\r"});
    const std::string image = builder.Build();
    MemorySource source(image.data(), image.size());
    const Volume volume = OpenVolume(source, SectorOrder::kDos);
    ASSERT_EQ(volume.entries.size(), 2u);
    EXPECT_EQ(volume.entries[0].eof, 512u);
    EXPECT_EQ(volume.entries[1].name, "A/B\x01  C");
    EXPECT_EQ(volume.entries[1].raw_name.substr(0, 9), "\xC1\xAF\xC2\x81\xA0\xA0\xC3\xA0\xA0");
    // Exactly three bytes must come back, so nothing past the text in its sector is returned.
    EXPECT_EQ(ReadAll(volume, 1), "hi\r");
}

}  // namespace
}  // namespace tarlo
