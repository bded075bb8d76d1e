// Disk image files told by content and name: where the blocks are, in which
// order, and which files named as images cannot be read as such.
#include "volume/image_file.h"

#include <gtest/gtest.h>

#include "base/memory_stream.h"
#include "support/disk_images.h"
#include "support/sample_volumes.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

struct Case {
    const char* label;
    std::string name;
    std::string bytes;
    bool recognised;
    std::string container;
    SectorOrder order;
    off_t start;
    std::string refusal;
    // fs is what OpenVolume finds in the place recognised; kUnknown where nothing is found or the
    // image is refused.
    FileSystem fs;  // what the volume read from the place found holds
    bool sound = true;  // read without a problem
};

TEST(ImageFile, ToldByContentAndName) {
    const std::string prodos_floppy = fixture::SampleProdosVolume(280).Build();
    const std::string prodos_floppy_dos = fixture::OtherOrder(prodos_floppy);
    const std::string dos_floppy = fixture::SampleDos33Volume().Build();  // DOS order
    const std::string dos_floppy_prodos = fixture::OtherOrder(dos_floppy);
    const std::string big = fixture::SampleProdosVolume(1600).Build();
    const std::string two_img = fixture::TwoImgFile(1, 1600, big);
    const std::string two_img_dos = fixture::TwoImgFile(0, 0, dos_floppy);
    const std::string nibbles = fixture::TwoImgFile(2, 0, std::string(232960, '\0'));
    // 143360 bytes is the size of a 140 KB floppy, so this image has a floppy's size but no file
    // system.
    const std::string zeros(143360, '\0');
    constexpr auto P = SectorOrder::kProdos;
    constexpr auto D = SectorOrder::kDos;
    constexpr auto kProdos = FileSystem::kProdos;
    constexpr auto kDos33 = FileSystem::kDos33;
    constexpr auto kNone = FileSystem::kUnknown;
    const Case cases[] = {
        {"a .po", "GAME.po", prodos_floppy, true, "po", P, 0, "", kProdos},
        {"a .PO in capitals", "dir.x/GAME.PO", big, true, "po", P, 0, "", kProdos},
        {"a .hdv", "HARD.hdv", big, true, "hdv", P, 0, "", kProdos},
        {"a .do of DOS 3.3", "GAME.do", dos_floppy, true, "do", D, 0, "", kDos33},
        {"a .do of ProDOS", "GAME.do", prodos_floppy_dos, true, "do", D, 0, "", kProdos},
        {"a .dsk of DOS 3.3", "GAME.dsk", dos_floppy, true, "dsk", D, 0, "", kDos33},
        // Its VTOC reads the same in both orders, its catalog scrambled in DOS order.
        {"a .dsk of DOS 3.3 in ProDOS order reads as DOS order", "GAME.dsk", dos_floppy_prodos, true, "dsk", D, 0, "",
         kDos33, false},
        {"a .dsk of ProDOS in ProDOS order", "GAME.dsk", prodos_floppy, true, "dsk", P, 0, "", kProdos},
        {"a .dsk of ProDOS in DOS order", "GAME.dsk", prodos_floppy_dos, true, "dsk", D, 0, "", kProdos},
        {"a .2mg", "GAME.2mg", two_img, true, "2mg", P, 64, "", kProdos},
        {"a .2mg in DOS order", "GAME.2mg", two_img_dos, true, "2mg", D, 64, "", kDos33},
        {"a 2IMG header under another name", "GAME.po", two_img, true, "2mg", P, 64, "", kProdos},
        {"a .po of no file system", "BLANK.po", zeros, true, "po", P, 0, "", kNone},
        {"no name, ProDOS", "GAME", big, true, "po", P, 0, "", kProdos},
        {"no name, ProDOS in DOS order", "GAME", prodos_floppy_dos, true, "do", D, 0, "", kProdos},
        {"no name, DOS 3.3", "GAME.bin", dos_floppy, true, "dsk", D, 0, "", kDos33},
        {"no name, zeros", "GAME", zeros, false, "", P, 0, "", kNone},
        {"no name, text", "README", "hello", false, "", P, 0, "", kNone},
        {"a dot at the start is no extension", ".po", prodos_floppy, true, "po", P, 0, "", kProdos},
        {"a .po of part blocks", "GAME.po", std::string(1000, '\0'), true, "po", P, 0,
         "holds 1000 bytes, not a whole number of 512-byte blocks", kNone},
        {"an empty .dsk", "GAME.dsk", "", true, "dsk", P, 0, "holds 0 bytes, not a whole number of 512-byte blocks",
         kNone},
        {"a .do that is no floppy", "GAME.do", big, true, "do", D, 0,
         "holds 819200 bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one", kNone},
        {"a .2mg of nibbles", "GAME.2mg", nibbles, true, "2mg", P, 0, "holds nibbles (2IMG format 2), not blocks",
         kNone},
        {"a .2mg with no header", "GAME.2mg", prodos_floppy, true, "2mg", P, 0, "is not a 2IMG file: no 2IMG header",
         kNone},
    };
    // Each case opens its own MemorySource over its bytes, so cases share no read position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemorySource source(c.bytes.data(), c.bytes.size());
        const ImageFile image = RecogniseImageFile(source, c.name);
        EXPECT_EQ(image.recognised, c.recognised);
        EXPECT_EQ(image.refusal, c.refusal);
        // An image that is refused or unrecognised has no place to check, so only its flag and
        // refusal are compared.
        if (!c.recognised || !c.refusal.empty()) continue;
        EXPECT_EQ(image.container, c.container);
        EXPECT_EQ(image.order, c.order);
        EXPECT_EQ(image.start, c.start);
        // The length runs from start to the end of the file; for a 2IMG that is the size less its
        // 64-byte header.
        EXPECT_EQ(image.length, c.bytes.size() - static_cast<std::size_t>(c.start));
        // The volume is opened from exactly the place and order found. The DOS 3.3 image in ProDOS
        // order must still read as DOS 3.3, but with problems, so its sound is false.
        const Volume volume = OpenVolume(
            BlockDevice(source, image.order, image.start, static_cast<std::int64_t>(image.length)));
        EXPECT_EQ(volume.fs, c.fs);
        EXPECT_EQ(volume.problems.empty(), c.sound);
    }
}

TEST(ImageFile, NamedAsImageFile) {
    // Extensions match in any case and through a directory path.
    for (const char* name : {"A.2mg", "A.PO", "dir/A.hdv", "A.Do", "A.dsk"}) EXPECT_TRUE(NamedAsImageFile(name)) << name;
    // A leading dot or a bare word is no extension; in "A.po/B" the extension belongs to the
    // directory, not the file.
    for (const char* name : {"A.shk", "A", ".po", "po", "A.po/B", "A.sdk"}) EXPECT_FALSE(NamedAsImageFile(name)) << name;
}

}  // namespace
}  // namespace tarlo
