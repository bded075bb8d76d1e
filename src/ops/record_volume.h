// The volume inside a disk-image record, for the operations under the key
// "files": the record's blocks expanded once (into memory, which reads
// little slower than a copy, up to 4 MiB; no ProDOS volume is larger than
// 32 MiB) and read as a ProDOS or DOS 3.3 volume; and the words every
// operation says about a volume, its files and their damage.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/file_handle.h"
#include "base/types.h"
#include "codec/unpack_result.h"
#include "nufx/reader.h"
#include "ops/thread_check.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {

// The largest image read as a volume: the 65,535 blocks of the largest
// ProDOS volume.
inline constexpr std::uint64_t kLargestVolumeImage = 65535ULL * kBlockSize;

// The first disk-image thread of a record; null when it has none.
const ThreadNode* DiskImageThread(const RecordNode& record);

// Images up to this length are held in memory; longer ones (hard disks)
// wait in a file of no name, so that memory stays bounded whatever the
// image.
inline constexpr std::uint64_t kImageInMemory = 4u << 20;

// A disk image's blocks in ProDOS order and the volume read from them. It
// stays where it is made: the volume reads the blocks it holds.
class ImageVolume {
public:
    // The blocks held in memory.
    explicit ImageVolume(std::vector<onebyt> blocks);
    // The blocks, length bytes of them, in a file of no name.
    ImageVolume(FileHandle file, std::uint64_t length);
    ImageVolume(const ImageVolume&) = delete;
    ImageVolume& operator=(const ImageVolume&) = delete;

    std::uint64_t length() const { return length_; }
    // Reads count bytes of the blocks from offset; false when they cannot
    // be had.
    bool Read(std::uint64_t offset, onebyt* into, std::size_t count) const;
    const Volume& volume() const { return volume_; }

private:
    std::vector<onebyt> blocks_;
    FileHandle file_;
    std::uint64_t length_;
    std::unique_ptr<ByteSource> source_;
    Volume volume_;
};

// What expanding a disk-image record for its volume came to.
struct ExpandedImage {
    // Null when no volume is read: the image is not one (not_read says why)
    // or nothing could be expanded (result says why).
    std::unique_ptr<ImageVolume> image;
    // The expansion's, its damage for the caller to report as it reports a
    // disk image's; the image is its full length, zeros after what could be
    // read.
    UnpackResult result;
    std::string not_read;  // "has blocks of 256 bytes, not 512"; empty when the image was expanded
};

// Expands the record's disk image from the archive into memory, quietly,
// and reads its volume.
ExpandedImage ExpandDiskImage(int archive, const RecordNode& record, const ThreadNode& thread);

// ExpandDiskImage, and what is said before the volume's files: the damage
// of the image (as image_outcome says; none leaves it to the caller), why
// it holds no volume that is read ("Tarlo: 'DISK' (disk image) holds no
// ProDOS or DOS 3.3 volume", then note_end), and the problems met reading
// the volume. Sets damaged when there was damage of either kind.
ExpandedImage OpenRecordVolume(int archive, const RecordNode& record, const ThreadNode& thread,
                               std::optional<DamageOutcome> image_outcome, const char* note_end, bool& damaged);

// "Tarlo: 'DISK' (disk image) holds no ProDOS or DOS 3.3 volume", words
// being NoVolumeWords, then end.
void ReportNoVolume(const std::string& record_shown, const std::string& words, const char* end);

// Why an image holds no volume that is read, as it follows the record's
// name: "holds no ProDOS or DOS 3.3 volume"; empty when it holds one.
std::string NoVolumeWords(const ExpandedImage& expanded);

// How a volume is named in messages: "ProDOS volume SAMPLE", "DOS 3.3
// volume 254".
std::string VolumeLabel(const Volume& volume);

// The name an entry is shown by: the record's shown name, '/', and the
// entry's path, as a terminal may show it.
std::string EntryShownName(const std::string& record_shown, const VolumeEntry& entry);

// Prints on standard error a line for each problem met reading the volume:
// "Tarlo: 'DISK' (ProDOS volume SAMPLE): 'GAMES' is damaged: the directory
// says 5 files but holds 4". Returns whether there was one.
bool ReportVolumeProblems(const std::string& record_shown, const Volume& volume);

// Prints on standard error the line for a fork that did not read whole:
// "Tarlo: 'DISK' (ProDOS volume SAMPLE): 'GAMES/CHESS' (data fork) is
// damaged: block 900 is outside the volume of 280 blocks" and the end
// ("; the file written holds what could be read"). Nothing for a whole one.
void ReportDamagedFork(const std::string& record_shown, const Volume& volume, const VolumeEntry& entry, Fork fork,
                       const ForkResult& result, const char* end);

// Reads a fork of an entry into nowhere, for what reading it finds.
ForkResult TestFork(const Volume& volume, std::size_t index, Fork fork);

// Reads every fork of every file of the volume into nowhere, reporting
// each that does not read whole (and setting damaged). Returns the number
// of files read.
std::size_t TestVolumeFiles(const std::string& record_shown, const Volume& volume, bool& damaged);

}  // namespace tarlo
