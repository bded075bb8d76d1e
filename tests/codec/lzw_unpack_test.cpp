// unpak_SHK on LZW/1 and LZW/2 threads built by the test encoders or by hand:
// chunk forms, the kept LZW/2 table, CRC warnings, refills, line ends, and
// damaged streams.
#include "codec/lzw_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/crc.h"
#include "base/fatal.h"
#include "codec/lzw2_test_encoder.h"
#include "support/codec_bytes.h"
#include "support/run_tarlo.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

using lzwtest::Bytes;
using lzwtest::ChunkForm;
using fixture::Cat;
using fixture::Noise;
using fixture::Text;

// Printed on standard error when the computed CRC differs and verbose is off; the damaged-stream
// tests count on it appearing exactly once.
const std::string kQuietWarning =
    "WARNING: CRC does not match...extract with V suboption to see filenames.\n";
// Printed on standard error each time run-length data fails to expand to a full block; the
// damaged-stream tests strip any number of these before checking the CRC warning.
const std::string kBadRle = "internal error: bad undo_RLE\n";

// The computed CRC comes first and the expected one second, each as four lowercase hex digits:
// VerboseWarning(0, 0x1234) gives "...CRC is 0000 vs 1234".
std::string VerboseWarning(twobyt computed, twobyt expected) {
    char line[80];
    std::snprintf(line, sizeof line, "WARNING: CRC does not match...CRC is %.4x vs %.4x\n",
                  static_cast<unsigned>(computed), static_cast<unsigned>(expected));
    return line;
}

// Named for readability only: the vector constructor with a count and a value already repeats the
// byte.
Bytes Repeat(std::size_t count, onebyt value) { return Bytes(count, value); }

// Prose-like data: words from a small vocabulary, spaces, line ends, and
// now and then a run of spaces.
Bytes Prose(std::size_t count, unsigned seed) {
    // Eighteen words, so pick values 0 to 17 select a word, 18 and 19 a CR, 20 a six-space run,
    // and 21 to 39 a single random lowercase letter.
    static const char* const kWords[] = {"the",    "archive", "of",   "a",     "thread", "record",
                                         "apple",  "shrink",  "data", "chunk", "table",  "code",
                                         "string", "prefix",  "and",  "to",    "is",     "byte"};
    Bytes bytes;
    unsigned state = seed + 7;
    while (bytes.size() < count) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is fixed for each seed and the
        // same data comes back on every call with that seed.
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 16) % 40;
        if (pick < 18) {
            const std::string word = kWords[pick];
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(' ');
        } else if (pick < 20) {
            bytes.push_back('\r');
        } else if (pick == 20) {
            bytes.insert(bytes.end(), 6, ' ');
        } else {
            bytes.push_back(static_cast<onebyt>('a' + (state >> 24) % 26));
        }
    }
    // The last word can overshoot count; cutting it back gives exactly count bytes.
    bytes.resize(count);
    return bytes;
}

