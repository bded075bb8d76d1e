// pak_LZW2: every stream it writes expands through unpak_SHK to the data,
// and is byte for byte the stream GS/ShrinkIt writes (the tests' model),
// with what the decoder sees in it checked on its own.
#include "codec/lzw2_pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/crc.h"
#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_pack.h"
#include "codec/lzw_unpack.h"
#include "support/run_tarlo.h"
#include "support/sample_data.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

class PakLzw2 : public testing::Test {
protected:
    // Packs data; the thread's bytes, or empty when the data was stored.
    std::string Pack(const std::string& data, int* method = nullptr) {
        auto source_path = dir_.Write("source", data);
        auto archive_path = dir_.Write("archive", "");
        int source = ::open(source_path.c_str(), O_RDONLY);
        int archive = ::open(archive_path.c_str(), O_RDWR);
        FdSource from(source);
        FdSink to(archive);
        testing::internal::CaptureStdout();
        const PackResult packed = pak_LZW2(codecs_, from, to, static_cast<fourbyt>(data.size()));
        testing::internal::GetCapturedStdout();
        packed_size_ = packed.packed_size;
        EXPECT_EQ(::lseek(archive, 0, SEEK_CUR), static_cast<off_t>(packed_size_));
        ::close(source);
        ::close(archive);
        if (method != nullptr) *method = packed.method;
        return packed.method == kFormatLzw2 ? fixture::ReadFile(archive_path).substr(0, packed_size_) : "";
    }

