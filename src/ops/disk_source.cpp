// Reading a disk image from its container.
#include "ops/disk_source.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <vector>

#include "base/fatal.h"
#include "host/sector_order.h"
#include "host/two_img.h"
#include "host/unnamed_file.h"

namespace tarlo {
namespace {

constexpr const char* kProcedure = "AddFile";
constexpr std::uint64_t kBlockSize = 512;

enum class Container { kPlain, kTwoImg, kDosOrder };

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i]) return false;
    }
    return true;
}

Container ContainerOf(std::string_view name) {
    if (EndsWithNoCase(name, ".2mg")) return Container::kTwoImg;
    if (EndsWithNoCase(name, ".do") || EndsWithNoCase(name, ".dsk")) return Container::kDosOrder;
    return Container::kPlain;
}

// Reads count bytes at offset; false when the file ends first (it changed).
bool ReadAll(int fd, onebyt* into, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, count, offset);
        if (got < 0) Fatal("Source read failed", kProcedure);
        if (got == 0) return false;
        into += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

std::size_t ContainerExtension(std::string_view name) {
    for (std::string_view suffix : {".2mg", ".dsk", ".do", ".po"}) {
        if (EndsWithNoCase(name, suffix)) return suffix.size();
    }
    return 0;
}

DiskSource ReadDiskSource(int fd, const std::string& path, std::int64_t file_length) {
    DiskSource disk;
    disk.fd = fd;
    std::uint64_t length = static_cast<std::uint64_t>(file_length);
    bool dos_order = false;
    switch (ContainerOf(path)) {
        case Container::kTwoImg: {
            std::array<onebyt, kTwoImgHeaderSize> header{};
            const bool whole = ReadAll(fd, header.data(), header.size(), 0);
            const TwoImgRead read = ReadTwoImgHeader(header.data(), whole ? header.size() : 0,
                                                     static_cast<std::uint64_t>(file_length));
            if (!read.ok) {
                disk.refusal = "is not a 2IMG file: " + read.fault;
                return disk;
            }
            const fourbyt format = read.image.format;
            if (format == static_cast<fourbyt>(TwoImgFormat::kNibbles)) {
                disk.refusal = "holds nibbles (2IMG format 2), not blocks";
                return disk;
            }
            if (format != static_cast<fourbyt>(TwoImgFormat::kDosOrder) &&
                format != static_cast<fourbyt>(TwoImgFormat::kProdosOrder)) {
                disk.refusal = "has the unknown 2IMG format " + std::to_string(format);
                return disk;
            }
            disk.offset = static_cast<off_t>(read.image.data_offset);
            length = read.image.data_length;
            dos_order = format == static_cast<fourbyt>(TwoImgFormat::kDosOrder);
            if (dos_order && length != kFloppyBytes) {
                disk.refusal = "holds " + std::to_string(length) +
                               " bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one";
                return disk;
            }
            break;
        }
        case Container::kDosOrder: dos_order = length == kFloppyBytes; break;
        case Container::kPlain: break;
    }
    if (length % kBlockSize != 0) {
        disk.refusal = "holds " + std::to_string(length) + " bytes, not a whole number of 512-byte blocks";
        return disk;
    }
    if (length > 0xFFFFFFFFULL) {
        disk.refusal = "is too large for an archive";
        return disk;
    }
    disk.length = static_cast<fourbyt>(length);
    // A header's block count that agrees with its data is this one.
    disk.blocks = static_cast<fourbyt>(length / kBlockSize);
    if (length != kFloppyBytes) return disk;

    // A floppy is looked at whole, in ProDOS order, for a DOS 3.3 volume.
    std::vector<onebyt> image(kFloppyBytes);
    if (!ReadAll(fd, image.data(), image.size(), disk.offset)) {
        disk.refusal = "changed while it was read";
        return disk;
    }
    if (dos_order) {
        SwapSectorOrder(image.data());
        disk.reordered = UnnamedFile(kProcedure);
        if (WriteFull(disk.reordered.get(), image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
            Fatal("Unable to write a temporary file", kProcedure);
        }
        disk.fd = disk.reordered.get();
        disk.offset = 0;
    }
    disk.file_sys_id = HoldsDos33Volume(image.data()) ? 2 : 1;
    return disk;
}

}  // namespace tarlo