// LZW codes of 9 bits each, packed from bit 0 up.
Bytes Codes9(std::initializer_list<unsigned> codes) {
    // Codes are packed low bit first: Codes9({'A', 300}) is 0x41 | 300 << 9 = 0x25841, which comes
    // out as the bytes 41 58 02.
    Bytes bytes;
    unsigned long accumulator = 0;
    unsigned bits = 0;
    for (unsigned code : codes) {
        accumulator |= static_cast<unsigned long>(code) << bits;
        bits += 9;
        // Whole bytes leave the accumulator as soon as eight bits are ready, so it never holds
        // more than 16 bits.
        while (bits >= 8) {
            bytes.push_back(static_cast<onebyt>(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    // A final partial byte keeps its unused high bits zero.
    if (bits > 0) bytes.push_back(static_cast<onebyt>(accumulator));
    return bytes;
}

// LZW/1 stream headers hold a CRC seeded with 0 over the data padded with zeros to whole
// 4,096-byte chunks: 6,000 bytes are checked as 8,192. Empty data stays empty and checks nothing.
twobyt Lzw1Crc(const Bytes& data) {
    Bytes padded = data;
    padded.resize((data.size() + 4095) / 4096 * 4096, 0);
    return CalcCRC(0, padded.data(), padded.size());
}

// An LZW/1 stream whose one chunk codes 4,100 bytes of 'A' but claims
// 4,096, with the CRC of those 4,096.
Bytes PastTheChunk() {
    // The coder is given four bytes more than the chunk claims, so the last code's string reaches
    // past byte 4,096.
    lzwtest::LzwCoder coder;
    const Bytes as = Repeat(4100, 'A');
    coder.Code(as.data(), as.size());
    // The CRC is of exactly the 4,096 bytes the chunk should give, so a decoder that stops at the
    // chunk's end writes correct data and prints no warning.
    const twobyt crc = Lzw1Crc(Repeat(4096, 'A'));
    // A four-byte stream header (CRC low, CRC high, 0x00, 0xDB), then a chunk header giving
    // run-length length 4,096 as a little-endian word and LZW flag 1, then the codes.
    return Cat({{static_cast<onebyt>(crc), static_cast<onebyt>(crc >> 8), 0x00, 0xDB}, {0x00, 0x10, 0x01},
                coder.TakeChunk()});
}

// What one Unpack call leaves behind: the output file's bytes, captured standard error and output,
// and the returned result.
struct Outcome {
    Bytes output;
    std::string err;
    std::string out;
    UnpackResult result;
};

// Each test gets its own temporary directory and codec settings; SetUp resets the settings before
// every test.
class UnpakShkTest : public ::testing::Test {
protected:
    // As the program starts: verbose, no translation.
    void SetUp() override { codecs_.options = CodecOptions{.verbose = true}; }

    // Runs unpak_SHK on stream stored in a file; comp_thread_eof defaults to
    // the stream's size. FatalError passes through.
    Outcome Unpack(const Bytes& stream, fourbyt thread_eof, bool lzw2 = false,
                   twobyt thread_crc = 0, std::optional<fourbyt> comp_thread_eof = {},
                   int output_flags = O_WRONLY | O_CREAT | O_TRUNC, const UnpackOptions& options = {}) {
        const auto archive_path = dir_.Write("thread", std::string(stream.begin(), stream.end()));
        const auto output_path = dir_ / "out";
        const int archive = ::open(archive_path.c_str(), O_RDONLY);
        // The output file is created empty first, so opening it with O_RDONLY still succeeds and
        // lets a test force write failures.
        dir_.Write("out", "");
        const int output = ::open(output_path.c_str(), output_flags, 0644);
        EXPECT_GE(archive, 0);
        EXPECT_GE(output, 0);
        Outcome outcome;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            // A test can give a comp_thread_eof larger or smaller than the stream to simulate a
            // short file or a cut thread.
            const fourbyt comp = comp_thread_eof.value_or(static_cast<fourbyt>(stream.size()));
            FdSource from(archive);
            FdSink to(output);
            outcome.result = unpak_SHK(codecs_, from, to, comp, thread_eof, lzw2 ? 1 : 0, thread_crc, options);
        } catch (...) {
            outcome.err = testing::internal::GetCapturedStderr();
            outcome.out = testing::internal::GetCapturedStdout();
            ::close(archive);
            ::close(output);
            throw;
        }
        outcome.err = testing::internal::GetCapturedStderr();
        outcome.out = testing::internal::GetCapturedStdout();
        ::close(archive);
        ::close(output);
        // Read only after the sink has gone out of scope and the descriptor is closed, so
        // everything written is in the file.
        const std::string written = dir_.Read("out");
        outcome.output.assign(written.begin(), written.end());
        return outcome;
    }

    // The message of the FatalError that unpacking throws.
    std::string FatalMessage(const Bytes& stream, fourbyt thread_eof, fourbyt comp_thread_eof,
                             int output_flags = O_WRONLY | O_CREAT | O_TRUNC) {
        // Always passes LZW/1 and thread_crc 0; only comp_thread_eof and the output flags vary
        // between the failure cases.
        try {
            Unpack(stream, thread_eof, false, 0, comp_thread_eof, output_flags);
        } catch (const FatalError& error) {
            EXPECT_EQ(error.procedure(), "unpak_SHK");
            return error.message();
        }
        // A sentinel that no real message matches, so an unpack that returns makes the caller's
        // EXPECT_EQ fail and show it.
        return "(no fatal error)";
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
};

TEST_F(UnpakShkTest, ExpandsTheZeroBlockStream) {
    // Stream header with stored CRC 0x0000, then one chunk header: run-length length 0x30 = 48,
    // LZW flag 1, matching sixteen DB 00 FF triples.
    const Bytes stream = {0x00, 0x00, 0x00, 0xDB, 0x30, 0x00, 0x01, 0xDB, 0x00,
                          0xFC, 0x0B, 0x38, 0x50, 0x20, 0xC1, 0x83, 0x06, 0x13,
                          0x16, 0x5C, 0x88, 0x90, 0xA1, 0x42, 0x82};
    // The test encoder makes the same stream, which vouches for it elsewhere.
    EXPECT_EQ(lzwtest::EncodeLzw1(Repeat(4096, 0)), stream);

    // An empty standard error also shows that the CRC the decoder computed over the block matched
    // the stored 0x0000.
    Outcome outcome = Unpack(stream, 4096);
    EXPECT_EQ(outcome.output, Repeat(4096, 0));
    EXPECT_EQ(outcome.err, "");
}

TEST_F(UnpakShkTest, WritesOnlyThreadEofOfTheLastChunk) {
    // 5,000 bytes need two chunks; the second decodes to a full 4,096 bytes, of which only the
    // first 904 belong to the file.
    const Bytes data = Repeat(5000, 0x41);
    const Bytes stream = lzwtest::EncodeLzw1(data);
    ASSERT_EQ(stream.size(), 53u);
    // The stored CRC 0xBB69 covers both chunks, including the 3,192 zero bytes that pad the
    // second.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), (Bytes{0x69, 0xBB, 0x00, 0xDB}));

    Outcome outcome = Unpack(stream, 5000);
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(UnpakShkTest, LeavesTheArchiveAtTheEndOfTheThread) {
    const Bytes stream = lzwtest::EncodeLzw1(Prose(10000, 1));
    // Filler before and after the thread: the trailing 50 bytes show whether reading ahead leaves
    // the descriptor beyond the thread's end.
    const Bytes file = Cat({Repeat(100, 0xEE), stream, Repeat(50, 0xEE)});
    const auto path = dir_.Write("archive", std::string(file.begin(), file.end()));
    const int archive = ::open(path.c_str(), O_RDONLY);
    const int output = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The decoder starts at the current position, which here is not 0.
    ASSERT_EQ(::lseek(archive, 100, SEEK_SET), 100);
    FdSource from(archive);
    FdSink to(output);
    unpak_SHK(codecs_, from, to, static_cast<fourbyt>(stream.size()), 10000, 0, 0);
    // The archive must be left exactly comp_thread_eof bytes after where it started, whatever the
    // decoder read internally.
    EXPECT_EQ(::lseek(archive, 0, SEEK_CUR), static_cast<off_t>(100 + stream.size()));
    ::close(archive);
    ::close(output);
    const std::string written = dir_.Read("out");
    EXPECT_EQ(Bytes(written.begin(), written.end()), Prose(10000, 1));
}

// Sizes around the 4,096-byte chunk boundary, plus escape bytes in runs and data the encoder
// stores without LZW.
TEST_F(UnpakShkTest, ExpandsLzw1ThreadsOfEverySize) {
    struct Case {
        const char* label;
        Bytes data;
    } cases[] = {
        {"one byte", Text("A")},
        {"one short of a chunk", Prose(4095, 2)},
        {"one chunk", Prose(4096, 3)},
        {"one past a chunk", Prose(4097, 4)},
        {"prose over many chunks", Prose(50000, 5)},
        {"runs and escapes", Cat({Repeat(3, 0xDB), Repeat(300, 'x'), Text("ab"), Repeat(5000, 0xDB),
                                  Prose(3000, 6)})},
        {"noise stored without LZW", Noise(9000, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome outcome = Unpack(lzwtest::EncodeLzw1(c.data), static_cast<fourbyt>(c.data.size()));
        EXPECT_EQ(outcome.output, c.data);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(UnpakShkTest, ExpandsEachChunkForm) {
    // The escape byte must pass through untouched where no run-length stage runs.
    Bytes data = Prose(4096, 8);
    // Escape sequences planted in the data: forms without run-length coding must pass 0xDB 'A' 5
    // through as three literal bytes, not expand them into a run.
    for (std::size_t at = 100; at < 4000; at += 500) {
        data[at] = 0xDB;
        data[at + 1] = 'A';
        data[at + 2] = 5;
    }
    // An escape byte as the very last byte of the chunk, where no bytes follow it.
    data[4095] = 0xDB;
    for (int i = 0; i < 600; ++i) data[1000 + i] = '-';  // makes the run-length form shorter

    struct Case {
        const char* label;
        ChunkForm form;
        unsigned rle_length;  // expected in the chunk header
        onebyt lzw_flag;
    } cases[] = {
        {"LZW after run-length", {.rle = true, .lzw = true}, 0, 1},
        {"LZW without run-length", {.rle = false, .lzw = true}, 4096, 1},
        {"run-length only", {.rle = true, .lzw = false}, 0, 0},
        {"plain", {.rle = false, .lzw = false}, 4096, 0},
    };
    // Each case forces one chunk form on the test encoder and first checks that the header shows
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes stream = lzwtest::EncodeLzw1(data, {c.form});
        // After the four-byte stream header, bytes 4 and 5 are the little-endian run-length
        // length; 4,096 means the chunk has no run-length stage.
        const unsigned rle_length = stream[4] | stream[5] << 8;
        if (c.rle_length == 4096) {
            EXPECT_EQ(rle_length, 4096u);
        } else {
            EXPECT_LT(rle_length, 4096u);
        }
        // Byte 6 is the LZW flag: 1 when the chunk holds codes, 0 when its data follows as is.
        EXPECT_EQ(stream[6], c.lzw_flag);

        Outcome outcome = Unpack(stream, 4096);
        EXPECT_EQ(outcome.output, data);
        EXPECT_EQ(outcome.err, "");
    }
}

// LZW/1 checks the CRC stored in its own stream header; LZW/2 has none and checks the thread_crc
// argument.
TEST_F(UnpakShkTest, WarnsWhenTheCrcDiffers) {
    const Bytes data = Prose(6000, 9);
    Bytes stream = lzwtest::EncodeLzw1(data);
    const twobyt right = Lzw1Crc(data);
    // Changing one bit in each byte of the CRC guarantees a mismatch.
    const twobyt wrong = right ^ 0x0101;
    stream[0] = static_cast<onebyt>(wrong);
    stream[1] = static_cast<onebyt>(wrong >> 8);

    // Even with a mismatch the decoded bytes are still written in full.
    Outcome outcome = Unpack(stream, 6000);
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, VerboseWarning(right, wrong));

    codecs_.options.verbose = false;
    outcome = Unpack(stream, 6000);
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, kQuietWarning);

    // LZW/2 checks thread_crc, from 0xFFFF over the bytes written.
    codecs_.options.verbose = true;
    // Seeded with 0xFFFF over the bytes actually written, unpadded, unlike the LZW/1 CRC.
    const twobyt lzw2_right = lzwtest::Lzw2ThreadCrc(data);
    outcome = Unpack(lzwtest::EncodeLzw2(data), 6000, true, 0xBEEF);
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, VerboseWarning(lzw2_right, 0xBEEF));
}

// With thread_eof 0 nothing is decoded, so the computed CRC is its seed: 0 for LZW/1, 0xFFFF for
// LZW/2.
TEST_F(UnpakShkTest, EmptyThreadChecksTheStoredCrc) {
    struct Case {
        const char* label;
        Bytes stream;
        bool lzw2;
        twobyt thread_crc;
        std::string err;
    } cases[] = {
        {"LZW/1 stored CRC 0", {0x00, 0x00, 0x00, 0xDB}, false, 0, ""},
        {"LZW/1 stored CRC 1234", {0x34, 0x12, 0x00, 0xDB}, false, 0, VerboseWarning(0, 0x1234)},
        {"LZW/2 thread_crc FFFF", {0x00, 0xDB}, true, 0xFFFF, ""},
        {"LZW/2 thread_crc 0", {0x00, 0xDB}, true, 0, VerboseWarning(0xFFFF, 0)},
    };
    // The LZW/2 stream header is only the two bytes 0x00 0xDB.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A chunk follows, but thread_eof 0 reads none.
        Outcome outcome = Unpack(Cat({c.stream, lzwtest::EncodeLzw1(Repeat(4096, 0))}), 0, c.lzw2,
                                 c.thread_crc);
        EXPECT_EQ(outcome.output, Bytes{});
        EXPECT_EQ(outcome.err, c.err);
    }
}

// Each plain chunk is a three-byte header and 4,096 bytes, so 40 of them with the stream header
// make 4 + 40 * 4,099 bytes.
TEST_F(UnpakShkTest, RefillsTheBufferForLongThreads) {
    // 40 plain chunks: 163,964 bytes, which take the first read and two refills.
    const Bytes data = Noise(40 * 4096, 10);
    // Every chunk is stored without run-length or LZW, so the stream's size is known exactly in
    // advance.
    const std::vector<ChunkForm> plain(40, {.rle = false, .lzw = false});
    const Bytes stream = lzwtest::EncodeLzw1(data, plain);
    ASSERT_EQ(stream.size(), 4u + 40 * 4099);

    // In verbose mode the spinner prints once per refill read; two backspaces mean exactly two
    // refills.
    Outcome outcome = Unpack(stream, static_cast<fourbyt>(data.size()));
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, "");
    // The progress mark turns once per refill read: a mark and a backspace.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\b'), 2);

    // When quiet, refills print nothing at all.
    codecs_.options.verbose = false;
    outcome = Unpack(stream, static_cast<fourbyt>(data.size()));
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.out, "");
}

// Chunks of codes cross buffer boundaries here, where a refill has to happen partway through a
// chunk.
TEST_F(UnpakShkTest, RefillsAroundLzwChunks) {
    const Bytes data = Cat({Prose(300000, 11), Noise(30000, 12), Prose(300000, 13)});
    for (bool lzw2 : {false, true}) {
        SCOPED_TRACE(lzw2 ? "LZW/2" : "LZW/1");
        const Bytes stream = lzwtest::Encode(data, lzw2).stream;
        // More than two buffers' worth, so at least two refills happen during LZW chunks.
        ASSERT_GT(stream.size(), 2 * PAKBUFSIZ);
        // LZW/2 needs the right thread_crc; the LZW/1 tests above pass 0 without a warning, so
        // LZW/1 does not check this argument.
        Outcome outcome = Unpack(stream, static_cast<fourbyt>(data.size()), lzw2,
                                 lzwtest::Lzw2ThreadCrc(data));
        EXPECT_EQ(outcome.output, data);
        EXPECT_EQ(outcome.err, "");
    }
}

// LZW/2 keeps its string table from one chunk to the next unless a clear code or a chunk without
// LZW intervenes.
TEST_F(UnpakShkTest, Lzw2CarriesItsTableAcrossChunks) {
    const Bytes prose = Prose(4 * 4096, 14);
    // The last input byte of chunk 0's run-length form, where a clear code
    // leaves one first code to end the chunk.
    const std::size_t last = lzwtest::RleEncode(prose.data()).size() - 1;
    // Chunk 0 must have a run-length form shorter than 4,096 bytes, or the index would not fall
    // inside the chunk.
    ASSERT_LT(last, 4095u);
    // One 4,096-byte run fills chunk 0, so the run-length form of chunk 1 starts with a run of
    // 'B'.
    Bytes runs = Cat({Repeat(4096, 'A'), Repeat(3000, 'B'), Prose(5000, 15)});

    struct Case {
        const char* label;
        Bytes data;
        std::vector<ChunkForm> forms;
    } cases[] = {
        {"table kept across LZW chunks", prose, {}},
        {"clear codes in mid-chunk", prose, {{.clear_at = {700}}, {.clear_at = {1, 2000, 2001}}}},
        {"two clear codes in a row", prose, {{.clear_at = {300, 300}}}},
        {"a chunk without LZW between two LZW chunks", prose, {{}, {.lzw = false}, {}}},
        {"a run-length-only chunk between LZW chunks", runs, {{}, {.lzw = false}, {}}},
        {"a chunk ending right after a first code", prose, {{.clear_at = {last}}}},
        {"codes equal to N", runs, {{.rle = false}, {.rle = false}, {.rle = false}}},
        {"bits 13 and 14 of the header word", prose,
         {{.extra_word_bits = 0x6000}, {.lzw = false, .extra_word_bits = 0x2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases with no forms use the encoder's default choices for every chunk.
        const Bytes stream = lzwtest::EncodeLzw2(c.data, c.forms);
        Outcome outcome = Unpack(stream, static_cast<fourbyt>(c.data.size()), true,
                                 lzwtest::Lzw2ThreadCrc(c.data));
        EXPECT_EQ(outcome.output, c.data);
        EXPECT_EQ(outcome.err, "");
    }
    // Shows that coding runs without run-length coding really does emit a code equal to the next
    // free code, so the case above reaches the decoder's special case for it.
    EXPECT_GT(lzwtest::Encode(runs, true, {{.rle = false}}).codes_equal_to_n, 0);
}

TEST_F(UnpakShkTest, Lzw2KeepsDecodingWithAFullTable) {
    Bytes data;
    // Prose and noise alternate until at least 40 chunks, which fills the LZW/2 string table.
    for (unsigned seed = 0; data.size() < 40 * 4096; ++seed) {
        const Bytes part = Cat({Prose(3000, 100 + seed), Noise(500, seed)});
        data.insert(data.end(), part.begin(), part.end());
    }
    const lzwtest::Encoded encoded = lzwtest::Encode(data, true);
    // Only a table that reached 4,096 entries exercises the decoder's full-table path.
    ASSERT_EQ(encoded.highest_next_code, 4096u);

    Outcome outcome = Unpack(encoded.stream, static_cast<fourbyt>(data.size()), true,
                             lzwtest::Lzw2ThreadCrc(data));
    EXPECT_EQ(outcome.output, data);
    EXPECT_EQ(outcome.err, "");
}

// Translation keeps its state across chunks: a CR at the end of one chunk pairs with the LF at the
// start of the next.
TEST_F(UnpakShkTest, TranslatesLineEnds) {
    struct Case {
        const char* label;
        std::int16_t from;
        std::int16_t to;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"CR to CR LF", 0, -1, Text("A\rB\r"), Text("A\r\nB\r\n")},
        {"CR LF split across chunks", 2, 1, Cat({Repeat(4095, 'x'), Text("\r\ny\r")}),
         Cat({Repeat(4095, 'x'), Text("\ny\r")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first case adds an LF after every CR; the second drops the CR from each CR LF pair
        // and leaves a lone CR alone.
        codecs_.options.transfrom = c.from;
        codecs_.options.transto = c.to;
        Outcome outcome = Unpack(lzwtest::EncodeLzw1(c.data), static_cast<fourbyt>(c.data.size()));
        EXPECT_EQ(outcome.output, c.expected);
        EXPECT_EQ(outcome.err, "");
    }
}

// Every damaged stream must still write no more than thread_eof bytes and end with the CRC
// warning; the chunk is zero-filled from where decoding stopped.
TEST_F(UnpakShkTest, SurvivesDamagedStreams) {
    codecs_.options.verbose = false;
    // These hand-made streams use a stored CRC of 0x1234, so the expected output never matches it
    // and the quiet warning always appears.
    const Bytes lzw_chunk = {0x00, 0x10, 0x01};   // LZW/1: RLE length 4,096, LZW
    const Bytes rle_chunk49 = {0x31, 0x00, 0x00};  // LZW/1: RLE length 49, no LZW
    const Bytes bad_crc = {0x34, 0x12, 0x00, 0xDB};
    const Bytes lzw2_header = {0x00, 0xDB};
    // The header word 0x9000 carries 4,096 in its low bits, with the top bit set for LZW.
    const Bytes lzw2_lzw_chunk = {0x00, 0x90, 0x00, 0x00};  // RLE length 4,096, LZW

    // One 'B' and sixteen runs of 256 'A' make 4,097 bytes from 49 bytes of run-length data, one
    // more than a chunk holds.
    Bytes overlong_runs = {'B'};  // the last of 16 runs of 256 goes one byte too far
    for (int i = 0; i < 16; ++i) overlong_runs.insert(overlong_runs.end(), {0xDB, 'A', 0xFF});
    const Bytes prose = Prose(9000, 16);
    const Bytes prose_stream = lzwtest::EncodeLzw1(prose);

    struct Case {
        const char* label;
        bool lzw2;
        Bytes stream;
        fourbyt thread_eof;
        std::optional<Bytes> output;     // exact output, when the damage fixes it
        std::optional<std::string> err;  // exact stderr; otherwise warnings only
        std::optional<fourbyt> comp_thread_eof = {};
    } cases[] = {
        {"code above N", false, Cat({bad_crc, lzw_chunk, Codes9({'A', 300})}), 4096,
         Cat({Text("A"), Repeat(4095, 0)}), kQuietWarning},
        {"first code equal to N", false, Cat({bad_crc, lzw_chunk, Codes9({257, 'A'})}), 4096,
         Repeat(4096, 0), kQuietWarning},
        {"clear code in LZW/1", false, Cat({bad_crc, lzw_chunk, Codes9({'A', 256, 'B'})}), 4096,
         Cat({Text("A"), Repeat(4095, 0)}), kQuietWarning},
        {"LZW/2 code above N", true, Cat({lzw2_header, lzw2_lzw_chunk, Codes9({'A', 'B', 259})}),
         4096, Cat({Text("AB"), Repeat(4094, 0)}), kQuietWarning},
        {"run past 4,096 bytes", false, Cat({bad_crc, rle_chunk49, overlong_runs}), 4096,
         Cat({Text("B"), Repeat(4095, 'A')}), kBadRle + kQuietWarning},
        {"run-length data ending early", false, Cat({bad_crc, {0x03, 0x00, 0x00}, Text("ABC")}),
         4096, Cat({Text("ABC"), Repeat(4093, 0)}), kBadRle + kQuietWarning},
        {"run cut short", false, Cat({bad_crc, {0x02, 0x00, 0x00}, {'A', 0xDB}}), 4096,
         Cat({Text("A"), Repeat(4095, 0)}), kBadRle + kQuietWarning},
        {"RLE length 65,535", false, Cat({bad_crc, {0xFF, 0xFF, 0x00}, Text("ABCDEFGHIJ")}), 4096,
         Cat({Text("ABCDEFGHIJ"), Repeat(4086, 0)}), kBadRle + kQuietWarning},
        {"LZW chunk with RLE length 0", false, Cat({bad_crc, {0x00, 0x00, 0x01}, Codes9({'A'})}),
         4096, Repeat(4096, 0), kBadRle + kQuietWarning},
        {"last string runs past the chunk", false, PastTheChunk(), 4096, Repeat(4096, 'A'), ""},
        {"plain chunk cut short", false, Cat({bad_crc, {0x00, 0x10, 0x00}, Repeat(100, 'P')}), 4096,
         Cat({Repeat(100, 'P'), Repeat(3996, 0)}), kQuietWarning},
        {"stream header cut short", false, {0x00, 0x00}, 4096, Bytes{}, kQuietWarning},
        {"chunk header cut short", false, {0x00, 0x00, 0x00, 0xDB, 0x30, 0x00}, 4096, Bytes{},
         kQuietWarning},
        {"LZW/2 chunk header cut short", true, Cat({lzw2_header, {0x00, 0x90}}), 4096, Bytes{},
         kQuietWarning},
        {"stream shorter than thread_eof", false, lzwtest::EncodeLzw1(Repeat(4096, 0)), 3 * 4096,
         Repeat(4096, 0), kQuietWarning},
        {"stream cut by comp_thread_eof", false, prose_stream, 9000, {}, {},
         static_cast<fourbyt>(prose_stream.size() / 2)},
        {"LZW/1 garbage after the header", false, Cat({bad_crc, Noise(20000, 17)}), 40000, {}, {}},
        {"LZW/1 garbage after a chunk header", false, Cat({bad_crc, lzw_chunk, Noise(20000, 18)}),
         40000, {}, {}},
        {"LZW/2 garbage after the header", true, Cat({lzw2_header, Noise(20000, 19)}), 40000, {},
         {}},
        {"LZW/2 garbage after a chunk header", true,
         Cat({lzw2_header, lzw2_lzw_chunk, Noise(20000, 20)}), 40000, {}, {}},
        {"huge thread_eof", false, Cat({bad_crc, Noise(3000, 21)}), 0xFFFFFFFF, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The LZW/2 thread_crc 0x1234 also never matches, so LZW/2 cases warn as well.
        Outcome outcome = Unpack(c.stream, c.thread_eof, c.lzw2, 0x1234, c.comp_thread_eof);
        // Holds even for thread_eof 0xFFFFFFFF, where the stream ends long before.
        EXPECT_LE(outcome.output.size(), c.thread_eof);
        if (c.output) {
            EXPECT_EQ(outcome.output, *c.output);
        }
        if (c.err) {
            EXPECT_EQ(outcome.err, *c.err);
        } else {
            // Where the exact standard error is not fixed, any number of run-length errors may
            // appear, but exactly one CRC warning must remain.
            std::string warnings = outcome.err;
            for (std::size_t at; (at = warnings.find(kBadRle)) != std::string::npos;) {
                warnings.erase(at, kBadRle.size());
            }
            EXPECT_EQ(warnings, kQuietWarning);
        }
    }
}

// What the decoder found comes back to the caller, whether or not it says
// so itself: quiet leaves every warning to the caller.
TEST_F(UnpakShkTest, ReportsWhatItFound) {
    // With quiet and want_crc set, the result alone tells what went wrong: damage kind, byte count
    // and CRC.
    codecs_.options.verbose = false;
    const Bytes lzw_chunk = {0x00, 0x10, 0x01};  // LZW/1: RLE length 4,096, LZW
    const Bytes bad_crc = {0x34, 0x12, 0x00, 0xDB};
    const Bytes prose = Prose(9000, 26);
    const Bytes lzw1 = lzwtest::EncodeLzw1(prose);
    const Bytes lzw2 = lzwtest::EncodeLzw2(prose);
    const twobyt prose_crc = lzwtest::Lzw2ThreadCrc(prose);
    Bytes wrong_crc = lzw1;
    // Flipping the low bit of the stored CRC damages only the check value; the data decodes whole.
    wrong_crc[0] ^= 1;
    struct Case {
        const char* label;
        bool lzw2;
        Bytes stream;
        fourbyt thread_eof;
        Damage damage;
        std::uint64_t written;
        std::optional<fourbyt> comp_thread_eof = {};
    } cases[] = {
        {"LZW/1, whole", false, lzw1, 9000, Damage::kNone, 9000},
        {"LZW/2, whole", true, lzw2, 9000, Damage::kNone, 9000},
        {"an empty thread without a header", false, {}, 0, Damage::kNone, 0},
        {"LZW/1, its own CRC wrong", false, wrong_crc, 9000, Damage::kCheckValue, 9000},
        {"code above N", false, Cat({bad_crc, lzw_chunk, Codes9({'A', 300})}), 4096, Damage::kBrokenStream, 4096},
        {"clear code in LZW/1", false, Cat({bad_crc, lzw_chunk, Codes9({'A', 256, 'B'})}), 4096,
         Damage::kBrokenStream, 4096},
        {"first code a table code", false, Cat({bad_crc, lzw_chunk, Codes9({257, 'A'})}), 4096,
         Damage::kBrokenStream, 4096},
        {"a run past 4,096 bytes", false, Cat({bad_crc, {0x04, 0x00, 0x00}, {'B', 0xDB, 'A', 0xFF}}), 4096,
         Damage::kBrokenStream, 4096},
        {"the last string runs past the chunk", false, PastTheChunk(), 4096, Damage::kBrokenStream, 4096},
        {"stream header cut short", false, {0x00, 0x00}, 4096, Damage::kEndedEarly, 0},
        {"chunk header cut short", false, {0x00, 0x00, 0x00, 0xDB, 0x30, 0x00}, 4096, Damage::kEndedEarly, 0},
        {"stream shorter than thread_eof", false, lzwtest::EncodeLzw1(Repeat(4096, 0)), 3 * 4096,
         Damage::kEndedEarly, 4096},
        {"plain chunk cut short", false, Cat({bad_crc, {0x00, 0x10, 0x00}, Repeat(100, 'P')}), 4096,
         Damage::kEndedEarly, 4096},
        {"LZW/2 cut by comp_thread_eof", true, lzw2, 9000, Damage::kEndedEarly, 8192,
         static_cast<fourbyt>(lzw2.size() * 3 / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // LZW/2 gets the correct CRC, so only damage to the stream itself is reported; LZW/1 does
        // not check this argument.
        const twobyt thread_crc = c.lzw2 ? prose_crc : 0;
        Outcome outcome = Unpack(c.stream, c.thread_eof, c.lzw2, thread_crc, c.comp_thread_eof,
                                 O_WRONLY | O_CREAT | O_TRUNC, {.quiet = true, .want_crc = true});
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.result.damage, c.damage);
        EXPECT_EQ(outcome.result.written, c.written);
        EXPECT_EQ(outcome.output.size(), c.written);
        // The returned CRC is seeded with 0xFFFF over exactly the bytes written, whatever the
        // damage.
        EXPECT_EQ(outcome.result.crc, CalcCRC(0xFFFF, outcome.output.data(), outcome.output.size()));

        // Quiet or not, the decoder finds and writes the same.
        Outcome told = Unpack(c.stream, c.thread_eof, c.lzw2, thread_crc, c.comp_thread_eof);
        EXPECT_EQ(told.result.damage, c.damage);
        EXPECT_EQ(told.output, outcome.output);
        // Not quiet, stderr stays empty only for undamaged streams and for the string running past
        // the chunk, whose 4,096 bytes still match the stored CRC.
        EXPECT_EQ(told.err.empty(), c.damage == Damage::kNone || std::string(c.label).starts_with("the last string"));
    }
}

// Without translation the bytes are written as they are, whatever the
// settings ask.
TEST_F(UnpakShkTest, WritesTheBytesAsTheyAreWithoutTranslation) {
    // These settings translate a CR into CR LF, as the first unpack shows.
    codecs_.options.transfrom = 0;
    codecs_.options.transto = -1;
    const Bytes data = Text("one\rtwo\r");
    Outcome translated = Unpack(lzwtest::EncodeLzw1(data), static_cast<fourbyt>(data.size()));
    EXPECT_EQ(translated.output, Text("one\r\ntwo\r\n"));
    Outcome as_they_are = Unpack(lzwtest::EncodeLzw1(data), static_cast<fourbyt>(data.size()), false, 0, {},
                                 O_WRONLY | O_CREAT | O_TRUNC, {.translate = false});
    // With translate off, the settings are ignored and the count written is the raw length.
    EXPECT_EQ(as_they_are.output, data);
    EXPECT_EQ(as_they_are.result.written, data.size());
    // With LF as this system's line end.
    Outcome lf = Unpack(lzwtest::EncodeLzw1(data), static_cast<fourbyt>(data.size()), false, 0, {},
                        O_WRONLY | O_CREAT | O_TRUNC, {.lf_line_ends = true});
    // With LF line ends, the same settings turn each CR into a single LF.
    EXPECT_EQ(lf.output, Text("one\ntwo\n"));
}

// Only checks that a randomly damaged stream never writes past thread_eof; an exception escaping
// unpak_SHK would fail the test.
TEST_F(UnpakShkTest, SurvivesMutatedStreams) {
    codecs_.options.verbose = false;
    const Bytes data = Cat({Prose(20000, 22), Repeat(5000, 0xDB), Noise(3000, 23)});
    const Bytes originals[] = {lzwtest::EncodeLzw1(data),
                               lzwtest::EncodeLzw2(data, {{}, {.clear_at = {10}}, {.lzw = false}})};
    // Four bytes of noise per round choose where and how each mutation happens, so every round is
    // the same on every run.
    Bytes mutation_state = Noise(4 * 300, 24);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool lzw2 = round % 2 == 1;
        Bytes stream = originals[lzw2 ? 1 : 0];
        const onebyt* pick = &mutation_state[4 * static_cast<std::size_t>(round)];
        // A 16-bit value scaled to the stream: 0x8000 puts the first changed byte halfway through.
        const std::size_t at = (pick[0] | pick[1] << 8) * stream.size() / 65536;
        // One to four bytes, seven apart, wrapping around at the stream's end.
        for (int i = 0; i < 1 + pick[2] % 4; ++i) {
            const std::size_t where = (at + static_cast<std::size_t>(i) * 7) % stream.size();
            // Setting the low bit makes the mask nonzero, so each chosen byte really changes.
            stream[where] ^= static_cast<onebyt>(pick[3] | 1);
        }
        Outcome outcome = Unpack(stream, static_cast<fourbyt>(data.size()), lzw2,
                                 lzwtest::Lzw2ThreadCrc(data));
        EXPECT_LE(outcome.output.size(), data.size());
    }
}

TEST_F(UnpakShkTest, FailsOnShortReadsAndWrites) {
    const std::vector<ChunkForm> plain(40, {.rle = false, .lzw = false});
    const Bytes plain40 = lzwtest::EncodeLzw1(Noise(40 * 4096, 25), plain);
    const Bytes truncated(plain40.begin(), plain40.begin() + 70000);
    // The stream is 25 bytes but comp_thread_eof promises 100.
    EXPECT_EQ(FatalMessage(lzwtest::EncodeLzw1(Repeat(4096, 0)), 4096, 100),
              "Bad read during uncompress");
    // The file holds 70,000 of the 163,964 bytes comp_thread_eof promises, and the decoder reports
    // this with a message different from the 25-byte case.
    EXPECT_EQ(FatalMessage(truncated, 40 * 4096, static_cast<fourbyt>(plain40.size())),
              "Unable to read [middle]");
    // The output file is opened read-only, so the first write of decoded data fails.
    EXPECT_EQ(FatalMessage(lzwtest::EncodeLzw1(Repeat(4096, 0)), 4096, 25, O_RDONLY), "Bad write");
}

}  // namespace
}  // namespace tarlo
