// ProDOS volumes built in code for the tests: directories and subdirectories,
// seedling, sapling, tree and extended files, sparse blocks, lower-case
// names, dates, access and types, at any size up to 65,535 blocks (32 MB),
// in ProDOS order. Where() tells where each entry and block went, so that a
// test can spoil one structure and see the reader cope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

// A ProDOS date and time, as the two words an entry stores.
struct ProdosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};
// year from 1940 to 2039, month and day from 1.
ProdosStamp Stamp(int year, int month, int day, int hour, int minute);

struct ProdosFile {
    std::string path{};  // components joined by '/'; the directories on the way are made.
                       // Lower-case letters are stored upper case with the lower-case flags.
    std::string data{};
    std::optional<std::string> resource{};  // set: an extended file with this resource fork
    std::uint8_t file_type = 0x06;
    std::uint16_t aux_type = 0;
    std::uint8_t access = 0xE3;
    ProdosStamp created{};
    ProdosStamp modified{};
    std::optional<std::uint32_t> eof{};  // the EOF stored, when longer than the data: the rest sparse
    bool sparse = false;               // blocks of the data that are all zeros get no block
};

struct ProdosDirectory {
    std::string path{};
    std::uint8_t access = 0xE3;
    ProdosStamp created{};
    ProdosStamp modified{};
};

class ProdosImageBuilder {
public:
    explicit ProdosImageBuilder(std::uint32_t blocks, std::string volume_name = "TEST");

    ProdosImageBuilder& Add(ProdosFile file);
    // A directory with its own dates and access; one that a file's path
    // makes gets the defaults.
    ProdosImageBuilder& Add(ProdosDirectory directory);

    // The image, in ProDOS order.
    std::string Build();

    struct Placed {
        std::uint32_t key_block = 0;
        std::size_t entry_at = 0;             // the offset of its entry in the image
        std::vector<std::uint32_t> blocks;    // a directory's chain; a file's index blocks, key first
        std::uint32_t data_key = 0;           // an extended file's forks' key blocks
        std::uint32_t resource_key = 0;
    };
    // Where Build put an entry; "" is the volume directory.
    const Placed& Where(const std::string& path) const;
    std::uint32_t bitmap_block() const { return bitmap_block_; }
    // The blocks Build left free.
    std::uint32_t free_blocks() const { return free_blocks_; }

private:
    struct Node {
        std::string name{};
        bool directory = false;
        ProdosFile file{};            // of a file
        ProdosDirectory info{};       // of a directory
        std::vector<std::size_t> children{};
    };
    struct Fork {
        std::uint8_t storage = 0;
        std::uint32_t key = 0;
        std::uint32_t blocks_used = 0;
        std::uint32_t eof = 0;
    };

    std::size_t Child(std::size_t directory, const std::string& name, bool make_directory);
    std::size_t NodeAt(const std::string& path, bool file);
    std::uint32_t Allocate();
    Fork WriteFork(const std::string& data, std::uint32_t eof, bool sparse, Placed& placed);
    void LayOut(std::size_t node, const std::string& path, std::uint32_t parent_block, int parent_entry);

    std::uint32_t blocks_;
    std::string volume_name_;
    std::vector<Node> nodes_;
    std::string image_;
    std::uint32_t next_block_ = 0;
    std::uint32_t bitmap_block_ = 0;
    std::uint32_t free_blocks_ = 0;
    std::map<std::string, Placed> placed_;
};

// The offset of a block in a ProDOS-order image.
inline std::size_t BlockAt(std::uint32_t block) { return static_cast<std::size_t>(block) * 512; }

// Stores value, low byte first, in bytes bytes of image from at.
void Poke(std::string& image, std::size_t at, std::uint32_t value, int bytes);

}  // namespace fixture
