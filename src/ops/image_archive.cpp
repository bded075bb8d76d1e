// A disk image file read as an archive of one disk-image record.
#include "ops/image_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "host/archive_input.h"
#include "host/sector_order.h"
#include "host/time.h"
#include "host/unnamed_file.h"
#include "ops/console_reporter.h"
#include "ops/record_volume.h"
#include "ops/settings.h"
#include "volume/image_file.h"

namespace tarlo {
namespace {

const char* const procName = "NuRead";

// With no open file, NuRead is handed only the name, so opening it and reporting any failure is
// left to the reader. Otherwise it reads the descriptor already opened. Salvage follows the run's
// settings either way.
std::unique_ptr<ArchiveList> ReadNuFX(FileHandle file, const char* archive_name) {
    ReadOptions options{.salvage = settings.salvage};
    if (!file.is_open()) return NuRead(archive_name, RunReporter(), options);
    return NuRead(std::move(file), archive_name, RunReporter(), options);
}

// The file's name without its directory and its extension.
std::string RecordNameOf(const std::string& path) {
    // Takes the part after the last '/' and then cuts the last extension. For example,
    // "disks/Games.po" becomes "Games". The dot > 0 test keeps a name such as ".hidden" whole
    // rather than leaving it empty.
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

[[noreturn]] void RefuseImage(const char* archive_name, const std::string& why) {
    // Flushing stdout first puts the refusal after any progress text already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (disk image file) %s\n", prgName, ShownName(archive_name).c_str(), why.c_str());
    Quit(-1);
}

// What the record says of the image's blocks.
struct ImageBlocks {
    off_t start = 0;        // where they lie in the file read, in ProDOS order
    fourbyt length = 0;
    twobyt crc = 0xFFFF;    // their CRC-16 from 0xFFFF
    twobyt file_sys_id = 1;  // 2 for a floppy holding a DOS 3.3 volume
};

// The archive of one record holding the image's blocks, read from file.
std::unique_ptr<ArchiveList> ImageArchive(FileHandle file, const char* archive_name, const ImageBlocks& blocks,
                                          const struct stat& status) {
    auto archive = std::make_unique<ArchiveList>();
    archive->arc_name = archive_name;
    Time when{};
    ExpandTime(&status.st_mtime, &when);

    MHblock& mh = archive->mhblock;
    std::memcpy(mh.master_id, kMasterId, sizeof kMasterId);
    mh.total_records = 1;
    mh.created = mh.mod = when;
    mh.master_version = 2;
    mh.master_eof = static_cast<fourbyt>(status.st_size);

    RecordNode& record = archive->records.emplace_back();
    record.filename = RecordNameOf(archive_name);
    // namelen is two bytes wide, so a longer name is counted as 0xFFFF.
    record.namelen = static_cast<twobyt>(std::min<std::size_t>(record.filename.size(), 0xFFFF));
    record.filename_len = record.namelen;
    RHblock& rh = record.rhblock;
    std::memcpy(rh.header_id, kHeaderId, sizeof kHeaderId);
    rh.attrib_count = ATTSIZE;
    rh.version_number = 3;  // as GS/ShrinkIt writes a disk: thread_crc over the blocks
    rh.total_threads = 1;
    rh.file_sys_id = blocks.file_sys_id;
    rh.sep = '/';
    rh.access = 0xE3;
    // The block count of the image goes in extra_type: its length divided by kBlockSize. The block
    // size itself goes in storage_type.
    rh.extra_type = static_cast<fourbyt>(blocks.length / kBlockSize);
    rh.storage_type = kBlockSize;
    rh.created = rh.mod = rh.archived = when;

    ThreadNode& thread = record.threads.emplace_back();
    // The thread's data is read in place from the image file, or from the temporary copy at offset
    // 0 when the sectors were reordered.
    thread.fileposn = blocks.start;
    THblock& th = thread.thblock;
    th.thread_class = kClassData;
    th.thread_format = kFormatStored;
    th.thread_kind = kKindDiskImage;
    th.thread_crc = blocks.crc;
    th.thread_eof = th.comp_thread_eof = blocks.length;
    record.total_thread_eof = record.total_comp_thread_eof = th.thread_eof;

    // Nothing follows the one record, so the next position is the end of the file.
    archive->nextposn = status.st_size;
    archive->file = std::move(file);
    return archive;
}

}  // namespace

OpenedArchive OpenArchive(const char* archive_name) {
    OpenedArchive opened;
    // Without the key "files", or when reading standard input, no probing is done and the input is
    // read as NuFX.
    if (!settings.volumeFiles || std::strcmp(archive_name, kStandardInputName) == 0) {
        opened.archive = ReadNuFX(FileHandle(), archive_name);
        return opened;
    }
    FileHandle file(::open(archive_name, O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file.is_open() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // What cannot be opened or is not a file is the reader's to report.
        opened.archive = ReadNuFX(FileHandle(), archive_name);
        return opened;
    }
    // pread leaves the file offset alone, so ReadNuFX gets the descriptor still at its start. A
    // file beginning with the master ID is never probed as an image.
    onebyt first[sizeof kMasterId] = {};
    const bool archive_first = ::pread(file.get(), first, sizeof first, 0) == static_cast<ssize_t>(sizeof first) &&
                               std::memcmp(first, kMasterId, sizeof first) == 0;
    FdSource source(file.get());
    const ImageFile image = archive_first ? ImageFile{} : RecogniseImageFile(source, archive_name);
    if (!image.recognised) {
        opened.archive = ReadNuFX(std::move(file), archive_name);
        return opened;
    }
    if (!image.refusal.empty()) RefuseImage(archive_name, image.refusal);
    // The refusal message gives the image's block count, which is more than 65535.
    if (image.length > kLargestVolumeImage) {
        RefuseImage(archive_name, "holds " + std::to_string(image.length / kBlockSize) +
                                      " blocks, more than the 65535 of the largest ProDOS volume");
    }

    ImageBlocks blocks{.start = image.start, .length = static_cast<fourbyt>(image.length)};
    // The buffer holds at most one floppy. A floppy is read whole. A larger image is read in
    // floppy-sized pieces, so one of 2.5 pieces takes three reads: two full and one half.
    std::vector<onebyt> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(image.length, kFloppyBytes)));
    // A short read is fatal, since the CRC and the record would describe bytes that were never
    // seen.
    auto read = [&](off_t at, std::size_t count) {
        if (source.ReadAt(bytes.data(), count, at) != static_cast<ssize_t>(count)) {
            Fatal("Unable to read the disk image", procName);
        }
    };
    if (image.length == kFloppyBytes) {
        // A floppy is looked at whole, in ProDOS order; only a floppy has a
        // DOS order, and its blocks are then read from a copy put in
        // ProDOS order.
        read(image.start, bytes.size());
        if (image.order == SectorOrder::kDos) {
            // The sectors are reordered in memory. The result replaces file with an unnamed
            // temporary copy, so the record's thread points at ProDOS-ordered data starting at 0.
            SwapSectorOrder(bytes.data());
            file = UnnamedFile(procName);
            if (WriteFull(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                Fatal("Unable to write a temporary file", procName);
            }
            blocks.start = 0;
        }
        // The CRC is taken after any reordering, so it covers exactly the bytes the thread points
        // to.
        blocks.crc = CalcCRC(blocks.crc, bytes.data(), bytes.size());
        if (HoldsDos33Volume(bytes.data())) blocks.file_sys_id = 2;
    } else {
        for (std::uint64_t at = 0; at < image.length; at += bytes.size()) {
            // The last piece is shortened to what is left of the image.
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), image.length - at));
            read(image.start + static_cast<off_t>(at), count);
            blocks.crc = CalcCRC(blocks.crc, bytes.data(), count);
        }
    }
    opened.image_container = image.container;
    // The file moved in here is either the image or its reordered copy. image_container tells
    // callers that this archive is an image.
    opened.archive = ImageArchive(std::move(file), archive_name, blocks, status);
    return opened;
}

}  // namespace tarlo
