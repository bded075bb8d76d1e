// Reading a disk image from its container, and the names containers share.
#include "ops/disk_source.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "base/fatal.h"
#include "host/names.h"
#include "host/sector_order.h"
#include "host/two_img.h"
#include "host/unnamed_file.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

constexpr const char* kProcedure = "AddFile";
constexpr std::uint64_t kBlockSize = 512;

enum class Container { kPlain, kTwoImg, kDosOrder, kDsk };

// Each character of the name is lowercased before comparing, so suffix must be given in lowercase.
// A name no longer than the suffix, such as ".po" alone, does not count.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i]) return false;
    }
    return true;
}

// ".po" falls to kPlain, since ProDOS-order blocks are stored as they are.
Container ContainerOf(std::string_view name) {
    if (EndsWithNoCase(name, ".2mg")) return Container::kTwoImg;
    if (EndsWithNoCase(name, ".do")) return Container::kDosOrder;
    if (EndsWithNoCase(name, ".dsk")) return Container::kDsk;
    return Container::kPlain;
}

// What the record cannot hold of a 2IMG file: "holds its 2IMG comment and
// flags, which were not stored"; empty when it holds it all.
std::string Unstored(const TwoImgImage& image) {
    std::vector<const char*> parts;
    if (image.comment_length > 0) parts.push_back("comment");
    if (image.creator_data_length > 0) parts.push_back("creator data");
    if (image.flags != 0) parts.push_back("flags");
    if (parts.empty()) return "";
    std::string why = "holds its 2IMG";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first part follows a space, the last one " and ", and any others ", ". A comment
        // with flags reads "holds its 2IMG comment and flags, which were not stored".
        why += i == 0 ? " " : i + 1 == parts.size() ? " and " : ", ";
        why += parts[i];
    }
    // "flags" is plural, so flags alone still takes "which were not stored".
    const bool one_thing = parts.size() == 1 && image.flags == 0;
    return why + (one_thing ? ", which was not stored" : ", which were not stored");
}

// Reads count bytes at offset; false when the file ends first (it changed).
bool ReadAll(int fd, onebyt* into, std::size_t count, off_t offset) {
    // pread may return fewer bytes than asked. It also leaves the file position alone, so the
    // offset is advanced here by hand.
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, count, offset);
        if (got < 0) Fatal("Source read failed", kProcedure);
        // Zero bytes read means the file ended before count bytes.
        if (got == 0) return false;
        into += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

bool ReadsDiskContainers() { return settings.diskData && settings.diskImages != ImageFormat::kNone; }

std::size_t ContainerExtension(std::string_view name) {
    for (std::string_view suffix : {".2mg", ".dsk", ".do", ".po"}) {
        if (EndsWithNoCase(name, suffix)) return suffix.size();
    }
    return 0;
}

std::optional<std::string> OtherFileOfItsName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(directory.size());
    // The helper gives the name a file would be stored under; "GAMES.po" becomes "GAMES".
    const auto stored = [](const std::string& host_name) {
        return host_name.substr(0, host_name.size() - ContainerExtension(host_name));
    };
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!stream) return std::nullopt;
    std::vector<std::string> others;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string other = entry->d_name;
        struct stat status;
        // The path's own entry is skipped. fstatat with flags 0 follows symbolic links, so a link
        // to a regular file counts.
        if (other != name && strcasecmp(stored(other).c_str(), stored(name).c_str()) == 0 &&
            ::fstatat(::dirfd(stream), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
            others.push_back(other);
        }
    }
    ::closedir(stream);
    if (others.empty()) return std::nullopt;
    // Of several matches, the smallest in byte order is returned with path's directory prefixed.
    return directory + *std::min_element(others.begin(), others.end());
}

DiskSource ReadDiskSource(int fd, const std::string& path, std::int64_t file_length) {
    DiskSource disk;
    disk.fd = fd;
    std::uint64_t length = static_cast<std::uint64_t>(file_length);
    const Container container = ContainerOf(path);
    // A .dsk starts out as DOS order; for a floppy, the check below may turn it back to ProDOS
    // order.
    bool dos_order = container == Container::kDosOrder || container == Container::kDsk;
    if (container == Container::kTwoImg) {
        std::array<onebyt, kTwoImgHeaderSize> header{};
        // A file shorter than the header is handed over as zero bytes of header.
        const bool whole = ReadAll(fd, header.data(), header.size(), 0);
        const TwoImgBody body = ReadTwoImgBody(header.data(), whole ? header.size() : 0,
                                               static_cast<std::uint64_t>(file_length));
        if (!body.ok) {
            disk.refusal = body.refusal;
            return disk;
        }
        disk.offset = static_cast<off_t>(body.image.data_offset);
        length = body.image.data_length;
        dos_order = body.dos_order;
        disk.unstored = Unstored(body.image);
    } else if (length % kBlockSize != 0) {
        disk.refusal = "holds " + std::to_string(length) + " bytes, not a whole number of 512-byte blocks";
        return disk;
    }
    // The length must fit the record's four-byte fields.
    if (length > 0xFFFFFFFFULL) {
        disk.refusal = "is too large for an archive";
        return disk;
    }
    disk.length = static_cast<fourbyt>(length);
    disk.blocks = static_cast<fourbyt>(length / kBlockSize);
    // Any size but a floppy's is kept as it is, read from the caller's fd at disk.offset.
    if (length != kFloppyBytes) return disk;

    // A floppy is looked at whole, in ProDOS order, for a DOS 3.3 volume.
    std::vector<onebyt> image(kFloppyBytes);
    if (!ReadAll(fd, image.data(), image.size(), disk.offset)) {
        disk.refusal = "changed while it was read";
        return disk;
    }
    // The .dsk stays DOS order unless ProDOS order shows a ProDOS volume and the swapped order
    // does not. In that case the swap is undone.
    if (container == Container::kDsk) {
        // In DOS order unless only ProDOS order shows a ProDOS volume.
        const bool prodos_shows = ShowsProdosVolume(image.data(), kFloppyBlocks);
        SwapSectorOrder(image.data());
        dos_order = !prodos_shows || ShowsProdosVolume(image.data(), kFloppyBlocks);
        if (!dos_order) SwapSectorOrder(image.data());
    } else if (dos_order) {
        SwapSectorOrder(image.data());
    }
    // The reordered blocks go to a temporary file of no name. fd and offset then point there, and
    // the caller's fd is left as it was.
    if (dos_order) {
        disk.reordered = UnnamedFile(kProcedure);
        if (WriteFull(disk.reordered.get(), image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
            Fatal("Unable to write a temporary file", kProcedure);
        }
        disk.fd = disk.reordered.get();
        disk.offset = 0;
    }
    // The volume check runs on the blocks in ProDOS order, after any swap.
    disk.file_sys_id = HoldsDos33Volume(image.data()) ? 2 : 1;
    return disk;
}

}  // namespace tarlo
