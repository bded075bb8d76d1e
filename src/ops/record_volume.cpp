// Expanding a disk-image record into memory for its volume, and the words
// about volumes.
#include "ops/record_volume.h"

#include <unistd.h>

#include <cstdio>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/memory_stream.h"
#include "base/printable.h"
#include "codec/thread_expand.h"
#include "host/unnamed_file.h"
#include "ops/run_codecs.h"

namespace tarlo {

const ThreadNode* DiskImageThread(const RecordNode& record) {
    // When a record has more than one disk-image thread, the first in thread order is the one
    // chosen.
    for (const ThreadNode& thread : record.threads) {
        if (thread.thblock.thread_class == kClassData && thread.thblock.thread_kind == kKindDiskImage) return &thread;
    }
    return nullptr;
}

// The initializers rely on declaration order: blocks_ is filled before length_ and source_ read
// it, and source_ exists before volume_ is opened on it. source_ points into blocks_, which is why
// copying is deleted.
ImageVolume::ImageVolume(std::vector<onebyt> blocks)
    : blocks_(std::move(blocks)),
      length_(blocks_.size()),
      source_(std::make_unique<MemorySource>(blocks_.data(), blocks_.size())),
      volume_(OpenVolume(*source_, SectorOrder::kProdos)) {}

ImageVolume::ImageVolume(FileHandle file, std::uint64_t length)
    : file_(std::move(file)),
      length_(length),
      source_(std::make_unique<FdSource>(file_.get())),
      volume_(OpenVolume(BlockDevice(*source_, SectorOrder::kProdos, 0, static_cast<std::int64_t>(length)))) {}

// The read is refused before it is attempted when it would run past the image: with a length of
// 143360, 512 bytes at offset 143000 would reach 143512 and return false.
bool ImageVolume::Read(std::uint64_t offset, onebyt* into, std::size_t count) const {
    return offset + count <= length_ &&
           source_->ReadAt(into, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

ExpandedImage ExpandDiskImage(int archive, const RecordNode& record, const ThreadNode& thread) {
    ExpandedImage expanded;
    // 0 and 2 are older archives' ways of saying 512.
    const fourbyt block_size = record.rhblock.storage_type > 3 ? record.rhblock.storage_type : 512;
    const std::uint64_t length = ExpandedLength(record.rhblock, thread.thblock);
    if (block_size != kBlockSize) {
        expanded.not_read = "has blocks of " + std::to_string(block_size) + " bytes, and a volume is read from blocks of 512";
        return expanded;
    }
    // The limit is 65535 × 512 = 33,553,920 bytes. An image of 65536 blocks is refused as holding
    // "65536 blocks".
    if (length > kLargestVolumeImage) {
        expanded.not_read = "holds " + std::to_string(length / kBlockSize) +
                            " blocks, more than the 65535 of the largest ProDOS volume";
        return expanded;
    }
    FdSource source(archive);
    const THblock header = ExpandedHeader(record.rhblock, thread.thblock);
    const std::string shown = ShownName(record.filename);
    // Both sinks share this lambda; it leaves the outcome in expanded.result and answers whether
    // anything was expanded.
    auto expand = [&](ByteSink& sink) {
        expanded.result = ExpandThread(SilentCodecs(), source, sink, record, thread, header, header.thread_format,
                                       shown.c_str(), UnpackOptions{.translate = false, .quiet = true}, false);
        return expanded.result.expanded;
    };
    // A stream that runs on past the blocks gives no more of them.
    if (length <= kImageInMemory) {
        std::vector<onebyt> blocks;
        blocks.reserve(static_cast<std::size_t>(length));
        MemorySink sink(blocks);
        // When nothing expands, image stays null and result holds the reason.
        if (!expand(sink)) return expanded;
        // Resizing cuts a stream that ran past the image's length and pads a short one with zeros,
        // so the volume always sees the full length.
        blocks.resize(static_cast<std::size_t>(length));
        expanded.image = std::make_unique<ImageVolume>(std::move(blocks));
        return expanded;
    }
    FileHandle file = UnnamedFile("ExtractThread");
    FdSink sink(file.get());
    if (!expand(sink)) return expanded;
    // ftruncate does the same for the file: it cuts an overlong stream and extends a short one
    // with zeros.
    if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0) Fatal("Unable to write a temporary file", "ExtractThread");
    expanded.image = std::make_unique<ImageVolume>(std::move(file), length);
    return expanded;
}

ExpandedImage OpenRecordVolume(int archive, const RecordNode& record, const ThreadNode& thread,
                               std::optional<DamageOutcome> image_outcome, const char* note_end, bool& damaged) {
    ExpandedImage expanded = ExpandDiskImage(archive, record, thread);
    const std::string shown = ShownName(record.filename);
    // Damage always sets damaged, but it is reported here only when image_outcome is given.
    if (!expanded.result.intact()) {
        damaged = true;
        if (image_outcome) {
            ReportDamagedThread(shown, ForkName(kKindDiskImage), expanded.result,
                                ExpandedLength(record.rhblock, thread.thblock), thread.thblock.thread_format, false,
                                *image_outcome);
        }
    }
    // Volume problems are looked for only once a volume was read; an image with no volume gets
    // just its one line.
    const std::string none = NoVolumeWords(expanded);
    if (!none.empty()) {
        ReportNoVolume(shown, none, note_end);
    } else if (expanded.image && ReportVolumeProblems(shown, expanded.image->volume())) {
        damaged = true;
    }
    return expanded;
}

void ReportNoVolume(const std::string& record_shown, const std::string& words, const char* end) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (%s) %s%s\n", prgName, record_shown.c_str(), ForkName(kKindDiskImage),
                 words.c_str(), end);
}