    // Expands a thread with the program's own decoder, which warns on
    // standard error about any CRC that does not match.
    std::string Unpack(const std::string& thread, const std::string& data) {
        auto thread_path = dir_.Write("thread", thread);
        auto output_path = dir_.Write("output", "");
        int archive = ::open(thread_path.c_str(), O_RDONLY);
        int output = ::open(output_path.c_str(), O_WRONLY);
        const twobyt crc = CalcCRC(0xFFFF, reinterpret_cast<const onebyt*>(data.data()), data.size());
        FdSource from(archive);
        FdSink to(output);
        testing::internal::CaptureStderr();
        unpak_SHK(codecs_, from, to, static_cast<fourbyt>(thread.size()), static_cast<fourbyt>(data.size()), 1, crc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ::close(archive);
        ::close(output);
        return fixture::ReadFile(output_path);
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
    fourbyt packed_size_ = 0;  // of the last Pack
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
    EXPECT_EQ(packed_size_, 10000u);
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
    auto source_path = dir_.Write("source1", text);
    auto archive_path = dir_.Write("archive1", "");
    int source = ::open(source_path.c_str(), O_RDONLY);
    int archive = ::open(archive_path.c_str(), O_RDWR);
    FdSource from(source);
    FdSink to(archive);
    testing::internal::CaptureStdout();
    const PackedData lzw1 = PackFile(codecs_, from, to, static_cast<fourbyt>(text.size()), kFormatLzw1);
    testing::internal::GetCapturedStdout();
    ::close(source);
    ::close(archive);
    EXPECT_LT(thread.size(), lzw1.packed_size);
}

using lzwtest::Bytes;
using lzwtest::GsEncoded;

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes Raw(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes Repeat(std::size_t length, onebyt c) { return Bytes(length, c); }
Bytes Times(int count, const Bytes& part) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The run-length stage, the packer's and the model's, on one block: the
// block is a run framed by '<' and '>' and then "xy" repeated, which stand
// for themselves.
TEST(DoRle2, WritesRunRemaindersAsPlainBytes) {
    const onebyt A = 'A';
    const onebyt E = 0xDB;
    const Bytes full_A = {E, A, 0xFF};
    const Bytes full_E = {E, E, 0xFF};
    struct Case {
        const char* label;
        Bytes run;
        Bytes expected;
    } cases[] = {
        {"3", Repeat(3, A), {A, A, A}},
        {"4", Repeat(4, A), {E, A, 3}},
        {"256", Repeat(256, A), full_A},
        {"257", Repeat(257, A), Cat({full_A, {A}})},
        {"258", Repeat(258, A), Cat({full_A, {A, A}})},
        {"259", Repeat(259, A), Cat({full_A, {A, A, A}})},
        {"260", Repeat(260, A), Cat({full_A, {E, A, 3}})},
        {"300", Repeat(300, A), Cat({full_A, {E, A, 43}})},
        {"513", Repeat(513, A), Cat({full_A, full_A, {A}})},
        {"771", Repeat(771, A), Cat({full_A, full_A, full_A, {A, A, A}})},
        {"257 zeros", Repeat(257, 0), {E, 0, 0xFF, 0}},
        {"one escape byte", Repeat(1, E), {E, E, 0}},
        {"three escape bytes", Repeat(3, E), {E, E, 2}},
        {"257 escape bytes", Repeat(257, E), Cat({full_E, {E, E, 0}})},
        {"515 escape bytes", Repeat(515, E), Cat({full_E, full_E, {E, E, 2}})},
        {"257 then an escape byte", Cat({Repeat(257, A), {E}}), Cat({full_A, {A, E, E, 0}})},
        {"256 then two others", Cat({Repeat(256, A), {'B', 'B'}}), Cat({full_A, {'B', 'B'}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes block = Cat({{'<'}, c.run, {'>'}});
        Bytes expected = Cat({{'<'}, c.expected, {'>'}});
        while (block.size() < lzwtest::kChunk) {
            const onebyt filler = block.size() % 2 ? 'y' : 'x';
            block.push_back(filler);
            expected.push_back(filler);
        }
        Bytes out(2 * lzwtest::kChunk);
        out.resize(static_cast<std::size_t>(do_RLE_2(block.data(), out.data())));
        EXPECT_EQ(out, expected);
        EXPECT_EQ(lzwtest::GsRleEncode(block), expected);
    }
    // A whole block of one byte, and a run that ends the block.
    const struct {
        Bytes block;
        Bytes expected;
    } blocks[] = {
        {Repeat(lzwtest::kChunk, A), Times(16, full_A)},
        {Cat({Repeat(lzwtest::kChunk - 258, 'B'), Repeat(258, A)}),
         Cat({Times(14, {E, 'B', 0xFF}), {E, 'B', 0xFD}, full_A, {A, A}})},
    };
    for (const auto& [block, expected] : blocks) {
        Bytes out(2 * lzwtest::kChunk);
        out.resize(static_cast<std::size_t>(do_RLE_2(block.data(), out.data())));
        EXPECT_EQ(out, expected);
        EXPECT_EQ(lzwtest::GsRleEncode(block), expected);
    }
}

// What the decoder sees in an LZW/2 thread, found with string lengths
// alone: N at every clear code, the highest entry made, and the codes that
// break the writer's habits.
struct Lzw2View {
    std::vector<unsigned> clears_read_at;
    unsigned highest_entry = 0;
    int boundary_entries_used = 0;  // codes naming an entry made across a chunk boundary
    int long_last_entries = 0;      // entry 4,093 made from a code that is not a byte
    bool lengths_agree = true;      // every LZW chunk's length word matches its codes
};

Lzw2View ViewLzw2(const Bytes& thread) {
    Lzw2View view;
    std::vector<std::size_t> length(4096, 1);  // of each code's string
    std::vector<bool> across(4096, false);     // the entry was made across a chunk boundary
    unsigned n = 257;
    unsigned prev = 0;
    bool first = true;
    std::size_t at = 2;
    while (at + 2 <= thread.size()) {
        const unsigned word = thread[at] | thread[at + 1] << 8;
        const std::size_t rle_length = word & 0x1FFF;
        if (!(word & 0x8000)) {
            at += 2 + rle_length;
            n = 257;
            first = true;
            continue;
        }
        const std::size_t total = thread.at(at + 2) | thread.at(at + 3) << 8;
        std::size_t bit = (at + 4) * 8;
        std::size_t produced = 0;
        bool chunk_start = true;
        while (produced < rle_length && bit / 8 < thread.size()) {
            const unsigned width = n + 1 < 512 ? 9 : n + 1 < 1024 ? 10 : n + 1 < 2048 ? 11 : 12;
            unsigned code = 0;
            for (unsigned i = 0; i < width && (bit + i) / 8 < thread.size(); ++i) {
                code |= ((thread[(bit + i) / 8] >> ((bit + i) % 8)) & 1u) << i;
            }
            bit += width;
            if (code == 256) {
                view.clears_read_at.push_back(n);
                n = 257;
                first = true;
                continue;
            }
            if (first) {
                first = false;
                prev = code;
                ++produced;
                chunk_start = false;
                continue;
            }
            if (code < n && across[code]) ++view.boundary_entries_used;
            if (n == 4093 && code > 255) ++view.long_last_entries;
            const std::size_t string_length = code == n ? length[prev] + 1 : length[code];
            if (n < 4096) {
                length[n] = length[prev] + 1;
                across[n] = chunk_start;
                view.highest_entry = std::max(view.highest_entry, n);
                ++n;
            }
            prev = code;
            produced += string_length;
            chunk_start = false;
        }
        if ((bit + 7) / 8 != at + total) view.lengths_agree = false;
        at += total;
    }
    return view;
}

// GS/ShrinkIt's habits, to be turned off in the model. With all of them off
// it writes the streams Tarlo wrote before (checked against that packer
// over these fixtures when it was replaced).
enum Habit : unsigned { kVolume = 1, kRuns = 2, kBoundary = 4, kClear = 8 };
constexpr unsigned kEveryHabit = kVolume | kRuns | kBoundary | kClear;

// The rare cases a fixture must reach, as the model counts them.
struct Reaches {
    int clears = 0;
    int clears_opening_chunks = 0;
    int clears_dropped = 0;
    int last_entries_across_chunks = 0;
    int chunks_ending_on_first_codes = 0;
};

struct StreamCase {
    const char* label;
    Bytes data;
    unsigned habits = 0;  // those whose loss changes the stream
    Reaches reaches = {};
};

// Fixtures for every habit and the cases where they meet: runs of 256·k +
// 1 to 3 bytes, ordinary and escape bytes, inside chunks and at their ends;
// matches across chunk boundaries; tables that fill and clear, with the
// clear at a chunk's start or dropped with a chunk that does not shrink;
// the padded last chunk; and files too small to shrink.
std::vector<StreamCase> StreamCases() {
    std::vector<std::size_t> run_lengths;
    for (std::size_t k = 0; k <= 3; ++k) {
        for (std::size_t r = 0; r <= 4; ++r) {
            if (256 * k + r >= 1) run_lengths.push_back(256 * k + r);
        }
    }
    auto text = [](std::size_t size, std::size_t seed) {
        return Raw(fixture::TextLike(size, static_cast<unsigned>(seed)));
    };
    Bytes runs_inside[2];
    Bytes runs_ending_chunks[2];
    Bytes runs_opening_chunks[2];
    for (int escape = 0; escape < 2; ++escape) {
        const onebyt c = escape ? 0xDB : 'A';
        for (std::size_t length : run_lengths) {
            const Bytes run = Repeat(length, c);
            const Bytes rest_of_chunk = text(lzwtest::kChunk - length, length);
            runs_inside[escape] = Cat({runs_inside[escape], text(150, length), run});
            runs_ending_chunks[escape] = Cat({runs_ending_chunks[escape], rest_of_chunk, run});
            runs_opening_chunks[escape] = Cat({runs_opening_chunks[escape], run, rest_of_chunk});
        }
    }
    // Chunk 12 of these letters would open with a clear code.
    Bytes due_then_stored = lzwtest::Letters(60000, 218);
    const std::string noise_chunk = fixture::RandomBytes(lzwtest::kChunk, 12);
    std::copy(noise_chunk.begin(), noise_chunk.end(), due_then_stored.begin() + 12 * lzwtest::kChunk);
    const Bytes noise = Raw(fixture::RandomBytes(2 * lzwtest::kChunk + 100, 5));
    const Bytes few_values = {0x00, 0x01, 0x02, 0x10, 0x20, 0x4C, 0x60, 0x7F, 0x80, 0xA9, 0xDB, 0xFF};
    return {
        {"empty", {}},
        {"one byte", {'x'}},
        {"4,096 zeros", Repeat(4096, 0)},
        {"ordinary runs inside chunks", runs_inside[0], kRuns},
        {"escape runs inside chunks", runs_inside[1]},
        {"ordinary runs ending chunks", runs_ending_chunks[0], kRuns | kClear},
        {"escape runs ending chunks", runs_ending_chunks[1], kClear},
        {"ordinary runs opening chunks", runs_opening_chunks[0], kRuns | kClear},
        {"escape runs opening chunks", runs_opening_chunks[1], kClear},
        {"a run across a chunk boundary", Cat({text(4000, 1), Repeat(96 + 259, 'z'), text(3000, 2)}), kRuns},
        {"matches across chunk boundaries", text(5 * lzwtest::kChunk, 3), kBoundary},
        {"text filling the table", text(200000, 4), kBoundary | kClear, {.clears = 4}},
        {"binary data", Raw(fixture::BinaryLike(200000, 5)), kRuns},
        {"random bytes of a few values filling the table", lzwtest::Letters(150000, 2, few_values),
         kBoundary | kClear, {.clears = 5}},
        {"letters filling the table", lzwtest::Letters(150000, 1), kBoundary | kClear, {.clears = 10}},
        {"a clear opening a chunk", lzwtest::Letters(60000, 218), kClear, {.clears_opening_chunks = 1}},
        {"a chunk ending on a first code", lzwtest::Letters(60000, 298), kClear,
         {.chunks_ending_on_first_codes = 1}},
        {"entry 4,093 made across chunks", lzwtest::Letters(60000, 611), kClear,
         {.last_entries_across_chunks = 1}},
        {"a chunk without LZW when a clear is due", due_then_stored, kClear, {.clears_dropped = 1}},
        {"chunks without LZW between LZW chunks", Cat({text(10000, 6), noise, text(10000, 7)}), kClear},
        {"a last chunk padded with 3 zeros", text(2 * lzwtest::kChunk - 3, 8)},
        {"a last chunk padded with 257 zeros", text(2 * lzwtest::kChunk - 257, 9), kRuns},
        {"a last chunk of one byte", text(lzwtest::kChunk + 1, 10)},
    };
}

// The model's stream for data with some habits off.
Bytes Without(const Bytes& data, unsigned habits) {
    return lzwtest::EncodeGsLzw2(data, {.volume_fe = !(habits & kVolume),
                                        .plain_remainders = !(habits & kRuns),
                                        .unused_boundary = !(habits & kBoundary),
                                        .clear_at_4094 = !(habits & kClear)})
        .stream;
}

TEST_F(PakLzw2, WritesGsShrinkItStreams) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.label);
        const GsEncoded model = lzwtest::EncodeGsLzw2(c.data);
        int method = -1;
        const Bytes thread = Raw(Pack(Str(c.data), &method));
        if (model.stream.size() > c.data.size()) {
            EXPECT_EQ(method, kFormatStored);
            continue;
        }
        ASSERT_EQ(method, kFormatLzw2);
        EXPECT_TRUE(thread == model.stream) << "the stream differs from the model's";
        EXPECT_EQ(thread[0], 0xFE);
        EXPECT_EQ(thread[1], 0xDB);
        EXPECT_TRUE(Unpack(Str(thread), Str(c.data)) == Str(c.data));

        const Lzw2View view = ViewLzw2(thread);
        EXPECT_TRUE(view.lengths_agree);
        EXPECT_EQ(std::count(view.clears_read_at.begin(), view.clears_read_at.end(), 4094u),
                  static_cast<std::ptrdiff_t>(view.clears_read_at.size()));
        EXPECT_LE(view.highest_entry, 4093u);
        EXPECT_EQ(view.boundary_entries_used, 0);
        EXPECT_EQ(view.long_last_entries, 0);

        // The fixture reaches what it is for.
        EXPECT_GE(model.clears, c.reaches.clears);
        EXPECT_GE(model.clears_opening_chunks, c.reaches.clears_opening_chunks);
        EXPECT_GE(model.clears_dropped, c.reaches.clears_dropped);
        EXPECT_GE(model.last_entries_across_chunks, c.reaches.last_entries_across_chunks);
        EXPECT_GE(model.chunks_ending_on_first_codes, c.reaches.chunks_ending_on_first_codes);
        EXPECT_EQ(static_cast<std::size_t>(model.clears), view.clears_read_at.size());
        for (unsigned habit : {kRuns, kBoundary, kClear}) {
            if (c.habits & habit) {
                EXPECT_NE(Without(c.data, habit), model.stream) << "habit " << habit;
            }
        }
    }
}

// 4,096 zero bytes: sixteen escape codes of 256 zeros, whose codes are those
// of the same chunk in LZW/1 (its stream 00 00 00 DB 30 00 01 then these).
TEST_F(PakLzw2, ZerosGiveTheKnownStream) {
    const Bytes codes = {0xDB, 0x00, 0xFC, 0x0B, 0x38, 0x50, 0x20, 0xC1, 0x83,
                         0x06, 0x13, 0x16, 0x5C, 0x88, 0x90, 0xA1, 0x42, 0x82};
    const Bytes expected = Cat({{0xFE, 0xDB, 0x30, 0x80, 0x16, 0x00}, codes});
    EXPECT_TRUE(Raw(Pack(std::string(4096, '\0'))) == expected);
}

// Streams in the forms Tarlo wrote before, and with each habit alone
// missing, still expand: such archives exist.
TEST_F(PakLzw2, EarlierFormsStillExpand) {
    for (const StreamCase& c : StreamCases()) {
        if (c.data.size() < 50000) continue;
        SCOPED_TRACE(c.label);
        for (unsigned habits : {kEveryHabit, unsigned{kRuns}, unsigned{kBoundary}, unsigned{kClear}}) {
            const Bytes stream = Without(c.data, habits);
            EXPECT_TRUE(Unpack(Str(stream), Str(c.data)) == Str(c.data)) << "without habits " << habits;
        }
    }
}

}  // namespace
}  // namespace tarlo
