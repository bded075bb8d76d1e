// ProDOS volumes laid out block by block: boot blocks 0 and 1, the volume
// directory from block 2 (4 blocks or more), the bitmap, then each
// directory's blocks followed by its files' and subdirectories', depth first.
#include "support/prodos_image_builder.h"

#include <algorithm>
#include <stdexcept>

namespace fixture {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kEntryLength = 39;
// Each block holds two 2-byte links, then 13 entries of 39 bytes: 4 + 13 × 39 = 511 bytes.
constexpr std::size_t kEntriesPerBlock = 13;

// Splits on '/' and keeps empty parts. "A//B" gives A, an empty part and B, and "" gives a single
// empty part.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// A name stored upper case, and its lower-case flags: bit 15, then bit
// 14 − i for each lower-case letter i.
std::string StoredName(const std::string& name, std::uint16_t& case_flags) {
    std::string stored = name;
    case_flags = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] >= 'a' && stored[i] <= 'z') {
            stored[i] = static_cast<char>(stored[i] - 'a' + 'A');
            case_flags = static_cast<std::uint16_t>(case_flags | 0x8000 | (1u << (14 - i)));
        }
    }
    return stored;
}

}  // namespace

ProdosStamp Stamp(int year, int month, int day, int hour, int minute) {
    // Years from 2000 are stored less 2000, and earlier years less 1900. Stamp(1993, 1, 15, 14, 5)
    // gives date 93 << 9 | 1 << 5 | 15 = 0xBA2F and time 0x0E05.
    const int stored_year = year >= 2000 ? year - 2000 : year - 1900;
    return {static_cast<std::uint16_t>(stored_year << 9 | month << 5 | day),
            static_cast<std::uint16_t>(hour << 8 | minute)};
}

