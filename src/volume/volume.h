// The files inside a disk image: a ProDOS or DOS 3.3 volume read from the
// blocks of a byte source into a flat list of entries, in directory order,
// depth first, and every fault met on the way, in words. Opening never
// fails: a volume of no file system Tarlo reads is FileSystem::kUnknown, and
// damage leaves the rest of the volume readable. The forks of the entries
// are read with ForkReader (volume/fork_reader.h).
//
//   FdSource source(fd);
//   const Volume volume = OpenVolume(source, SectorOrder::kProdos);
//   for (std::size_t i = 0; i < volume.entries.size(); ++i) {
//       if (volume.entries[i].is_directory) continue;
//       const ForkResult result = ReadFork(volume, i, Fork::kData, sink);
//       if (result.damaged()) ...result.damage...
//   }
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/time_record.h"
#include "base/types.h"
#include "volume/block_device.h"

namespace tarlo {

enum class FileSystem : onebyt { kUnknown, kProdos, kDos33 };

// How an entry's data is held: the ProDOS storage types of files, a DOS
// 3.3 file, or a directory.
enum class Storage : onebyt { kSeedling, kSapling, kTree, kExtended, kDos33, kDirectory };

enum class Fork : onebyt { kData, kResource };

// "prodos", "dos33"; null for kUnknown.
const char* FileSystemName(FileSystem fs);
// "seedling", "sapling", "tree", "extended", "dos33", "directory".
const char* StorageName(Storage storage);

// The longest fork read: the ProDOS limit of 2^24 − 1 bytes. A DOS 3.3
// file that comes to more is refused.
inline constexpr fourbyt kMaxForkBytes = 0xFFFFFF;
// The deepest directory read below the volume directory (its entries are
// at depth 0).
inline constexpr unsigned kMaxDirectoryDepth = 64;
// The most entries a volume lists; a 32 MB ProDOS volume has room for
// fewer, each file and directory taking a block at least.
inline constexpr std::size_t kMaxVolumeEntries = 65536;

inline constexpr std::size_t kNoEntry = std::numeric_limits<std::size_t>::max();

// Where a ProDOS fork's blocks are: the storage type (1 seedling, 2
// sapling, 3 tree; 0 for a fork that is not read), its key block and its
// length.
struct ProdosFork {
    onebyt storage_type = 0;
    fourbyt key_block = 0;
    fourbyt eof = 0;
    twobyt blocks_used = 0;
};

// Where a DOS 3.3 file's sectors are. Sector addresses are track × 16 +
// sector.
struct Dos33File {
    onebyt type_byte = 0;          // the catalog's type byte, lock bit cleared
    char letter = '?';             // T, I, A, B, S or R (new A and new B show as A and B); ? for another byte
    onebyt first_track = 0;        // the first track/sector list, as the catalog names it
    onebyt first_sector = 0;
    std::vector<twobyt> lists;     // the track/sector lists read, in chain order
    fourbyt sectors = 0;           // the data sectors the lists reach, sparse ones included, up to the last
    bool random_access = false;    // a T file with a sparse sector before its last one
    std::size_t header = 0;        // the length bytes before the data: 4 for B, 2 for A and I
};

struct VolumeEntry {
    std::string path;      // the components from the volume's top, joined by '/'
    std::string name;      // the last component: ProDOS with its lower-case flags applied,
                           // DOS 3.3 its 30 characters, high bits cleared, trailing spaces
                           // removed; either may be empty or hold any byte but NUL
    std::string raw_name;  // the name's bytes as stored (DOS 3.3: all 30)
    std::size_t parent = kNoEntry;  // the directory entry that holds it; kNoEntry at the top
    unsigned depth = 0;             // 0 for the entries of the volume directory
    Storage storage = Storage::kSeedling;
    bool is_directory = false;
    bool locked = false;            // without the write bit of access
    bool damaged = false;           // a problem of the volume names it
    onebyt access = 0;              // ProDOS bits: 7 destroy, 6 rename, 5 backup, 1 write, 0 read
    onebyt file_type = 0;           // a directory's is 0x0F
    twobyt aux_type = 0;
    fourbyt eof = 0;                // the data fork's length: what reading it gives
    std::optional<fourbyt> resource_eof;  // an extended file's resource fork
    Time created{}, modified{};     // every byte zero when none is stored
    twobyt blocks_used = 0;         // ProDOS: the entry's blocks; DOS 3.3: the catalog's sectors
    // How the forks are read.
    onebyt storage_type = 0;        // ProDOS: the entry's storage type; DOS 3.3: 0
    fourbyt key_block = 0;          // ProDOS: the entry's key block
    ProdosFork data, resource;      // ProDOS
    Dos33File dos;                  // DOS 3.3
};

// A fault met while reading the volume. path is the entry's (empty for the
// volume itself), entry its index (kNoEntry for the volume).
struct VolumeProblem {
    std::string path;
    std::size_t entry = kNoEntry;
    std::string words;  // "the directory chain loops at block 5"
};

struct Volume {
    explicit Volume(const BlockDevice& image) : device(image) {}

    BlockDevice device;
    FileSystem fs = FileSystem::kUnknown;
    // ProDOS: the volume name, upper case; DOS 3.3: "DOS 3.3 volume 254",
    // from the VTOC's volume number. Empty for kUnknown.
    std::string name;
    // ProDOS: the volume's total blocks and the blocks its bitmap marks
    // free. DOS 3.3: its sectors and the VTOC's free sectors, halved
    // (rounded down). kUnknown: the image's blocks, and 0.
    fourbyt blocks = 0;
    fourbyt free_blocks = 0;
    fourbyt free_sectors = 0;       // DOS 3.3
    onebyt dos_volume_number = 0;   // DOS 3.3
    // Block numbers below this are read: the volume's blocks, or the
    // image's when it holds fewer.
    fourbyt readable_blocks = 0;
    std::vector<VolumeEntry> entries;
    std::vector<VolumeProblem> problems;

    // Notes a problem of an entry (kNoEntry: of the volume).
    void Note(std::size_t entry, std::string words);
};

// Reads the volume in the image: ProDOS when block 2 holds a volume
// directory, DOS 3.3 when track 17, sector 0 holds a VTOC, else kUnknown.
// The device's source must outlive the volume.
Volume OpenVolume(const BlockDevice& image);
Volume OpenVolume(ByteSource& source, SectorOrder order);

}  // namespace tarlo