std::string NoVolumeWords(const ExpandedImage& expanded) {
    if (!expanded.not_read.empty()) return expanded.not_read;
    // The image expanded, but its blocks were recognized as neither file system.
    if (expanded.image && expanded.image->volume().fs == FileSystem::kUnknown) {
        return "holds no ProDOS or DOS 3.3 volume";
    }
    return "";
}

std::string VolumeLabel(const Volume& volume) {
    return volume.fs == FileSystem::kProdos ? "ProDOS volume " + ShownName(volume.name) : ShownName(volume.name);
}

std::string EntryShownName(const std::string& record_shown, const VolumeEntry& entry) {
    return record_shown + "/" + ShownName(entry.path);
}

namespace {

// "Tarlo: 'DISK' (ProDOS volume SAMPLE)": the start of every line about a volume.
std::string VolumeHead(const std::string& record_shown, const Volume& volume) {
    return std::string(prgName) + ": '" + record_shown + "' (" + VolumeLabel(volume) + ")";
}

}  // namespace

bool ReportVolumeProblems(const std::string& record_shown, const Volume& volume) {
    if (volume.problems.empty()) return false;
    // Flushing standard output keeps the lines in order with progress already printed.
    std::fflush(stdout);
    const std::string head = VolumeHead(record_shown, volume);
    for (const VolumeProblem& problem : volume.problems) {
        // A problem with no path belongs to the volume as a whole and is printed without an
        // entry's name.
        if (problem.path.empty()) {
            std::fprintf(stderr, "%s is damaged: %s\n", head.c_str(), problem.words.c_str());
        } else {
            std::fprintf(stderr, "%s: '%s' is damaged: %s\n", head.c_str(), ShownName(problem.path).c_str(),
                         problem.words.c_str());
        }
    }
    return true;
}

void ReportDamagedFork(const std::string& record_shown, const Volume& volume, const VolumeEntry& entry, Fork fork,
                       const ForkResult& result, const char* end) {
    if (!result.damaged()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (%s) is damaged: %s%s\n", VolumeHead(record_shown, volume).c_str(),
                 ShownName(entry.path).c_str(), fork == Fork::kData ? "data fork" : "resource fork",
                 result.damage.c_str(), end);
}

ForkResult TestFork(const Volume& volume, std::size_t index, Fork fork) {
    // The sink accepts every byte it is given and has no position, so only the reading can fail.
    class Nowhere final : public ByteSink {
    public:
        ssize_t Write(const void*, std::size_t count) override { return static_cast<ssize_t>(count); }
        off_t Tell() override { return -1; }
        bool Seek(off_t) override { return false; }
    } nowhere;
    return ReadFork(volume, index, fork, nowhere);
}

std::size_t TestVolumeFiles(const std::string& record_shown, const Volume& volume, bool& damaged) {
    std::size_t files = 0;
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        const VolumeEntry& entry = volume.entries[i];
        // Directories are neither read nor counted; a file counts even when it proves damaged.
        if (entry.is_directory) continue;
        ++files;
        for (Fork fork : {Fork::kData, Fork::kResource}) {
            // The resource fork is read only when the entry gives it a nonzero length.
            if (fork == Fork::kResource && !entry.resource_eof) continue;
            const ForkResult result = TestFork(volume, i, fork);
            if (!result.damaged()) continue;
            damaged = true;
            // The empty end leaves the line with no note after the damage.
            ReportDamagedFork(record_shown, volume, entry, fork, result, "");
        }
    }
    return files;
}

}  // namespace tarlo
