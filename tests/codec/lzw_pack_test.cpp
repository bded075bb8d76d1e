// pak_SHK: exact LZW/1 streams, the run-length encoder, the chunk choices,
// the store fall-back, the spinner, failures, and round trips via unpak_SHK.
#include "codec/lzw_pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_unpack.h"
#include "support/run_tarlo.h"
#include "support/sample_data.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

using fixture::BinaryLike;
using fixture::RandomBytes;
using fixture::TextLike;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string bytes;
    for (std::size_t i = 0; i < times; ++i) bytes += piece;
    return bytes;
}

struct Packed {
    int method = -1;
    fourbyt packed_size = 0;
    std::string thread;  // the packed_size bytes written at the archive's start position
    off_t end = -1;      // where the archive was left, from the start position
    std::string out;     // standard output during the call
};

class PakShk : public testing::Test {
protected:
    // Both files start with bytes that are not part of the data, so that
    // the positions at entry are not 0.
    static constexpr const char* kSourceLead = "source lead-in";
    static constexpr const char* kArchiveLead = "NuFile and records before the thread";

    Packed Pack(const std::string& data) {
        const std::string source_lead = kSourceLead;
        const std::string archive_lead = kArchiveLead;
        auto source_path = dir_.Write("source", source_lead + data);
        auto archive_path = dir_.Write("archive", archive_lead);
        int source = ::open(source_path.c_str(), O_RDONLY);
        int archive = ::open(archive_path.c_str(), O_RDWR);
        EXPECT_GE(source, 0);
        EXPECT_GE(archive, 0);
        ::lseek(source, static_cast<off_t>(source_lead.size()), SEEK_SET);
        ::lseek(archive, 0, SEEK_END);

        Packed packed;
        FdSource from(source);
        FdSink to(archive);
        testing::internal::CaptureStdout();
        const PackResult result = pak_SHK(codecs_, from, to, static_cast<fourbyt>(data.size()));
        packed.out = testing::internal::GetCapturedStdout();
        packed.method = result.method;
        packed.packed_size = result.packed_size;
        packed.end = ::lseek(archive, 0, SEEK_CUR) - static_cast<off_t>(archive_lead.size());
        ::close(source);
        ::close(archive);

        std::string file = fixture::ReadFile(archive_path);
        EXPECT_EQ(file.substr(0, archive_lead.size()), archive_lead);
        packed.thread = file.substr(archive_lead.size(), packed.packed_size);
        return packed;
    }