void Poke(std::string& image, std::size_t at, std::uint32_t value, int bytes) {
    // at() throws out_of_range for a byte past the end of the image, rather than growing it.
    for (int i = 0; i < bytes; ++i) image.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

ProdosImageBuilder::ProdosImageBuilder(std::uint32_t blocks, std::string volume_name)
    : blocks_(blocks), volume_name_(std::move(volume_name)) {
    // Node 0 is the volume directory, with an empty name. Every path is looked up from it.
    nodes_.push_back(Node{.name = "", .directory = true});
}

// Returns an existing child with that name, whatever its kind, so a directory named in several
// paths is made only once. A new child is appended, and entries are written in this order.
std::size_t ProdosImageBuilder::Child(std::size_t directory, const std::string& name, bool make_directory) {
    for (std::size_t child : nodes_[directory].children) {
        if (nodes_[child].name == name) return child;
    }
    Node node;
    node.name = name;
    node.directory = make_directory;
    nodes_.push_back(std::move(node));
    nodes_[directory].children.push_back(nodes_.size() - 1);
    return nodes_.size() - 1;
}

std::size_t ProdosImageBuilder::NodeAt(const std::string& path, bool file) {
    const std::vector<std::string> parts = Components(path);
    std::size_t at = 0;
    // Every component but the last is made a directory. The last one is made a file only when file
    // is true.
    for (std::size_t i = 0; i < parts.size(); ++i) at = Child(at, parts[i], !file || i + 1 < parts.size());
    return at;
}

ProdosImageBuilder& ProdosImageBuilder::Add(ProdosFile file) {
    const std::size_t at = NodeAt(file.path, true);
    // Adding the same path again replaces the earlier file's contents.
    nodes_[at].file = std::move(file);
    return *this;
}

ProdosImageBuilder& ProdosImageBuilder::Add(ProdosDirectory directory) {
    const std::size_t at = NodeAt(directory.path, false);
    nodes_[at].info = std::move(directory);
    return *this;
}

// Blocks are handed out in increasing order, so the order of entries fixes the layout. A request
// past the volume's size throws.
std::uint32_t ProdosImageBuilder::Allocate() {
    if (next_block_ >= blocks_) throw std::length_error("the volume is full");
    return next_block_++;
}

// The storage kind follows the EOF. Up to 512 bytes gives a seedling (1), and up to 256 data
// blocks gives a sapling (2) with one index block. Anything larger is a tree (3), whose key block
// indexes index blocks.
ProdosImageBuilder::Fork ProdosImageBuilder::WriteFork(const std::string& data, std::uint32_t eof, bool sparse,
                                                       Placed& placed) {
    Fork fork;
    fork.eof = eof;
    // There is always at least one position, so an EOF of 0 is still a seedling with a key block.
    // An EOF of 1300 gives 3 positions.
    const std::size_t positions = std::max<std::size_t>(1, (eof + kBlock - 1) / kBlock);
    // A data block for each position that holds bytes to store.
    auto store = [&](std::size_t position) -> std::uint32_t {
        // Positions past the end of the data, and all-zero positions of a sparse fork, get no
        // block, so their index slot stays 0.
        if (position * kBlock >= data.size()) return 0;
        const std::string bytes = data.substr(position * kBlock, kBlock);
        if (sparse && bytes.find_first_not_of('\0') == std::string::npos) return 0;
        const std::uint32_t block = Allocate();
        ++fork.blocks_used;
        image_.replace(BlockAt(block), bytes.size(), bytes);
        return block;
    };
    // Each pointer is split across the index block: the low byte goes at slot and the high byte at
    // slot plus 256.
    auto set_index = [&](std::uint32_t index, std::size_t slot, std::uint32_t block) {
        image_[BlockAt(index) + slot] = static_cast<char>(block);
        image_[BlockAt(index) + 256 + slot] = static_cast<char>(block >> 8);
    };
    // A seedling stores its block even when it is all zeros, and copies at most 512 bytes of data.
    if (eof <= kBlock) {
        fork.storage = 1;
        fork.key = Allocate();
        ++fork.blocks_used;
        image_.replace(BlockAt(fork.key), std::min(data.size(), kBlock), data, 0, kBlock);
    } else if (positions <= 256) {
        fork.storage = 2;
        fork.key = Allocate();
        ++fork.blocks_used;
        for (std::size_t p = 0; p < positions; ++p) set_index(fork.key, p, store(p));
    } else {
        fork.storage = 3;
        fork.key = Allocate();
        ++fork.blocks_used;
        // Each slot of the master index covers 256 positions. A slot with nothing to store gets no
        // index block, and its entry stays 0.
        for (std::size_t slot = 0; slot * 256 < positions; ++slot) {
            const std::size_t last = std::min(positions, (slot + 1) * 256);
            bool holds = false;
            for (std::size_t p = slot * 256; p < last; ++p) {
                const std::string bytes = p * kBlock < data.size() ? data.substr(p * kBlock, kBlock) : std::string();
                holds = holds || (!bytes.empty() && (!sparse || bytes.find_first_not_of('\0') != std::string::npos));
            }
            if (!holds) continue;
            const std::uint32_t index = Allocate();
            ++fork.blocks_used;
            placed.blocks.push_back(index);
            set_index(fork.key, slot, index);
            for (std::size_t p = slot * 256; p < last; ++p) set_index(index, p - slot * 256, store(p));
        }
    }
    // The key goes first, so a tree lists its master index and then its index blocks. A seedling
    // or a sapling lists only its key.
    placed.blocks.insert(placed.blocks.begin(), fork.key);
    return fork;
}

// Takes this directory's whole chain before any child gets a block. Each subdirectory is then laid
// out in full when its entry comes up, so its blocks come before those of later entries.
void ProdosImageBuilder::LayOut(std::size_t node_index, const std::string& path, std::uint32_t parent_block,
                                int parent_entry) {
    const bool top = node_index == 0;
    const std::size_t children = nodes_[node_index].children.size();
    // Counts the children plus one slot for the header, 13 slots to a block. 12 children fit in
    // one block and 13 need two. The volume directory takes at least 4 blocks.
    const std::size_t needed = (children + 1 + kEntriesPerBlock - 1) / kEntriesPerBlock;
    std::vector<std::uint32_t> chain;
    for (std::size_t i = 0; i < std::max<std::size_t>(needed, top ? 4 : 1); ++i) chain.push_back(Allocate());
    if (top) {
        // The bitmap follows the volume directory, one block for every 4096 blocks of the volume.
        // 280 blocks need 1, and 65,535 need 16.
        bitmap_block_ = next_block_;
        for (std::uint32_t i = 0; i < (blocks_ + 4095) / 4096; ++i) Allocate();
    }
    Placed& self = placed_[path];
    self.key_block = chain.front();
    self.blocks = chain;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Each chain block begins with the numbers of the previous and next blocks, with 0 at each
        // end.
        Poke(image_, BlockAt(chain[i]), i == 0 ? 0 : chain[i - 1], 2);
        Poke(image_, BlockAt(chain[i]) + 2, i + 1 < chain.size() ? chain[i + 1] : 0, 2);
    }
    // The header.
    const Node& node = nodes_[node_index];
    const std::size_t header = BlockAt(chain.front()) + 4;
    std::uint16_t unused_flags;
    const std::string name = StoredName(top ? volume_name_ : node.name, unused_flags);
    // The high four bits are F for the volume header and E for a subdirectory header; the low four
    // bits are the name's length.
    image_[header] = static_cast<char>((top ? 0xF0 : 0xE0) | name.size());
    image_.replace(header + 1, name.size(), name);
    if (!top) image_[header + 16] = 0x75;
    Poke(image_, header + 24, node.info.created.date, 2);
    Poke(image_, header + 26, node.info.created.time, 2);
    // The volume header gets 0xC3, whatever access the node's info holds.
    image_[header + 30] = static_cast<char>(top ? 0xC3 : node.info.access);
    image_[header + 31] = kEntryLength;
    image_[header + 32] = kEntriesPerBlock;
    Poke(image_, header + 33, static_cast<std::uint32_t>(children), 2);
    if (top) {
        Poke(image_, header + 35, bitmap_block_, 2);
        Poke(image_, header + 37, blocks_, 2);
    } else {
        // A subdirectory header points back to the parent block that holds its entry, and to that
        // entry's 1-based number within the block.
        Poke(image_, header + 35, parent_block, 2);
        image_[header + 37] = static_cast<char>(parent_entry);
        image_[header + 38] = kEntryLength;
    }
    // The entries, each after the header in the order added.
    for (std::size_t i = 0; i < children; ++i) {
        // Slot 0 of the first block is the header, so child i takes slot i + 1. Child 12 is slot
        // 13, the first entry of the second block.
        const std::size_t slot = i + 1;
        const std::uint32_t block = chain[slot / kEntriesPerBlock];
        const std::size_t at = BlockAt(block) + 4 + (slot % kEntriesPerBlock) * kEntryLength;
        const std::size_t child_index = nodes_[node_index].children[i];
        const std::string child_path = top ? nodes_[child_index].name : path + "/" + nodes_[child_index].name;
        std::uint8_t storage;
        std::uint8_t file_type;
        std::uint32_t key, blocks_used, eof;
        std::uint16_t aux_type = 0;
        std::uint8_t access;
        ProdosStamp created, modified;
        if (nodes_[child_index].directory) {
            // The subdirectory is laid out before its entry is written, so its key block and chain
            // length are already known. The entry number passed is the slot within the block plus
            // 1.
            LayOut(child_index, child_path, block, static_cast<int>(slot % kEntriesPerBlock + 1));
            const Placed& placed = placed_[child_path];
            const ProdosDirectory& info = nodes_[child_index].info;
            storage = 0xD;
            file_type = 0x0F;
            key = placed.key_block;
            blocks_used = static_cast<std::uint32_t>(placed.blocks.size());
            // A directory's EOF is its chain length in bytes, so 4 blocks give 2048.
            eof = blocks_used * kBlock;
            access = info.access;
            created = info.created;
            modified = info.modified;
        } else {
            const ProdosFile& file = nodes_[child_index].file;
            Placed& placed = placed_[child_path];
            const std::uint32_t data_eof = file.eof.value_or(static_cast<std::uint32_t>(file.data.size()));
            // Storage 5 gets its own key block, taken before either fork's blocks. The data fork's
            // mini-entry goes at offset 0 and the resource fork's at 256, each with storage, key,
            // blocks used and a 3-byte EOF.
            if (file.resource) {
                storage = 5;
                key = Allocate();
                // The forks record their blocks in local Placed values, so Where() for an extended
                // file lists only the key block, plus data_key and resource_key.
                Placed data_placed, resource_placed;
                const Fork data = WriteFork(file.data, data_eof, file.sparse, data_placed);
                const Fork resource = WriteFork(*file.resource, static_cast<std::uint32_t>(file.resource->size()),
                                                file.sparse, resource_placed);
                const Fork forks[] = {data, resource};
                for (int f = 0; f < 2; ++f) {
                    const std::size_t mini = BlockAt(key) + static_cast<std::size_t>(f) * 256;
                    image_[mini] = static_cast<char>(forks[f].storage);
                    Poke(image_, mini + 1, forks[f].key, 2);
                    Poke(image_, mini + 3, forks[f].blocks_used, 2);
                    Poke(image_, mini + 5, forks[f].eof, 3);
                }
                placed.blocks.push_back(key);
                placed.data_key = data.key;
                placed.resource_key = resource.key;
                // Blocks used counts the key block and both forks. The entry's EOF is the single
                // 512-byte key block.
                blocks_used = 1 + data.blocks_used + resource.blocks_used;
                eof = kBlock;
            } else {
                const Fork data = WriteFork(file.data, data_eof, file.sparse, placed);
                storage = data.storage;
                key = data.key;
                blocks_used = data.blocks_used;
                eof = data.eof;
            }
            file_type = file.file_type;
            aux_type = file.aux_type;
            access = file.access;
            created = file.created;
            modified = file.modified;
        }
        Placed& placed = placed_[child_path];
        placed.key_block = key;
        // Recorded for both kinds of entry, so that Where() can find the entry's bytes.
        placed.entry_at = at;
        std::uint16_t case_flags;
        const std::string stored = StoredName(nodes_[child_index].name, case_flags);
        // The storage type goes in the high four bits and the stored name's length in the low
        // four.
        image_[at] = static_cast<char>(storage << 4 | stored.size());
        image_.replace(at + 1, stored.size(), stored);
        image_[at + 16] = static_cast<char>(file_type);
        Poke(image_, at + 17, key, 2);
        Poke(image_, at + 19, blocks_used, 2);
        Poke(image_, at + 21, eof, 3);
        Poke(image_, at + 24, created.date, 2);
        Poke(image_, at + 26, created.time, 2);
        // For example, "Read" gives 0x8000 | 0x2000 | 0x1000 | 0x0800 = 0xB800.
        Poke(image_, at + 28, case_flags, 2);
        image_[at + 30] = static_cast<char>(access);
        Poke(image_, at + 31, aux_type, 2);
        Poke(image_, at + 33, modified.date, 2);
        Poke(image_, at + 35, modified.time, 2);
        // Each entry ends with its directory's key block, the first block of the chain.
        Poke(image_, at + 37, chain.front(), 2);
    }
}

std::string ProdosImageBuilder::Build() {
    // Each call starts over: the image is zeroed to its full size, placements are cleared, and
    // blocks 0 and 1 are left for boot code.
    image_.assign(BlockAt(blocks_), '\0');
    placed_.clear();
    next_block_ = 2;
    LayOut(0, "", 0, 0);
    // The bitmap: a set bit for each free block, block 0 the high bit of
    // the first byte.
    free_blocks_ = blocks_ - next_block_;
    for (std::uint32_t block = next_block_; block < blocks_; ++block) {
        // Block 10 sets bit 0x20 of byte 1. Blocks in use keep their bits at 0.
        image_[BlockAt(bitmap_block_) + block / 8] =
            static_cast<char>(image_[BlockAt(bitmap_block_) + block / 8] | (0x80 >> (block % 8)));
    }
    return image_;
}

// at() throws out_of_range for a path that Build has not placed, so Build must run first.
const ProdosImageBuilder::Placed& ProdosImageBuilder::Where(const std::string& path) const { return placed_.at(path); }

}  // namespace fixture
