// The memory source and sink keep the contracts of the descriptor ones:
// whole reads until the end, positions that move with them, seeks.
#include "base/memory_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tarlo {
namespace {

TEST(MemorySource, ReadsUntilTheEndAndKeepsItsPosition) {
    const std::string bytes = "0123456789";
    MemorySource source(bytes.data(), bytes.size());
    EXPECT_EQ(source.Size(), 10);
    char into[8] = {};
    EXPECT_EQ(source.Read(into, 4), 4);
    EXPECT_EQ(std::string(into, 4), "0123");
    EXPECT_EQ(source.Tell(), 4);
    errno = EINVAL;
    EXPECT_EQ(source.Read(into, 8), 6);  // short at the end, which is no error
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(std::string(into, 6), "456789");
    EXPECT_EQ(source.Read(into, 8), 0);
    // ReadAt leaves the position where it was.
    EXPECT_EQ(source.ReadAt(into, 3, 2), 3);
    EXPECT_EQ(std::string(into, 3), "234");
    EXPECT_EQ(source.Tell(), 10);
    EXPECT_TRUE(source.Seek(1));
    EXPECT_EQ(source.Read(into, 2), 2);
    EXPECT_EQ(std::string(into, 2), "12");
    EXPECT_FALSE(source.Seek(-1));
    EXPECT_TRUE(source.Seek(20));  // past the end: nothing to read there
    EXPECT_EQ(source.Read(into, 1), 0);
    EXPECT_EQ(source.Descriptor(), -1);
    EXPECT_TRUE(source.IsOpen());
}

TEST(MemorySink, WritesAtItsPositionAndFillsGapsWithZeros) {
    std::vector<onebyt> bytes;
    MemorySink sink(bytes);
    EXPECT_EQ(sink.Write("abcd", 4), 4);
    EXPECT_EQ(sink.Tell(), 4);
    // A packer goes back to fill in its header.
    EXPECT_TRUE(sink.Seek(1));
    EXPECT_EQ(sink.Write("XY", 2), 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aXYd");
    EXPECT_TRUE(sink.Seek(6));
    EXPECT_EQ(sink.Write("z", 1), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("aXYd\0\0z", 7));
    EXPECT_FALSE(sink.Seek(-2));
}

}  // namespace
}  // namespace tarlo
