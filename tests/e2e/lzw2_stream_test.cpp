// Adding with "lzw2": the LZW/2 thread tarlo writes is, byte for byte, the
// stream GS/ShrinkIt writes for the file (the tests' model of it), and the
// archive tests clean and extracts the file again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec/lzw2_test_encoder.h"
#include "nufx/format.h"
#include "support/archive_bytes.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"
#include "support/sample_data.h"

namespace {

using fixture::Le16;
using fixture::Le32;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using tarlo::lzwtest::Bytes;

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs of 256·k + 1 to 3 bytes, which GS/ShrinkIt ends with plain bytes,
// and of the escape byte, which it does not, between lines of text.
std::string Runs() {
    std::string data;
    for (std::size_t k = 0; k <= 3; ++k) {
        for (std::size_t r = 1; r <= 3; ++r) {
            data += fixture::TextLike(100, static_cast<unsigned>(4 * k + r));
            data += std::string(256 * k + r, 'A');
            data += std::string(256 * k + r, '\xDB');
        }
    }
    return data;
}

// The data thread of the archive's only record.
struct DataThread {
    std::string bytes;
    tarlo::fourbyt format = 0;
    tarlo::fourbyt crc = 0;
    tarlo::fourbyt eof = 0;
};

DataThread FindDataThread(const std::string& archive) {
    const std::vector<fixture::RecordBytes> records = fixture::Records(archive);
    EXPECT_EQ(records.size(), 1u);
    std::size_t at = 0;
    for (const std::string& header : records.at(0).threads) {
        const tarlo::fourbyt comp_eof = Le32(header, 12);
        if (Le16(header, 0) == tarlo::kClassData) {
            return {records[0].data.substr(at, comp_eof), Le16(header, 2), Le16(header, 6), Le32(header, 8)};
        }
        at += comp_eof;
    }
    ADD_FAILURE() << "no data thread";
    return {};
}

TEST(Lzw2Stream, ThreadsAreGsShrinkItStreams) {
    const struct {
        const char* label;
        std::string data;
    } cases[] = {
        // Every stream starts with the volume byte 0xFE.
        {"one chunk of text", fixture::TextLike(3000, 1)},
        {"runs of 256·k + 1 to 3 bytes", Runs()},
        // The entry the decoder makes across a chunk boundary is never used.
        {"matches across chunk boundaries", fixture::TextLike(5 * 4096, 3)},
        // The table fills six times; one clear code opens a chunk.
        {"a table that fills and clears", Str(tarlo::lzwtest::Letters(60000, 218))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("FILE", c.data);
        RunResult added = RunTarlo({"ac3", "A.SHK", "FILE"}, {.cwd = dir.path(), .tarloopt = "lzw2,noninteractive"});
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.status, 0);

        const DataThread thread = FindDataThread(dir.Read("A.SHK"));
        const Bytes model = tarlo::lzwtest::EncodeGsLzw2(Bytes(c.data.begin(), c.data.end())).stream;
        EXPECT_EQ(thread.format, tarlo::kFormatLzw2);
        EXPECT_EQ(thread.eof, c.data.size());
        EXPECT_EQ(thread.crc, fixture::ThreadCrc(c.data));
        ASSERT_FALSE(thread.bytes.empty());
        EXPECT_EQ(static_cast<unsigned char>(thread.bytes[0]), 0xFEu);
        EXPECT_TRUE(thread.bytes == Str(model)) << "the thread differs from GS/ShrinkIt's stream";

        RunResult tested = RunTarlo({"i", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_EQ(tested.out, "Testing A.SHK...done.\n");
        EXPECT_EQ(tested.err, "");
        EXPECT_EQ(tested.status, 0);
        std::filesystem::remove(dir / "FILE");
        RunResult extracted = RunTarlo({"x", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_EQ(extracted.err, "");
        EXPECT_EQ(extracted.status, 0);
        EXPECT_TRUE(dir.Read("FILE") == c.data);
    }
}

}  // namespace