    // Expands an LZW/1 thread of a file of length bytes; the decoder's
    // warnings would show on standard error.
    std::string Unpack(const std::string& thread, std::size_t length) {
        auto thread_path = dir_.Write("thread", thread);
        auto output_path = dir_.Write("output", "");
        int archive = ::open(thread_path.c_str(), O_RDONLY);
        int output = ::open(output_path.c_str(), O_WRONLY);
        EXPECT_GE(archive, 0);
        EXPECT_GE(output, 0);
        FdSource from(archive);
        FdSink to(output);
        testing::internal::CaptureStderr();
        unpak_SHK(codecs_, from, to, static_cast<fourbyt>(thread.size()), static_cast<fourbyt>(length), 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ::close(archive);
        ::close(output);
        return fixture::ReadFile(output_path);
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
};

TEST_F(PakShk, KnownStreams) {
    struct Case {
        const char* label;
        std::string data;
        std::string stream;
    };
    const Case cases[] = {
        // One chunk: sixteen triples DB 00 FF (RLE length 48), 18 bytes of codes.
        {"4,096 zero bytes", std::string(4096, '\0'),
         Bytes({0x00, 0x00, 0x00, 0xDB, 0x30, 0x00, 0x01, 0xDB, 0x00, 0xFC, 0x0B, 0x38, 0x50, 0x20,
                0xC1, 0x83, 0x06, 0x13, 0x16, 0x5C, 0x88, 0x90, 0xA1, 0x42, 0x82})},
        // The CRC covers the 3,192 zero bytes of padding too; the second
        // chunk is 904 bytes of 0x41 and the padding (RLE length 51).
        {"5,000 bytes of 0x41", std::string(5000, 'A'),
         Bytes({0x69, 0xBB, 0x00, 0xDB, 0x30, 0x00, 0x01, 0xDB, 0x82, 0xFC, 0x0B, 0x38, 0x50, 0x20,
                0xC1, 0x83, 0x06, 0x13, 0x16, 0x5C, 0x88, 0x90, 0xA1, 0x42, 0x82, 0x33, 0x00, 0x01,
                0xDB, 0x82, 0xFC, 0x0B, 0x38, 0x50, 0x60, 0xC0, 0x43, 0xDB, 0x00, 0x0C, 0x54, 0x98,
                0x70, 0xA1, 0xC3, 0x86, 0x10, 0x19, 0x4A, 0x7C, 0x28, 0xF1, 0x0E})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Packed packed = Pack(c.data);
        EXPECT_EQ(packed.method, 2);
        EXPECT_EQ(packed.packed_size, c.stream.size());
        EXPECT_EQ(packed.end, static_cast<off_t>(c.stream.size()));
        EXPECT_EQ(packed.thread, c.stream);
        EXPECT_EQ(packed.out, "");
        EXPECT_EQ(Unpack(packed.thread, c.data.size()), c.data);
    }
}

TEST(DoRle, Runs) {
    struct Case {
        const char* label;
        std::string run;
        std::string encoded;
    };
    const Case cases[] = {
        {"three 0x41", std::string(3, 'A'), "AAA"},
        {"four 0x41", std::string(4, 'A'), Bytes({0xDB, 0x41, 0x03})},
        {"one 0xDB", std::string(1, '\xDB'), Bytes({0xDB, 0xDB, 0x00})},
        {"two 0xDB", std::string(2, '\xDB'), Bytes({0xDB, 0xDB, 0x01})},
        {"three 0xDB", std::string(3, '\xDB'), Bytes({0xDB, 0xDB, 0x02})},
        {"four 0xDB", std::string(4, '\xDB'), Bytes({0xDB, 0xDB, 0x03})},
        {"256 0x41", std::string(256, 'A'), Bytes({0xDB, 0x41, 0xFF})},
        {"257 0x41", std::string(257, 'A'), Bytes({0xDB, 0x41, 0xFF, 0xDB, 0x41, 0x00})},
        {"300 0x41", std::string(300, 'A'), Bytes({0xDB, 0x41, 0xFF, 0xDB, 0x41, 0x2B})},
        {"4,096 0x41", std::string(4096, 'A'), Repeat(Bytes({0xDB, 0x41, 0xFF}), 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rest of the block alternates 1 and 2, which encode as themselves.
        std::string block = c.run;
        while (block.size() < 4096) block.push_back(static_cast<char>(1 + (block.size() & 1)));
        std::string expected = c.encoded + block.substr(c.run.size());
        std::vector<onebyt> out(8192 + 16, 0xEE);
        int length = do_RLE(reinterpret_cast<const onebyt*>(block.data()), out.data());
        ASSERT_EQ(length, static_cast<int>(expected.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), expected.size()), expected);
    }
}

// Runs of every length at every alignment, escape bytes among them: the
// encoder, which looks at several bytes at once, agrees with the plain one
// of the test encoders, which looks at one at a time.
TEST(DoRle, AgreesWithTheByteAtATimeEncoder) {
    std::mt19937 random(9);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<onebyt> block;
        const unsigned longest = 1 + random() % (round % 3 == 0 ? 600 : 8);
        while (block.size() < 4096) {
            const onebyt c = random() % 5 == 0 ? 0xDB : static_cast<onebyt>('a' + random() % 4);
            block.insert(block.end(), 1 + random() % longest, c);
        }
        block.resize(4096);
        std::vector<onebyt> out(8192 + 16);
        const int length = do_RLE(block.data(), out.data());
        out.resize(static_cast<std::size_t>(length));
        ASSERT_EQ(out, lzwtest::RleEncode(block.data()));
    }
}

TEST(DoRle, AgreesOnMostlyPlainBlocks) {
    // Bytes of every value with a run or an escape byte here and there, at
    // every offset from the blocks of bytes the encoder tests at once.
    std::mt19937 random(10);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<onebyt> block;
        const unsigned rarity = 2 + round % 40;
        while (block.size() < 4096) {
            const auto c = static_cast<onebyt>(random() % rarity == 0 ? 0xDB : random());
            block.insert(block.end(), random() % rarity == 0 ? 1 + random() % 9 : 1, c);
        }
        block.resize(4096);
        std::vector<onebyt> out(8192 + 16);
        const int length = do_RLE(block.data(), out.data());
        out.resize(static_cast<std::size_t>(length));
        ASSERT_EQ(out, lzwtest::RleEncode(block.data()));
    }
}

TEST(DoLzw, CodesThatOverflowTheChunk) {
    // Noise makes a 9-bit-or-wider code for almost every byte. The shortest
    // prefix that no longer fits fails on its last code alone; the whole
    // block fails in the middle.
    std::string noise = RandomBytes(4096, 5);
    const auto* data = reinterpret_cast<const onebyt*>(noise.data());
    LzwPacker packer;
    std::vector<onebyt> lbuf(LzwPacker::kLbufSize);
    int count = 1;
    int result = 0;
    for (; count <= 4096; ++count) {
        packer.ClearTab();
        result = packer.do_LZW(data, count, lbuf.data());
        if (result < 0 || result > 4096) break;
        EXPECT_GE(result, count) << count;
    }
    ASSERT_LE(count, 4096);
    EXPECT_EQ(result, LzwPacker::kLastCodeTooLong);
    packer.ClearTab();
    EXPECT_EQ(packer.do_LZW(data, 4096, lbuf.data()), -1);
}

TEST_F(PakShk, EmptySourceIsStored) {
    Packed packed = Pack("");
    EXPECT_EQ(packed.method, 0);
    EXPECT_EQ(packed.packed_size, 0u);
    EXPECT_EQ(packed.end, 0);
    EXPECT_EQ(packed.out, "");
}

TEST_F(PakShk, DataThatDoesNotShrinkIsStored) {
    const std::string data = RandomBytes(10000, 1);
    for (twobyt verbose : {0, 1}) {
        SCOPED_TRACE(verbose);
        codecs_.options.verbose = verbose != 0;
        Packed packed = Pack(data);
        EXPECT_EQ(packed.method, 0);
        EXPECT_EQ(packed.packed_size, 10000u);
        EXPECT_EQ(packed.end, 10000);
        EXPECT_EQ(packed.thread, data);
        EXPECT_EQ(packed.out, verbose ? "storing..." : "");
    }
}

TEST_F(PakShk, BlockWhoseRunLengthFormIsLongerIsCodedRaw) {
    // Every 0xDB costs three bytes in run-length form: 2,048 of them make 8,192.
    const std::string data = Repeat(Bytes({0xDB, 0x01}), 2048);
    Packed packed = Pack(data);
    EXPECT_EQ(packed.method, 2);
    EXPECT_EQ(packed.packed_size, 150u);
    EXPECT_EQ(packed.thread.substr(0, 7), Bytes({0x9F, 0x53, 0x00, 0xDB, 0x00, 0x10, 0x01}));
    EXPECT_EQ(Unpack(packed.thread, data.size()), data);
}

TEST_F(PakShk, ChunkIsLzwCodedUnlessThatMakesItLonger) {
    // A noisy start and a run of zeros. With 231 noisy bytes the codes take
    // exactly as many bytes as the run-length form (279); with 232 they take
    // one byte more than it (281 against 280), and the chunk is written
    // without LZW.
    auto block = [](int noisy) {
        std::string bytes;
        std::uint32_t x = 1;
        for (int i = 0; i < noisy; ++i) {
            x = (x * 1103515245u + 12345u) & 0x7FFFFFFF;
            bytes.push_back(static_cast<char>((x >> 16) & 0x7F));
        }
        bytes.resize(4096, '\0');
        return bytes;
    };
    struct Case {
        int noisy;
        std::string headers;  // stream header and chunk header
        fourbyt packed_size;
    };
    const Case cases[] = {
        {231, Bytes({0x12, 0xB0, 0x00, 0xDB, 0x17, 0x01, 0x01}), 4 + 3 + 279},
        {232, Bytes({0xC7, 0xA3, 0x00, 0xDB, 0x18, 0x01, 0x00}), 4 + 3 + 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noisy);
        const std::string data = block(c.noisy);
        Packed packed = Pack(data);
        EXPECT_EQ(packed.method, 2);
        EXPECT_EQ(packed.packed_size, c.packed_size);
        EXPECT_EQ(packed.thread.substr(0, 7), c.headers);
        EXPECT_EQ(Unpack(packed.thread, data.size()), data);
    }
    // Written without LZW, the chunk's data is its run-length form: the
    // noise (which has no runs) and two triples for the 3,864 zeros.
    Packed plain = Pack(block(232));
    EXPECT_EQ(plain.thread.substr(7), block(232).substr(0, 232) + Repeat(Bytes({0xDB, 0x00, 0xFF}), 15) +
                                          Bytes({0xDB, 0x00, 0x17}));
}

TEST_F(PakShk, SpinsEveryFifteenChunksEvenWhenQuiet) {
    static const char marks[] = "/-\\|";
    struct Case {
        std::size_t size;
        int spins;
    };
    const Case cases[] = {{14 * 4096, 0}, {15 * 4096, 1}, {15 * 4096 + 1, 1}, {30 * 4096, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The mark carries on from earlier calls: see where it stands.
        testing::internal::CaptureStdout();
        codecs_.reporter.Spin();
        std::string shown = testing::internal::GetCapturedStdout();
        ASSERT_EQ(shown.size(), 2u);
        int position = static_cast<int>(std::string(marks).find(shown[0]));
        std::string expected;
        for (int i = 1; i <= c.spins; ++i) expected += std::string(1, marks[(position + i) % 4]) + "\b";

        Packed packed = Pack(TextLike(c.size, 3));
        EXPECT_EQ(packed.method, 2);
        EXPECT_EQ(packed.out, expected);
    }
}

TEST_F(PakShk, RoundTrips) {
    struct Case {
        const char* kind;
        std::size_t size;
    };
    const Case cases[] = {
        {"text", 0},     {"text", 1},     {"text", 4095},     {"text", 4096},     {"text", 4097},
        {"text", 100000}, {"text", 1 << 20}, {"binary", 1},    {"binary", 4095},  {"binary", 4096},
        {"binary", 4097}, {"binary", 100000}, {"binary", 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
        const std::string data = std::string(c.kind) == "text" ? TextLike(c.size, 7) : BinaryLike(c.size, 9);
        Packed packed = Pack(data);
        EXPECT_LE(packed.packed_size, data.size());
        EXPECT_EQ(packed.end, static_cast<off_t>(packed.packed_size));
        if (packed.method == 0) {
            EXPECT_EQ(packed.thread, data);
        } else {
            ASSERT_EQ(packed.method, 2);
            EXPECT_EQ(Unpack(packed.thread, data.size()), data);
        }
    }
}

TEST_F(PakShk, MatchesTheReferenceCoder) {
    // The packer codes a chunk one of two ways, chosen by how the chunk
    // before it coded; both must give the reference coder's stream. Small
    // alphabets make long strings and crowded tables; text and noise in
    // turn switch between the ways in both directions.
    auto smallAlphabet = [](std::size_t size, unsigned symbols, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>('a' + random() % symbols);
        return bytes;
    };
    std::string turns;
    for (unsigned i = 0; i < 8; ++i) turns += TextLike(12000 + 1000 * i, i) + RandomBytes(6000 + 500 * i, i);
    const std::pair<const char*, std::string> cases[] = {
        {"text", TextLike(300000, 11)},
        {"binary", BinaryLike(300000, 12)},
        {"text and noise in turn", turns},
        {"two symbols", smallAlphabet(40000, 2, 1)},
        {"three symbols", smallAlphabet(40000, 3, 2)},
        {"seventeen symbols", smallAlphabet(60000, 17, 3)},
    };
    for (const auto& [label, data] : cases) {
        SCOPED_TRACE(label);
        Packed packed = Pack(data);
        ASSERT_EQ(packed.method, 2);
        const lzwtest::Bytes expected = lzwtest::EncodeLzw1(lzwtest::Bytes(data.begin(), data.end()));
        EXPECT_EQ(packed.thread, std::string(expected.begin(), expected.end()));
    }
}

TEST_F(PakShk, Failures) {
    auto file = [this](const char* name, const std::string& bytes, int flags) {
        return ::open(dir_.Write(name, bytes).c_str(), flags);
    };
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    struct Case {
        const char* message;
        int source;
        int archive;
        fourbyt length;
    };
    const Case cases[] = {
        {"Bad seek (srcposn)", pipe_ends[0], file("a1", "", O_RDWR), 10},
        {"Bad seek (startposn)", file("s2", "0123456789", O_RDONLY), pipe_ends[1], 10},
        {"Source read failed", file("s3", "0123456789", O_RDONLY), file("a3", "", O_RDWR), 11},
        {"Dest hdr write failed", file("s4", std::string(10000, 'x'), O_RDONLY), file("a4", "", O_RDONLY), 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            FdSource from(c.source);
            FdSink to(c.archive);
            pak_SHK(codecs_, from, to, c.length);
            ADD_FAILURE() << "pak_SHK returned";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.procedure(), "pak_SHK");
        }
        ::close(c.source);
        ::close(c.archive);
    }
}

}  // namespace
}  // namespace tarlo
