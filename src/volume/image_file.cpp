// Telling a disk image file from its content and its name.
#include "volume/image_file.h"

#include <array>
#include <cctype>

#include "host/sector_order.h"
#include "host/two_img.h"
#include "volume/dos33_volume.h"
#include "volume/prodos_volume.h"

namespace tarlo {
namespace {

// The largest ProDOS volume: 65,535 blocks.
constexpr std::uint64_t kLargestVolume = 65535ULL * kBlockSize;
// Block 2 holds a ProDOS volume directory's key block; KeyBlockShows asks for more than 2 blocks
// before reading it.
constexpr fourbyt kVolumeKeyBlock = 2;

// Gives the lower-cased text after the last dot, or empty when there is no dot or the dot opens
// the name, opens its last path component, or lies in a directory part: "Games/Disk.PO" gives
// "po", while "Games/.po" and "a.b/c" give nothing.
std::string Extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash + 2)) return "";
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Whether block 2 of the image, read in order, is a ProDOS volume
// directory's key block, by the test adding a .dsk makes.
bool KeyBlockShows(ByteSource& source, SectorOrder order, std::uint64_t length) {
    const BlockDevice image(source, order, 0, static_cast<std::int64_t>(length));
    std::array<onebyt, kBlockSize> key;
    return image.blocks() > kVolumeKeyBlock && image.ReadBlock(kVolumeKeyBlock, key.data()) &&
           IsProdosVolumeKeyBlock(key.data(), image.blocks());
}

// A .dsk floppy is in DOS order unless only ProDOS order shows a ProDOS volume.
SectorOrder DskOrder(ByteSource& source, std::uint64_t length) {
    // Both orders are tried, and ProDOS order is taken only when it shows a volume directory and
    // DOS order does not. A file that shows one in both orders, or in neither, stays in DOS order.
    const bool prodos_shows = KeyBlockShows(source, SectorOrder::kProdos, length);
    return prodos_shows && !KeyBlockShows(source, SectorOrder::kDos, length) ? SectorOrder::kProdos
                                                                              : SectorOrder::kDos;
}

std::string NotWholeBlocks(std::uint64_t length) {
    return "holds " + std::to_string(length) + " bytes, not a whole number of 512-byte blocks";
}

}  // namespace

bool NamedAsImageFile(std::string_view name) {
    const std::string extension = Extension(name);
    return extension == "2mg" || extension == "po" || extension == "hdv" || extension == "do" || extension == "dsk";
}

ImageFile RecogniseImageFile(ByteSource& source, std::string_view name) {
    ImageFile image;
    // A size below 0 leaves the file unrecognised, with nothing else set.
    const off_t size = source.Size();
    if (size < 0) return image;
    const std::uint64_t length = static_cast<std::uint64_t>(size);
    // Set first so that refusals keep the file's length; only a readable 2IMG replaces it with the
    // length its header gives.
    image.length = length;

    std::array<onebyt, kTwoImgHeaderSize> header{};
    const ssize_t got = source.ReadAt(header.data(), header.size(), 0);
    // A short or failed read counts only the bytes it got, so the magic test needs at least 4 of
    // them.
    const std::size_t available = got > 0 ? static_cast<std::size_t>(got) : 0;
    const std::string extension = Extension(name);
    // Either the magic or the .2mg name is enough. A .2mg file without the magic still goes to
    // ReadTwoImgBody and then carries its refusal.
    if ((available >= 4 && header[0] == '2' && header[1] == 'I' && header[2] == 'M' && header[3] == 'G') ||
        extension == "2mg") {
        image.recognised = true;
        image.container = "2mg";
        const TwoImgBody body = ReadTwoImgBody(header.data(), available, length);
        if (!body.ok) {
            image.refusal = body.refusal;
            return image;
        }
        image.order = body.dos_order ? SectorOrder::kDos : SectorOrder::kProdos;
        image.start = static_cast<off_t>(body.image.data_offset);
        image.length = body.image.data_length;
        return image;
    }

    if (extension == "po" || extension == "hdv" || extension == "do" || extension == "dsk") {
        image.recognised = true;
        image.container = extension;
        // Zero bytes, or a length such as 1,000 that is no multiple of 512, is refused whatever
        // the extension, and the order stays ProDOS.
        if (length == 0 || length % kBlockSize != 0) {
            image.refusal = NotWholeBlocks(length);
        } else if (extension == "do") {
            image.order = SectorOrder::kDos;
            if (length != kFloppyBytes) {
                image.refusal = "holds " + std::to_string(length) +
                                " bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one";
            }
        } else if (extension == "dsk" && length == kFloppyBytes) {
            // Only a .dsk of floppy size has its order chosen by content; a .dsk of other whole
            // blocks, like .po and .hdv, keeps ProDOS order without a refusal.
            image.order = DskOrder(source, length);
        }
        return image;
    }

    // Named as nothing: an image only when it shows a volume.
    if (length == 0 || length % kBlockSize != 0 || length > kLargestVolume) return image;
    // Reached only for whole blocks up to 65,535 of them. The tests run in this order and the
    // first match wins: ProDOS order at any size, then for a 143,360-byte floppy a ProDOS
    // directory in DOS order, then a DOS 3.3 VTOC.
    if (ShowsProdosDirectory(BlockDevice(source, SectorOrder::kProdos))) {
        image.recognised = true;
        image.container = "po";
    } else if (length == kFloppyBytes && ShowsProdosDirectory(BlockDevice(source, SectorOrder::kDos))) {
        image.recognised = true;
        image.container = "do";
        image.order = SectorOrder::kDos;
    } else if (length == kFloppyBytes && ShowsDos33Vtoc(BlockDevice(source, SectorOrder::kDos))) {
        image.recognised = true;
        image.container = "dsk";
        image.order = DskOrder(source, length);
    }
    return image;
}

}  // namespace tarlo
