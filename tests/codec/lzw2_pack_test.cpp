// pak_LZW2: every stream it writes expands through unpak_SHK to the data,
// and its chunks have the traits of GS/ShrinkIt's own streams.
#include "codec/lzw2_pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/crc.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "codec/dispatch.h"
#include "codec/lzw_unpack.h"
#include "support/run_tarlo.h"
#include "support/sample_data.h"

namespace tarlo {
namespace {

class PakLzw2 : public testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        settings.verbose = 0;
    }

    // Packs data; the thread's bytes, or empty when the data was stored.
    std::string Pack(const std::string& data, int* method = nullptr) {
        auto source_path = dir_.Write("source", data);
        auto archive_path = dir_.Write("archive", "");
        int source = ::open(source_path.c_str(), O_RDONLY);
        int archive = ::open(archive_path.c_str(), O_RDWR);
        testing::internal::CaptureStdout();
        const int used = pak_LZW2(source, archive, static_cast<fourbyt>(data.size()), pakbuf_.data());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(::lseek(archive, 0, SEEK_CUR), static_cast<off_t>(packedSize));
        ::close(source);
        ::close(archive);
        if (method != nullptr) *method = used;
        return used == kFormatLzw2 ? fixture::ReadFile(archive_path).substr(0, packedSize) : "";
    }

    // Expands a thread with the program's own decoder, which warns on
    // standard error about any CRC that does not match.
    std::string Unpack(const std::string& thread, const std::string& data) {
        auto thread_path = dir_.Write("thread", thread);
        auto output_path = dir_.Write("output", "");
        int archive = ::open(thread_path.c_str(), O_RDONLY);
        int output = ::open(output_path.c_str(), O_WRONLY);
        const twobyt crc = CalcCRC(0xFFFF, reinterpret_cast<const onebyt*>(data.data()), data.size());
        testing::internal::CaptureStderr();
        unpak_SHK(archive, output, static_cast<fourbyt>(thread.size()), static_cast<fourbyt>(data.size()),
                  pakbuf_.data(), 1, crc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ::close(archive);
        ::close(output);
        return fixture::ReadFile(output_path);
    }

    fixture::TempDir dir_;
    std::vector<onebyt> pakbuf_ = std::vector<onebyt>(PAKBUFSIZ);
};

TEST_F(PakLzw2, RoundTrips) {
    std::string half_runs;
    for (int i = 0; i < 30000; ++i) half_runs += (i / 300) % 2 ? std::string(1, static_cast<char>(i)) : "\xDB\xDB";
    struct Case {
        const char* label;
        std::string data;
    } cases[] = {
        {"one short run", std::string(2000, 'a')},
        {"exactly 4,096 bytes", fixture::TextLike(4096, 1)},
        {"4,097 bytes", fixture::TextLike(4097, 2)},
        {"text, many chunks", fixture::TextLike(300000, 3)},
        {"binary, many chunks", fixture::BinaryLike(300000, 4)},
        {"long runs", std::string(70000, 'A') + std::string(9000, '\0') + "tail"},
        {"escape bytes and runs", half_runs},
        {"zeros", std::string(50000, '\0')},
        // Noise in the middle: chunks without LZW between LZW chunks, each
        // of which starts a new table.
        {"text, noise, text", fixture::TextLike(20000, 5) + fixture::RandomBytes(9000, 6) + fixture::TextLike(20000, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int method = -1;
        const std::string thread = Pack(c.data, &method);
        ASSERT_EQ(method, kFormatLzw2);
        EXPECT_TRUE(Unpack(thread, c.data) == c.data);
    }
}

TEST_F(PakLzw2, DataThatDoesNotShrinkIsStored) {
    int method = -1;
    Pack(fixture::RandomBytes(10000, 8), &method);
    EXPECT_EQ(method, kFormatStored);
    EXPECT_EQ(packedSize, 10000u);
    for (const std::string& small : {std::string(), std::string("x"), std::string("ab")}) {
        Pack(small, &method);
        EXPECT_EQ(method, kFormatStored) << small.size() << " bytes";
    }
}

// The stream's chunks, walked by their headers: every LZW chunk's header
// word is followed by its whole length, and the table fills and clears.
TEST_F(PakLzw2, ChunksCarryTheirLengths) {
    const std::string data = fixture::BinaryLike(400000, 9) + fixture::TextLike(400000, 10);
    const std::string thread = Pack(data);
    ASSERT_FALSE(thread.empty());
    EXPECT_EQ(static_cast<onebyt>(thread[1]), 0xDB);
    std::size_t at = 2;
    int lzw_chunks = 0;
    int plain_chunks = 0;
    while (at < thread.size()) {
        ASSERT_LE(at + 2, thread.size());
        const unsigned word = static_cast<onebyt>(thread[at]) | static_cast<onebyt>(thread[at + 1]) << 8;
        const unsigned rle_length = word & 0x1FFF;
        ASSERT_LE(rle_length, 4096u);
        if (word & 0x8000) {
            const unsigned total = static_cast<onebyt>(thread[at + 2]) | static_cast<onebyt>(thread[at + 3]) << 8;
            ASSERT_GT(total, 4u);
            ASSERT_LT(total - 4, rle_length);  // it shrank
            at += total;
            ++lzw_chunks;
        } else {
            at += 2 + rle_length;
            ++plain_chunks;
        }
    }
    EXPECT_EQ(at, thread.size());
    EXPECT_EQ(lzw_chunks + plain_chunks, 800000 / 4096 + 1);
    EXPECT_GT(lzw_chunks, 100);
    EXPECT_TRUE(Unpack(thread, data) == data);
}

// A table that carries over compresses text better than one per chunk.
TEST_F(PakLzw2, TheTableCarriesOverChunks) {
    const std::string text = fixture::TextLike(200000, 11);
    const std::string thread = Pack(text);
    settings.verbose = 0;
    auto source_path = dir_.Write("source1", text);
    auto archive_path = dir_.Write("archive1", "");
    int source = ::open(source_path.c_str(), O_RDONLY);
    int archive = ::open(archive_path.c_str(), O_RDWR);
    testing::internal::CaptureStdout();
    PackFile(source, archive, static_cast<fourbyt>(text.size()), kFormatLzw1, pakbuf_.data());
    testing::internal::GetCapturedStdout();
    ::close(source);
    ::close(archive);
    EXPECT_LT(thread.size(), packedSize);
}

}  // namespace
}  // namespace tarlo
