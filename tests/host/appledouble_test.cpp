// AppleDouble sidecars: the layout written, field by field, and the reader's
// refusal of damaged sidecars.
#include "host/appledouble.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/run_tarlo.h"

namespace tarlo {
namespace {

// Reads a big-endian 16-bit value; Be32 joins two of these.
unsigned Be16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

unsigned Be32(const std::string& bytes, std::size_t at) { return Be16(bytes, at) << 16 | Be16(bytes, at + 2); }

// The bytes go to a temporary file so that ReadSidecar reads from a descriptor, which is closed
// before returning.
std::optional<SidecarContents> ReadBytes(const std::string& bytes, std::string& why) {
    fixture::TempDir dir;
    const auto path = dir.Write("._F", bytes);
    int fd = ::open(path.c_str(), O_RDONLY);
    std::optional<SidecarContents> contents = ReadSidecar(fd, why);
    ::close(fd);
    return contents;
}

SidecarFacts Finder() {
    SidecarFacts facts;
    facts.real_name = "FINDER";
    facts.created = kSidecarEpoch + 86400;
    facts.access = 0xC3;
    facts.file_type = 0xB3;
    facts.aux_type = 0xDB07;
    return facts;
}

TEST(AppleDoubleTest, LayoutFieldByField) {
    const SidecarHead head = LayOutSidecar(Finder(), true, 1000);
    const std::string& b = head.bytes;
    // The header is a four-byte magic and a four-byte version, 16 zero bytes, and an entry count
    // at 24. It is followed by 12-byte descriptors from offset 26.
    EXPECT_EQ(Be32(b, 0), 0x00051607u);
    EXPECT_EQ(Be32(b, 4), 0x00020000u);
    EXPECT_EQ(b.substr(8, 16), std::string(16, '\0'));
    ASSERT_EQ(Be16(b, 24), 5u);
    // Data starts at 86, after five descriptors. The entries lie back to back, 6+16+32+8 = 62
    // bytes, before the fork.
    const unsigned data = 26 + 5 * 12;
    // id, offset, length of each entry; the resource fork last.
    const unsigned expected[5][3] = {
        {3, data, 6}, {8, data + 6, 16}, {9, data + 22, 32}, {11, data + 54, 8}, {2, data + 62, 1000}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Be32(b, 26 + 12 * i), expected[i][0]);
        EXPECT_EQ(Be32(b, 26 + 12 * i + 4), expected[i][1]);
        EXPECT_EQ(Be32(b, 26 + 12 * i + 8), expected[i][2]);
    }
    // fork_length_at is 82, the length word of the fifth descriptor.
    EXPECT_EQ(head.fork_length_at, 26 + 4 * 12 + 8);
    // The head stops where the fork's data would begin; the fork bytes are not part of it.
    ASSERT_EQ(b.size(), data + 62);
    EXPECT_EQ(b.substr(data, 6), "FINDER");
    EXPECT_EQ(Be32(b, data + 6), 86400u);        // created
    // 0x80000000 marks an unknown date, here in the three dates after created.
    EXPECT_EQ(Be32(b, data + 10), 0x80000000u);  // modified: unknown
    EXPECT_EQ(Be32(b, data + 14), 0x80000000u);
    EXPECT_EQ(Be32(b, data + 18), 0x80000000u);
    // The first eight Finder bytes carry 0xB3, 0xDB and 0x07 among the letters shown; the
    // remaining 24 are zero.
    EXPECT_EQ(b.substr(data + 22, 8), std::string("p\xB3\xDB\x07pdos", 8));
    EXPECT_EQ(b.substr(data + 30, 24), std::string(24, '\0'));
    // Entry 11 holds a 16-bit access, a 16-bit file type and a 32-bit aux type.
    EXPECT_EQ(Be16(b, data + 54), 0xC3u);
    EXPECT_EQ(Be16(b, data + 56), 0xB3u);
    EXPECT_EQ(Be32(b, data + 58), 0xDB07u);

    // Without a fork there is no length to point at, and only four entries.
    EXPECT_EQ(LayOutSidecar(Finder(), false, 0).fork_length_at, -1);
    EXPECT_EQ(Be16(LayOutSidecar(Finder(), false, 0).bytes, 24), 4u);
}

TEST(AppleDoubleTest, ReadsWhatItWrites) {
    SidecarHead head = LayOutSidecar(Finder(), true, 5);
    std::string why;
    // Five fork bytes follow the head, matching the length 5 given to LayOutSidecar.
    std::optional<SidecarContents> read = ReadBytes(head.bytes + "FORK!", why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_TRUE(read->has_types);
    EXPECT_TRUE(read->has_access);
    EXPECT_EQ(read->access, 0xC3);
    EXPECT_EQ(read->file_type, 0xB3);
    EXPECT_EQ(read->aux_type, 0xDB07u);
    EXPECT_EQ(read->created, kSidecarEpoch + 86400);
    EXPECT_FALSE(read->modified.has_value());
    EXPECT_TRUE(read->has_fork);
    EXPECT_EQ(read->fork_offset, static_cast<off_t>(head.bytes.size()));
    EXPECT_EQ(read->fork_length, 5u);
}

TEST(AppleDoubleTest, FinderInfoGivesTypesWithoutProdosInfo) {
    std::string bytes = LayOutSidecar(Finder(), false, 0).bytes;
    // This is the low byte of the fourth descriptor's id.
    bytes[26 + 3 * 12 + 3] = 99;  // entry 11 becomes an entry this reader does not use
    std::string why;
    std::optional<SidecarContents> read = ReadBytes(bytes, why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_TRUE(read->has_types);
    // With entry 11 unknown, access is lost, but the types still come from the Finder bytes.
    EXPECT_FALSE(read->has_access);
    EXPECT_EQ(read->file_type, 0xB3);
    EXPECT_EQ(read->aux_type, 0xDB07u);
}

TEST(AppleDoubleTest, DamagedSidecarsAreRefused) {
    const std::string good = LayOutSidecar(Finder(), true, 5).bytes + "FORK!";
    struct Case {
        const char* label;
        std::size_t at;
        std::string bytes;
        std::size_t cut;
    } cases[] = {
        {"wrong magic", 3, "\x06", good.size()},
        {"wrong version", 5, "\x01", good.size()},
        {"an entry count that lies", 24, std::string("\x00\x09", 2), good.size()},
        {"an offset past the end", 26 + 4 * 12 + 4, std::string("\x00\x01\x00\x00", 4), good.size()},
        {"a length past the end", 26 + 4 * 12 + 8, std::string("\x00\x00\x00\x06", 4), good.size()},
        {"ProDOS info too short", 26 + 3 * 12 + 8, std::string("\x00\x00\x00\x04", 4), good.size()},
        {"too short for a header", 0, "", 20},
    };
    // Each case overwrites the bytes at at, then cuts the result to cut. The cases give: magic and
    // version bytes changed; nine entries where five are laid out; the fork at 65,536 in a
    // 153-byte file; a fork length of 6 over five bytes; ProDOS info 4 bytes long; and 20 bytes,
    // short of the 26-byte header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        bytes.resize(c.cut);
        std::string why;
        EXPECT_FALSE(ReadBytes(bytes, why).has_value());
        // A refusal must always say why.
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace tarlo
