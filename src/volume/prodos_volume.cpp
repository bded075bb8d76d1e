// Reading a ProDOS volume: its directories into entries, and its forks'
// blocks through their index blocks.
#include "volume/prodos_volume.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "host/sector_order.h"
#include "nufx/binary2_file.h"

namespace tarlo {
namespace {

// The volume directory's key block, where ReadProdosVolume starts its walk and
// ShowsProdosDirectory looks.
constexpr fourbyt kVolumeKeyBlock = 2;
constexpr std::size_t kEntriesStart = 4;  // after the previous and next block pointers
constexpr std::size_t kStandardEntryLength = 39;
constexpr std::size_t kStandardEntriesPerBlock = 13;
// One bitmap block's bits: 512 × 8 = 4,096 volume blocks each.
constexpr fourbyt kBitsPerBitmapBlock = kBlockSize * 8;

// Offsets within an entry.
constexpr std::size_t kStorageAndNameLength = 0;
constexpr std::size_t kName = 1;
constexpr std::size_t kFileType = 16;
constexpr std::size_t kKeyPointer = 17;
constexpr std::size_t kBlocksUsed = 19;
// Three bytes, little-endian, read by GetLE24.
constexpr std::size_t kEof = 21;
constexpr std::size_t kCreated = 24;
constexpr std::size_t kCaseFlags = 28;  // version and min_version, as one word
constexpr std::size_t kAccess = 30;
constexpr std::size_t kAuxType = 31;
constexpr std::size_t kModified = 33;
// Offsets within a directory header.
constexpr std::size_t kEntryLength = 31;
// Header offsets count from the header entry, which sits at kEntriesStart in the directory's key
// block, so kEntryLength is byte 35 of the block.
constexpr std::size_t kEntriesPerBlock = 32;
constexpr std::size_t kFileCount = 33;
constexpr std::size_t kBitmapPointer = 35;
constexpr std::size_t kTotalBlocks = 37;

// Storage types, the high nibble of an entry's first byte.
constexpr onebyt kSeedling = 1;
constexpr onebyt kSapling = 2;
constexpr onebyt kTree = 3;
// An extended file's key block holds two mini-entries, one for each fork, read by ReadExtended.
constexpr onebyt kExtended = 5;
constexpr onebyt kSubdirectory = 0xD;
constexpr onebyt kSubdirectoryHeader = 0xE;
constexpr onebyt kVolumeHeader = 0xF;

// Given to every subdirectory entry, whatever file type it stores.
constexpr onebyt kDirectoryFileType = 0x0F;
constexpr onebyt kWriteAccess = 0x02;
// An extended file's key block: the data fork's mini-entry, then the
// resource fork's.
constexpr std::size_t kDataMiniEntry = 0;
constexpr std::size_t kResourceMiniEntry = 256;

// A sapling reaches 256 blocks; a tree's 128 index blocks reach 128 × 256 = 32,768 blocks, or
// 16,777,216 bytes.
constexpr std::size_t kIndexEntries = 256;  // block numbers in an index block
constexpr std::size_t kMasterEntries = 128; // index blocks in a tree's master index

// Example: bytes 00 10 02 give 0x021000, that is 135,168.
fourbyt GetLE24(const onebyt* p) { return static_cast<fourbyt>(p[0] | p[1] << 8 | p[2] << 16); }

// Block number i of an index block: the low bytes in its first half, the
// high bytes in its second.
fourbyt IndexEntry(const onebyt* index, std::size_t i) {
    // Example: index[5] = 0x34 and index[261] = 0x01 give block 0x134, that is 308.
    return static_cast<fourbyt>(index[i] | index[kIndexEntries + i] << 8);
}

// A date and time word pair; a date of 0 is none.
Time Stamp(const onebyt* p) {
    // The time word is not read when the date is 0.
    const twobyt date = GetLE16(p);
    return date == 0 ? Time{} : ProdosDate(date, GetLE16(p + 2));
}

// Entries must be at least 39 bytes, at least one to a block, and all fit after the 4 pointer
// bytes. The standard 4 + 39 × 13 = 511 passes, while 40 bytes × 13 (524) does not.
bool PlausibleShape(std::size_t entry_length, std::size_t per_block) {
    return entry_length >= kStandardEntryLength && per_block >= 1 && kEntriesStart + entry_length * per_block <= kBlockSize;
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

// Words for a block number that the volume has no block for.
std::string OutsideWords(const Volume& volume, const char* what, fourbyt block) {
    // A block at or past the volume's stated size is outside it. A block below that but at or past
    // readable_blocks lies inside a volume the image is too short to hold.
    if (block >= volume.blocks) {
        return std::string(what) + " " + Number(block) + " is outside the volume of " + Number(volume.blocks) + " blocks";
    }
    return std::string(what) + " " + Number(block) + " lies past the end of the image, " +
           Number(volume.readable_blocks) + " blocks long";
}

// A name from its stored bytes, high bits cleared; the flags of a word
// whose bit 15 is set make letter i lower case when bit 14 − i is set.
std::string ShownName(const onebyt* stored, std::size_t length, twobyt case_flags) {
    // Every byte has its high bit cleared, only A to Z are lowered, and at most 15 letters have a
    // flag. Example: flags 0xC000 set bits 15 and 14, so "HELLO" shows as "hELLO".
    std::string name(reinterpret_cast<const char*>(stored), length);
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = static_cast<char>(name[i] & 0x7F);
        if ((case_flags & 0x8000) != 0 && i < 15 && (case_flags & (1u << (14 - i))) != 0 && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        name[i] = c;
    }
    return name;
}

// Walks directories depth first into volume_.entries, pushing each entry before its subdirectory
// is walked. Every directory block read is marked with its directory's owner id, so a looping
// chain or a block shared by two directories is noted and not read again. full_ is shared by all
// nested walks, so reaching kMaxVolumeEntries stops them all.
class DirectoryWalk {
public:
    // owner_ has one slot for each readable block; Walk and EnterSubdirectory check that a block
    // is below readable_blocks before indexing it.
    explicit DirectoryWalk(Volume& volume)
        : volume_(volume), owner_(volume.readable_blocks, kNoOwner) {}

    // Reads the directory whose key block is key into entries; directory
    // is its own entry (kNoEntry for the volume directory), depth that of
    // its entries.
    void Walk(fourbyt key, std::size_t directory, unsigned depth);

private:
    // Who owns a directory block: nobody, the volume directory, or the
    // entry of a subdirectory.
    static constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;
    // Entry indices stay below kMaxVolumeEntries, so they never equal these two values.
    static constexpr std::uint32_t kVolumeDirectory = 0xFFFFFFFE;

    static std::uint32_t OwnerId(std::size_t directory) {
        return directory == kNoEntry ? kVolumeDirectory : static_cast<std::uint32_t>(directory);
    }
    std::string Describe(std::uint32_t owner) const {
        return owner == kVolumeDirectory ? "the volume directory" : volume_.entries[owner].path;
    }
    // Whether owner is the directory or one that holds it.
    bool IsAncestor(std::uint32_t owner, std::size_t directory) const {
        // The volume directory holds every directory; otherwise the parent links are climbed from
        // directory up to the top.
        if (owner == kVolumeDirectory) return true;
        for (std::size_t at = directory; at != kNoEntry; at = volume_.entries[at].parent) {
            if (at == owner) return true;
        }
        return false;
    }
    void AddEntry(const onebyt* stored, std::size_t directory, unsigned depth);
    void ReadExtended(std::size_t index);
    void EnterSubdirectory(std::size_t index);

    Volume& volume_;
    std::vector<std::uint32_t> owner_;  // by block, for the blocks of directories
    bool full_ = false;                 // kMaxVolumeEntries listed: the walk stops
};

void DirectoryWalk::Walk(fourbyt key, std::size_t directory, unsigned depth) {
    // self marks this directory's blocks in owner_, and read counts blocks so that only the first
    // is taken as the key block with the header.
    const std::uint32_t self = OwnerId(directory);
    std::array<onebyt, kBlockSize> block;
    std::size_t entry_length = kStandardEntryLength;
    std::size_t per_block = kStandardEntriesPerBlock;
    std::size_t stated_count = 0;
    std::size_t held = 0;
    bool whole = true;
    // The chain ends at a next pointer of 0. After any fault it is abandoned and whole is cleared,
    // which skips the count check.
    for (fourbyt at = key, read = 0; at != 0 && !full_; ++read) {
        if (at >= volume_.readable_blocks) {
            volume_.Note(directory, OutsideWords(volume_, read == 0 ? "its key block" : "its directory block", at));
            whole = false;
            break;
        }
        // A block already owned by this directory means the chain came back; a block owned by
        // another means the two directories share it.
        if (owner_[at] != kNoOwner) {
            volume_.Note(directory, owner_[at] == self
                                        ? "the directory chain loops at block " + Number(at)
                                        : "directory block " + Number(at) + " also belongs to " + Describe(owner_[at]));
            whole = false;
            break;
        }
        // Claimed before it is read, so an unreadable block still counts as met.
        owner_[at] = self;
        if (!volume_.device.ReadBlock(at, block.data())) {
            volume_.Note(directory, "block " + Number(at) + " cannot be read");
            whole = false;
            break;
        }
        std::size_t first = 0;
        if (read == 0) {
            const onebyt* header = block.data() + kEntriesStart;
            const onebyt expected = directory == kNoEntry ? kVolumeHeader : kSubdirectoryHeader;
            if (header[kStorageAndNameLength] >> 4 != expected) {
                volume_.Note(directory, "its key block " + Number(at) + " holds no directory header");
                // A key block without the expected header ($F for the volume, $E for a
                // subdirectory) ends the walk with no entries and no count check.
                return;
            }
            // A header shape that fails PlausibleShape is noted, and the block is then read with
            // the standard 39-byte, 13-to-a-block layout.
            if (PlausibleShape(header[kEntryLength], header[kEntriesPerBlock])) {
                entry_length = header[kEntryLength];
                per_block = header[kEntriesPerBlock];
            } else {
                volume_.Note(directory, "its header gives entries of " + Number(header[kEntryLength]) + " bytes, " +
                                            Number(header[kEntriesPerBlock]) + " to a block: read as 39 bytes, 13 to a block");
            }
            stated_count = GetLE16(header + kFileCount);
            // The header fills entry slot 0 of the key block, so entries start at slot 1 there and
            // at slot 0 in later blocks.
            first = 1;
        }
        for (std::size_t i = first; i < per_block && !full_; ++i) {
            const onebyt* stored = block.data() + kEntriesStart + i * entry_length;
            if (stored[kStorageAndNameLength] >> 4 == 0) continue;  // deleted or never used
            ++held;
            AddEntry(stored, directory, depth);
        }
        // Bytes 2 and 3 hold the next block; bytes 0 and 1, the previous one, are not read.
        at = GetLE16(block.data() + 2);
    }
    // Example: a header saying 3 files over blocks holding 2 live entries is noted. The held count
    // includes entries that AddEntry then refuses for their storage type.
    if (whole && !full_ && held != stated_count) {
        volume_.Note(directory, "the directory says " + Number(stated_count) + (stated_count == 1 ? " file" : " files") +
                                    " but holds " + Number(held));
    }
}

// Adds one stored entry. Once the list holds kMaxVolumeEntries it adds nothing more and sets
// full_, which ends every walk under way.
void DirectoryWalk::AddEntry(const onebyt* stored, std::size_t directory, unsigned depth) {
    if (volume_.entries.size() >= kMaxVolumeEntries) {
        volume_.Note(kNoEntry, "the volume lists more than " + Number(kMaxVolumeEntries) + " entries: the rest are not read");
        full_ = true;
        return;
    }
    const onebyt storage = stored[kStorageAndNameLength] >> 4;
    // The low nibble gives up to 15 name bytes.
    const std::size_t name_length = stored[kStorageAndNameLength] & 0x0F;
    VolumeEntry entry;
    entry.raw_name.assign(reinterpret_cast<const char*>(stored + kName), name_length);
    entry.name = ShownName(stored + kName, name_length, GetLE16(stored + kCaseFlags));
    // The parent's entry is already in the list, since it was pushed before its own walk began.
    entry.path = directory == kNoEntry ? entry.name : volume_.entries[directory].path + "/" + entry.name;
    entry.parent = directory;
    entry.depth = depth;
    entry.file_type = stored[kFileType];
    entry.key_block = GetLE16(stored + kKeyPointer);
    entry.blocks_used = GetLE16(stored + kBlocksUsed);
    entry.eof = GetLE24(stored + kEof);
    entry.created = Stamp(stored + kCreated);
    entry.access = stored[kAccess];
    entry.locked = (entry.access & kWriteAccess) == 0;
    entry.aux_type = GetLE16(stored + kAuxType);
    entry.modified = Stamp(stored + kModified);
    entry.storage_type = storage;
    switch (storage) {
        case kSeedling:
        case kSapling:
        case kTree:
            // Storage types 1, 2 and 3 map onto kSeedling, kSapling and kTree by offset, which
            // relies on that enum order.
            entry.storage = static_cast<Storage>(static_cast<int>(Storage::kSeedling) + storage - kSeedling);
            entry.data = {storage, entry.key_block, entry.eof, entry.blocks_used};
            volume_.entries.push_back(std::move(entry));
            return;
        case kExtended:
            entry.storage = Storage::kExtended;
            volume_.entries.push_back(std::move(entry));
            // Pushed before its forks are read, so ReadExtended can find it at the last index and
            // Note can name it.
            ReadExtended(volume_.entries.size() - 1);
            return;
        case kSubdirectory:
            entry.storage = Storage::kDirectory;
            entry.is_directory = true;
            entry.file_type = kDirectoryFileType;
            volume_.entries.push_back(std::move(entry));
            // Recursion: EnterSubdirectory calls Walk, and kMaxDirectoryDepth bounds how deep this
            // goes.
            EnterSubdirectory(volume_.entries.size() - 1);
            return;
        default:
            // An entry of another storage type is not listed, so Note cannot name it. The problem
            // carries its path alone, and the directory holding it is marked damaged.
            volume_.problems.push_back(
                {entry.path, kNoEntry, "its storage type " + Number(storage) + " is not one that is read"});
            if (directory != kNoEntry) volume_.entries[directory].damaged = true;
            return;
    }
}

void DirectoryWalk::ReadExtended(std::size_t index) {
    VolumeEntry& entry = volume_.entries[index];
    // Both lengths are zeroed first, so a key block that cannot be had leaves the file with two
    // empty forks.
    entry.eof = 0;
    entry.resource_eof = 0;
    if (entry.key_block >= volume_.readable_blocks) {
        volume_.Note(index, OutsideWords(volume_, "its key block", entry.key_block));
        return;
    }
    std::array<onebyt, kBlockSize> key;
    if (!volume_.device.ReadBlock(entry.key_block, key.data())) {
        volume_.Note(index, "block " + Number(entry.key_block) + " cannot be read");
        return;
    }
    // Each row ties a mini-entry's offset in the key block to the fork it fills and to the word
    // used in notes.
    const struct {
        std::size_t at;
        ProdosFork& fork;
        const char* name;
    } forks[] = {{kDataMiniEntry, entry.data, "data"}, {kResourceMiniEntry, entry.resource, "resource"}};
    for (const auto& fork : forks) {
        const onebyt* mini = key.data() + fork.at;
        const onebyt storage = mini[0];
        // Only storage types 1 to 3 are read; a refused fork keeps storage type 0 and length 0.
        if (storage < kSeedling || storage > kTree) {
            volume_.Note(index, std::string("its ") + fork.name + " fork has storage type " + Number(storage) +
                                    ", which is not one that is read");
            continue;
        }
        // Mini-entry layout: storage type at byte 0, key block at 1–2, blocks used at 3–4, eof at
        // 5–7, given here in ProdosFork's field order.
        fork.fork = {storage, GetLE16(mini + 1), GetLE24(mini + 5), GetLE16(mini + 3)};
    }
    // Copied after both forks, so each length is that of a fork that was read, or 0.
    entry.eof = entry.data.eof;
    entry.resource_eof = entry.resource.eof;
}

void DirectoryWalk::EnterSubdirectory(std::size_t index) {
    const VolumeEntry& entry = volume_.entries[index];
    const fourbyt key = entry.key_block;
    // Example: a subdirectory entry at depth 64 would list entries at depth 65, past
    // kMaxDirectoryDepth, so only the entry itself is kept.
    if (entry.depth + 1 > kMaxDirectoryDepth) {
        volume_.Note(index, "the directory lies deeper than " + Number(kMaxDirectoryDepth) +
                                " levels: its files are not read");
        return;
    }
    if (key >= volume_.readable_blocks) {
        volume_.Note(index, OutsideWords(volume_, "its key block", key));
        return;
    }
    // A key block already met means this directory claims another's blocks. IsAncestor, climbing
    // from the entry's parent, tells a directory that contains itself from two that share a block.
    if (owner_[key] != kNoOwner) {
        const std::uint32_t owner = owner_[key];
        volume_.Note(index, IsAncestor(owner, entry.parent)
                                ? "the directory holds itself: its key block " + Number(key) + " is a block of " +
                                      Describe(owner)
                                : "its key block " + Number(key) + " is already a block of " + Describe(owner));
        return;
    }
    Walk(key, index, entry.depth + 1);
}

// The bits of the volume bitmap set for free blocks, over the volume's
// blocks.
fourbyt CountFreeBlocks(Volume& volume, fourbyt bitmap) {
    // Each bitmap block covers 4,096 volume blocks, and the bitmap blocks follow each other from
    // bitmap; a set bit marks a free block.
    fourbyt free = 0;
    std::array<onebyt, kBlockSize> block;
    // A volume of 0 blocks reads no bitmap and counts 0 free.
    for (fourbyt first = 0, at = bitmap; first < volume.blocks; first += kBitsPerBitmapBlock, ++at) {
        if (at >= volume.readable_blocks) {
            volume.Note(kNoEntry, OutsideWords(volume, "its bitmap block", at));
            break;
        }
        if (!volume.device.ReadBlock(at, block.data())) {
            volume.Note(kNoEntry, "block " + Number(at) + " cannot be read");
            break;
        }
        // Only the volume's own blocks are counted. Example: 65,535 blocks need 16 bitmap blocks,
        // and the last covers 65,535 − 61,440 = 4,095 bits: 511 whole bytes, then 7 bits of byte
        // 511 under mask 0xFE.
        const fourbyt bits = std::min(kBitsPerBitmapBlock, volume.blocks - first);
        for (fourbyt byte = 0; byte < bits / 8; ++byte) free += static_cast<fourbyt>(std::popcount(block[byte]));
        if (bits % 8 != 0) {
            // Block n is bit 7 − n mod 8: the first blocks are the high bits.
            const auto mask = static_cast<onebyt>(0xFF << (8 - bits % 8));
            free += static_cast<fourbyt>(std::popcount(static_cast<onebyt>(block[bits / 8] & mask)));
        }
    }
    return free;
}

// Maps unit n of a fork, its nth block, to a volume block. It keeps the last master index and
// index block read, so consecutive units reuse them.
class ProdosMap final : public UnitMap {
public:
    ProdosMap(const Volume& volume, const ProdosFork& fork) : volume_(volume), fork_(fork) {}

    UnitPlace Locate(fourbyt n, ForkResult& result) override {
        // A key block of 0 makes every unit read as zeros, and it is noted only for the first unit
        // asked.
        if (fork_.key_block == 0) {
            if (!key_faulted_) result.Note("its key block is 0");
            key_faulted_ = true;
            return {UnitPlace::Kind::kZeros, 0};
        }
        switch (fork_.storage_type) {
            case kSeedling:
                // A seedling's one block is its key block; any later unit gets the empty place
                // that a sparse block gets.
                return n == 0 ? Block(fork_.key_block, result) : UnitPlace{};
            case kSapling:
                // A sapling's index block lists up to 256 units; past that, or when the index
                // cannot be loaded, the unit gets the empty place.
                if (n >= kIndexEntries || !Load(fork_.key_block, index_, loaded_index_, "its index block", result)) return {};
                return Block(IndexEntry(index_.data(), n), result);
            case kTree: {
                // Example: unit 1,000 is slot 3 of the master index and entry 232 of that index
                // block.
                const std::size_t slot = n / kIndexEntries;
                if (slot >= kMasterEntries || !Load(fork_.key_block, master_, loaded_master_, "its master index block", result)) {
                    return {};
                }
                const fourbyt index_block = IndexEntry(master_.data(), slot);
                // A master slot of 0 makes all 256 of its units sparse without a read.
                if (index_block == 0 || !Load(index_block, index_, loaded_index_, "its index block", result)) return {};
                return Block(IndexEntry(index_.data(), n % kIndexEntries), result);
            }
            default:
                return {};
        }
    }

    bool Read(fourbyt first, std::size_t count, onebyt* into) override {
        return volume_.device.ReadBlocks(first, count, into);
    }
    bool ReadsRuns() const override { return true; }

private:
    // A data block; 0 is sparse.
    UnitPlace Block(fourbyt block, ForkResult& result) const {
        if (block == 0) return {};
        // A data block past readable_blocks is a fault, noted at each request, unlike an index
        // block.
        if (block >= volume_.readable_blocks) {
            result.Note(OutsideWords(volume_, "block", block));
            return {UnitPlace::Kind::kFault, block};
        }
        return {UnitPlace::Kind::kData, block};
    }

    // Makes into hold index block; false when it cannot be had, noted once
    // for each block, the units it indexes then reading as zeros.
    bool Load(fourbyt block, std::array<onebyt, kBlockSize>& into, fourbyt& loaded, const char* what,
              ForkResult& result) {
        // failed_ keeps only the last block that failed, so repeated requests for it add no
        // further note.
        if (loaded == block) return true;
        if (failed_ == block) return false;
        if (block >= volume_.readable_blocks) {
            result.Note(OutsideWords(volume_, what, block));
        } else if (!volume_.device.ReadBlock(block, into.data())) {
            result.Note("block " + Number(block) + " cannot be read");
        } else {
            loaded = block;
            return true;
        }
        failed_ = block;
        loaded = 0;  // a failed read may have left part of its bytes
        return false;
    }

    const Volume& volume_;
    // The fork is held as a copy, so the map does not depend on the entry it came from.
    const ProdosFork fork_;
    std::array<onebyt, kBlockSize> master_{};
    std::array<onebyt, kBlockSize> index_{};
    fourbyt loaded_master_ = 0;  // 0: none, since block 0 is never an index
    fourbyt loaded_index_ = 0;
    // 0 means no failure, since block 0 never reaches Load: key block 0 and master slots of 0 are
    // turned away first.
    fourbyt failed_ = 0;
    bool key_faulted_ = false;
};

}  // namespace

bool ShowsProdosDirectory(const BlockDevice& image) {
    std::array<onebyt, kBlockSize> key;
    // Fewer than 3 blocks, or an unreadable block 2, shows no directory.
    if (image.blocks() <= kVolumeKeyBlock || !image.ReadBlock(kVolumeKeyBlock, key.data())) return false;
    if (!IsProdosVolumeKeyBlock(key.data(), image.blocks())) return false;
    const onebyt* header = key.data() + kEntriesStart;
    // Beyond IsProdosVolumeKeyBlock, the volume needs a name of at least one byte and a plausible
    // entry shape.
    return (header[kStorageAndNameLength] & 0x0F) != 0 && PlausibleShape(header[kEntryLength], header[kEntriesPerBlock]);
}

void ReadProdosVolume(Volume& volume) {
    std::array<onebyt, kBlockSize> key;
    // An unreadable key block leaves fs unset, because fs is set only after the read.
    if (!volume.device.ReadBlock(kVolumeKeyBlock, key.data())) return;
    const onebyt* header = key.data() + kEntriesStart;
    volume.fs = FileSystem::kProdos;
    // No case flags are applied, and the name is then upper-cased.
    volume.name = ShownName(header + kName, header[kStorageAndNameLength] & 0x0F, 0);
    for (char& c : volume.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    volume.blocks = GetLE16(header + kTotalBlocks);
    // readable_blocks bounds every later read. A volume stating 1,600 blocks in a 280-block image
    // reads only blocks below 280.
    volume.readable_blocks = std::min(volume.blocks, volume.device.blocks());
    if (volume.blocks > volume.device.blocks()) {
        volume.Note(kNoEntry, "the volume says " + Number(volume.blocks) + " blocks but the image holds " +
                                  Number(volume.device.blocks()));
    }
    // The free count comes before the directory walk, from the bitmap pointer in the header.
    volume.free_blocks = CountFreeBlocks(volume, GetLE16(header + kBitmapPointer));
    DirectoryWalk(volume).Walk(kVolumeKeyBlock, kNoEntry, 0);
}

// Each map gets its own index caches and keeps a reference to volume, which must outlive it.
std::unique_ptr<UnitMap> ProdosForkMap(const Volume& volume, const ProdosFork& fork) {
    return std::make_unique<ProdosMap>(volume, fork);
}

}  // namespace tarlo
