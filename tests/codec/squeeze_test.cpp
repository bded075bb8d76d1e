// unpak_SQU: round trips through the test encoder, the run-length stage and
// its remembered byte, translation, damaged trees and streams, and where the
// source is left afterwards.
#include "codec/squeeze.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"
#include "support/test_codecs.h"

namespace {

using fixture::SqueezeSymbols;
using fixture::SqWord;

// What one call to unpak_SQU left behind: the bytes in the output file, whatever it printed to
// stderr, where the source descriptor was left, and the result it returned.
struct Expanded {
    std::string out;
    std::string err;
    off_t position = -1;  // of the source after the call
    tarlo::UnpackResult result;
};

// Each test gets a fresh temporary directory for the "in" and "out" files, and a codecs_ object
// whose options the tests set before calling Expand.
class Squeeze : public ::testing::Test {
protected:
    // Expands the length bytes of stream that follow prefix in a file whose
    // stream is followed by suffix; length -1 means the whole stream.
    Expanded Expand(const std::string& stream, long length = -1, const std::string& prefix = "",
                    const std::string& suffix = "", const tarlo::UnpackOptions& options = {}) {
        // With the default length of -1 the whole stream is decoded, so the length sent to
        // unpak_SQU equals stream.size().
        if (length < 0) length = static_cast<long>(stream.size());
        // The file is laid out as prefix, stream, suffix. Only the stream part lies inside the
        // length, which lets the tests check that the decoder neither reads bytes before its start
        // nor reads past its length.
        fixture::WriteFile(dir_ / "in", prefix + stream + suffix);
        int source = ::open((dir_ / "in").c_str(), O_RDONLY);
        int destination = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(source, 0);
        EXPECT_GE(destination, 0);
        // Moves the source to the first byte of the stream, as a caller would after reading a
        // header. The check makes sure the seek landed there, for example at offset 6 for the
        // prefix "prefix".
        EXPECT_EQ(::lseek(source, static_cast<off_t>(prefix.size()), SEEK_SET), static_cast<off_t>(prefix.size()));
        Expanded result;
        // Capture starts before the call so that any warning or damage message unpak_SQU prints
        // ends up in result.err.
        testing::internal::CaptureStderr();
        tarlo::FdSource from(source);
        tarlo::FdSink to(destination);
        result.result = tarlo::unpak_SQU(codecs_, from, to, static_cast<tarlo::fourbyt>(length), options);
        result.err = testing::internal::GetCapturedStderr();
        result.position = ::lseek(source, 0, SEEK_CUR);
        ::close(source);
        ::close(destination);
        // The output is read only after both descriptors are closed.
        result.out = dir_.Read("out");
        // Holds for every call, including broken and early-ending streams. With prefix "prefix"
        // and length 4, the source must end at offset 10.
        EXPECT_EQ(result.position, static_cast<off_t>(prefix.size()) + length);
        return result;
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
};

// Bytes that neither repeat nor favour any value much.
std::string Mixed(std::size_t size) {
    std::string data;
    unsigned state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // One linear congruential step. Bits 16 and up choose 'a' about one time in seven;
        // otherwise bits 8 to 15 give the byte.
        state = state * 1103515245u + 12345u;
        data += static_cast<char>((state >> 16) % 7 == 0 ? 'a' : (state >> 8) & 0xFF);
    }
    return data;
}

// Lets the tests write byte values such as 0x90 or 0xFF directly. Each int is cut down to a char.
std::string Bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

// The exact text unpak_SQU prints when the tree cannot be read and quiet is not set.
const std::string kInvalidTree = "Tarlo: usq: archived file has invalid decode tree\n";

TEST_F(Squeeze, ExpandsWhatTheEncoderSqueezed) {
    std::string every_byte;
    // Two passes give 512 bytes in which each of the 256 values appears twice, so the tree needs a
    // leaf for every byte.
    for (int round = 0; round < 2; ++round) {
        for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);
    }
    const struct {
        const char* label;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte", "A"},
        {"text", "Hello, World\rsecond line\r"},
        {"a run", "xAAAAAAAAAAy"},
        {"runs longer than 255", std::string(1000, 'z') + "end"},
        {"escape bytes, alone and in a row", Bytes({0x90, 'a', 0x90, 0x90, 0x90, 0x90, 'b'})},
        {"a run after an escaped byte", Bytes({'q', 0x90, 'q', 'q', 'q', 'q'})},
        {"every byte value: a tree of 256 nodes", every_byte},
        {"larger than the buffers", Mixed(40000)},
    };
    // A transfrom of -1 asks for no translation and gives no warning, so the bytes come back
    // exactly as they went in.
    codecs_.options.transfrom = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Expanded result = Expand(fixture::Squeeze(c.data));
        EXPECT_EQ(result.out, c.data);
        EXPECT_EQ(result.err, "");
    }
    // The squeezed form of every_byte starts with the node count 256, the largest count the
    // decoder accepts.
    EXPECT_EQ(fixture::Squeeze(every_byte).substr(0, 2), SqWord(256));
}

TEST_F(Squeeze, HandMadeTreeOfOneNode) {
    // Node 0: 'A' for a 0 bit, the end for a 1 bit; 0x04 holds the bits 0, 0, 1.
    Expanded result = Expand(SqWord(1) + SqWord(-66) + SqWord(-257) + "\x04");
    // A leaf stores -(symbol+1). So -66 is 'A' (65) and -257 is 256, the end symbol. The code byte
    // 0x04 is read from its lowest bit upward.
    EXPECT_EQ(result.out, "AA");
    EXPECT_EQ(result.err, "");
}

// The 0x90 escape followed by a count n repeats the remembered byte n-1 more times. A count of 0
// writes one literal 0x90.
TEST_F(Squeeze, RunLengthStage) {
    const struct {
        const char* label;
        std::vector<int> symbols;
        std::string expected;
    } cases[] = {
        {"count 5 repeats four more", {'A', 0x90, 5}, "AAAAA"},
        {"count 1 adds nothing", {'A', 0x90, 1}, "A"},
        {"count 0 is an escaped 0x90 that is not remembered", {'A', 0x90, 0, 0x90, 3}, Bytes({'A', 0x90, 'A', 'A'})},
        {"count 255", {'b', 0x90, 255}, std::string(255, 'b')},
        {"escape as the last symbol writes nothing", {'c', 0x90}, "c"},
    };
    codecs_.options.transfrom = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The symbols go into the stream as listed, so each 0x90 acts as an escape. In "count 0",
        // 0x90 0 writes 0x90 but 'A' stays remembered, so 0x90 3 then adds two more 'A's.
        Expanded result = Expand(SqueezeSymbols(c.symbols));
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
    }
}

// Each Expand is a separate unpak_SQU call, yet the byte remembered for runs carries over from one
// call to the next.
TEST_F(Squeeze, RemembersTheLastByteAcrossStreams) {
    codecs_.options.transfrom = -1;
    EXPECT_EQ(Expand(SqueezeSymbols({'x', 'y', 'Q'})).out, "xyQ");
    // Neither an invalid tree nor an empty stream forgets it.
    EXPECT_EQ(Expand(SqWord(300)).err, kInvalidTree);
    EXPECT_EQ(Expand(SqWord(0)).out, "");
    // This stream has no byte of its own. 0x90 4 repeats the remembered 'Q' three times.
    EXPECT_EQ(Expand(SqueezeSymbols({0x90, 4})).out, "QQQ");
}

TEST_F(Squeeze, TranslatesLineEndsByTransfrom) {
    // The escape with count 10 (0x0A) repeats '\n' nine more times, giving ten line ends. The '\r'
    // shows that a CR is never turned into anything else.
    const std::vector<int> symbols = {'A', '\n', 0x90, 0x0A, '\r', 'B'};
    // A, the line end ten times, then CR and B.
    auto expect = [](char line_end) {
        std::string text = "A";
        text.append(10, line_end);
        return text + "\rB";
    };
    const struct {
        std::int16_t transfrom;
        std::string expected;
        std::string err;
    } cases[] = {
        {-1, expect('\n'), ""},
        {0, expect('\n'), ""},
        {1, expect('\r'), ""},
        {2, expect('\r'), ""},
        {5, expect('\n'),
         "Tarlo: unknown translation type 5\nTarlo: assuming conversion from CR\n"},
        {-3, expect('\n'),
         "Tarlo: unknown translation type -3\nTarlo: assuming conversion from CR\n"},
    };
    // Per the table, transfrom 1 and 2 turn LF into CR, while 0 and -1 leave it alone. Any other
    // value warns and is treated like 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transfrom);
        codecs_.options.transfrom = c.transfrom;
        codecs_.options.transto = 1;  // plays no part here
        Expanded result = Expand(SqueezeSymbols(symbols));
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, c.err);
        // The call does not write the translation type back into codecs_.options.
        EXPECT_EQ(codecs_.options.transfrom, c.transfrom);
    }
}

// The warning is printed again on each call with the bad type, not only on the first.
TEST_F(Squeeze, OutOfRangeTranslationWarnsForEveryStream) {
    codecs_.options.transfrom = 9;
    const std::string warning = "Tarlo: unknown translation type 9\nTarlo: assuming conversion from CR\n";
    EXPECT_EQ(Expand(SqueezeSymbols({'a'})).err, warning);
    EXPECT_EQ(Expand(SqueezeSymbols({'b'})).err, warning);
}

// Damage ends the stream quietly where the tree allows, and the result says
// what ended it: an invalid tree or code (broken), or the input running out
// before the end symbol (ended early).
TEST_F(Squeeze, DamagedTreesAndStreams) {
    using tarlo::Damage;
    // Count 1, then node 0 gives 'A' for a 0 bit and the end symbol for a 1 bit, the same tree as
    // HandMadeTreeOfOneNode.
    const std::string one_node_a = SqWord(1) + SqWord(-66) + SqWord(-257);
    const struct {
        const char* label;
        std::string stream;
        long length;  // -1: the whole stream
        std::string suffix;
        std::string expected;
        std::string err;
        // The damage unpak_SQU must report for the case, whether quiet or not.
        Damage damage;
    } cases[] = {
        {"0 nodes: empty", SqWord(0), -1, "", "", "", Damage::kNone},
        {"0 nodes with code bytes: the preset root ends it", SqWord(0) + Bytes({0xFF, 0x00, 0x12}), -1, "", "", "",
         Damage::kNone},
        {"256 nodes is a valid count", SqWord(256) + std::string(1024, '\xFF') + Bytes({0}), -1, "",
         std::string(8, '\0'), "", Damage::kEndedEarly},
        {"257 nodes", SqWord(257) + one_node_a + "\x04", -1, "", "", kInvalidTree, Damage::kBrokenStream},
        {"a negative count", SqWord(-1) + one_node_a + "\x04", -1, "", "", kInvalidTree, Damage::kBrokenStream},
        {"no bytes at all", "", -1, "", "", kInvalidTree, Damage::kBrokenStream},
        {"half a count", "\x01", -1, "", "", kInvalidTree, Damage::kBrokenStream},
        {"tree cut short", SqWord(2) + SqWord(1) + SqWord(-66), -1, "", "", kInvalidTree, Damage::kBrokenStream},
        {"tree cut short by the length", one_node_a + "\x04", 4, "", "", kInvalidTree, Damage::kBrokenStream},
        {"child index beyond the count ends it", SqWord(1) + SqWord(7) + SqWord(-66) + "\x03\x02", -1, "",
         "AA", "", Damage::kBrokenStream},
        {"a leaf beyond the end symbol ends it", SqWord(1) + SqWord(-300) + SqWord(-66) + "\x01", -1, "", "A", "",
         Damage::kBrokenStream},
        {"child index far outside the table", SqWord(1) + SqWord(32767) + SqWord(-66) + "\x01", -1, "", "A", "",
         Damage::kBrokenStream},
        {"no end symbol: stops at the last byte", one_node_a.substr(0, 4) + SqWord(-67) + Bytes({0, 0}), -1, "",
         std::string(16, 'A'), "", Damage::kEndedEarly},
        {"bytes beyond the length are not decoded", one_node_a.substr(0, 4) + SqWord(-67) + Bytes({0}), -1,
         std::string("\x00\x00\x00", 3), std::string(8, 'A'), "", Damage::kEndedEarly},
        {"a length cutting the code bits", one_node_a.substr(0, 4) + SqWord(-67) + std::string(3, '\0'), 7, "",
         std::string(8, 'A'), "", Damage::kEndedEarly},
        {"a tree whose nodes lead to each other", SqWord(2) + SqWord(1) + SqWord(1) + SqWord(0) + SqWord(0) +
         std::string(100, '\x55'), -1, "", "", "", Damage::kEndedEarly},
    };
    codecs_.options.transfrom = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The "prefix" puts the stream at offset 6, so Expand's position check also covers damaged
        // streams. In "256 nodes is a valid count", every child word 0xFFFF is -1, a leaf for byte
        // 0. The one code byte 0 then gives eight NULs, and the input ends before any end symbol.
        Expanded result = Expand(c.stream, c.length, "prefix", c.suffix);
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.result.damage, c.damage);
        // written matches what reached the file, even when the stream stopped on damage.
        EXPECT_EQ(result.result.written, c.expected.size());
        // Quiet, the decoder leaves its message to the caller.
        Expanded quiet = Expand(c.stream, c.length, "prefix", c.suffix, {.quiet = true});
        EXPECT_EQ(quiet.out, c.expected);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.result.damage, c.damage);
    }
}

// The result counts the bytes expanded and sums them (the check value of
// the SQ file header), with their CRC when asked for, all before any
// translation; without translation the bytes go out as they are.
TEST_F(Squeeze, CountsAndChecksTheBytesBeforeTranslation) {
    // The 300 trailing line feeds make translation change many bytes, so output that was counted
    // before translation differs visibly from output counted after it.
    const std::string data = "one\ntwo\n" + Mixed(5000) + std::string(300, '\n');
    unsigned sum = 0;
    for (char c : data) sum += static_cast<unsigned char>(c);
    const std::string stream = fixture::Squeeze(data);
    std::string translated = data;
    // What transfrom 1 is expected to produce: every LF becomes CR.
    std::replace(translated.begin(), translated.end(), '\n', '\r');
    struct Case {
        const char* label;
        std::int16_t transfrom;
        bool translate;
        std::string expected;
    } cases[] = {
        {"no translation asked for", -1, true, data},
        {"from LF", 1, true, translated},
        {"from LF, but the bytes as they are", 1, false, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        codecs_.options.transfrom = c.transfrom;
        // With translate false, the bytes come out unchanged even though transfrom is 1. The
        // checksum and CRC are always taken from the untranslated data.
        Expanded result = Expand(stream, -1, "", "", {.translate = c.translate, .want_crc = true});
        EXPECT_TRUE(result.out == c.expected);
        EXPECT_EQ(result.result.damage, tarlo::Damage::kNone);
        EXPECT_EQ(result.result.written, data.size());
        EXPECT_EQ(result.result.checksum, static_cast<tarlo::twobyt>(sum));
        EXPECT_EQ(result.result.crc, fixture::ThreadCrc(data));
    }
}

// The decoder one bit at a time, as the format describes it, from the
// remembered byte last; without translation.
std::string ExpandBitByBit(const std::string& stream, char& last) {
    std::size_t at = 0;
    auto word = [&](int& value) {
        // Fails when fewer than two bytes remain. A word is little-endian and signed through
        // int16_t, so 0xFFFF reads as -1.
        if (stream.size() - at < 2) return false;
        value = static_cast<std::int16_t>(static_cast<unsigned char>(stream[at]) | stream[at + 1] << 8);
        at += 2;
        return true;
    };
    int count = 0;
    // A count below 0 or above 256 gives an empty result, as an invalid tree does in unpak_SQU.
    if (!word(count) || count < 0 || count > 256) return "";
    // Nodes that the tree does not fill keep both children at -257, which is the end symbol. So
    // with count 0 the root ends the stream at once.
    std::vector<std::array<int, 2>> node(257, {-257, -257});
    for (int k = 0; k < count; ++k) {
        if (!word(node[k][0]) || !word(node[k][1])) return "";
    }
    std::size_t bit = 8 * at;
    auto symbol = [&] {
        int index = 0;
        for (;; ++bit) {
            // Running out of bits in the middle of a code counts as the end symbol.
            if (bit >= 8 * stream.size()) return 256;
            const int child = node[index][(static_cast<unsigned char>(stream[bit / 8]) >> (bit % 8)) & 1];
            if (child < 0) {
                ++bit;
                // A leaf -(symbol+1) gives its symbol, for example -66 gives 65. Any symbol above
                // 256 is clamped to 256, so it ends the stream.
                return std::min(-(child + 1), 256);
            }
            if (child >= count) return 256;
            index = child;
        }
    };
    std::string out;
    for (int s = symbol(); s != 256; s = symbol()) {
        if (s != 0x90) {
            // Only bytes written as themselves become the remembered byte. Neither an escaped 0x90
            // nor a repeated run changes it.
            last = static_cast<char>(s);
            out += last;
            continue;
        }
        const int n = symbol();
        // An escape with no count after it ends the output and writes nothing.
        if (n == 256) break;
        if (n == 0) out += '\x90';
        else out.append(static_cast<std::size_t>(n - 1), last);
    }
    return out;
}

TEST_F(Squeeze, AgreesWithTheBitByBitDecoder) {
    codecs_.options.transfrom = -1;
    // The Expand call below leaves 'x' remembered in unpak_SQU. Starting the reference decoder
    // from 'x' keeps the two in step, and both then carry their byte through all 400 rounds.
    char last = 'x';
    EXPECT_EQ(Expand(SqueezeSymbols({'x'})).out, "x");
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string stream;
        if (round % 2 == 0) {
            // A sound tree over skewed symbols, escapes and runs among them,
            // with codes longer than one lookup; now and then cut short.
            std::vector<int> symbols(random() % 3000);
            // The bound is 1 << k, with k from 0 to 8, so small symbols are far more common. The
            // values still reach 255 and include 0x90.
            for (int& symbol : symbols) symbol = static_cast<int>(random() % (1u << (random() % 9)));
            stream = SqueezeSymbols(symbols, random() % 4 != 0);
        } else {
            // Any tree at all: children outside it, leaves beyond the end
            // symbol, nodes that lead back, and random code bits.
            // Trees of few leaves make codes longer than one lookup.
            const int count = static_cast<int>(random() % 257);
            // Each child is a leaf with a chance of leaves/16. Otherwise it is an index from 0 to
            // count+1, and the last two of those lie outside the tree.
            const unsigned leaves = 1 + random() % 16;
            stream = SqWord(count);
            for (int k = 0; k < 2 * count; ++k) {
                stream += SqWord(random() % 16 >= leaves ? static_cast<int>(random() % (count + 2))
                                                         : -1 - static_cast<int>(random() % 300));
            }
            // Up to 1999 random code bytes follow the tree.
            for (unsigned n = random() % 2000; n > 0; --n) stream += static_cast<char>(random());
        }
        SCOPED_TRACE(round);
        const std::string expected = ExpandBitByBit(stream, last);
        // ASSERT stops at the first mismatch. After that, the two remembered bytes could differ
        // and every later round would fail as well.
        ASSERT_EQ(Expand(stream).out, expected);
    }
}

TEST_F(Squeeze, LeavesTheSourceAtStartPlusLength) {
    // The stream ends early, yet the source moves over the whole length.
    codecs_.options.transfrom = -1;
    std::string stream = SqueezeSymbols({'z'});
    // The length covers the stream plus the 7 bytes of "padding". The 6-byte "header" comes before
    // the stream and "next" after it.
    Expanded result = Expand(stream + "padding", static_cast<long>(stream.size()) + 7, "header", "next");
    EXPECT_EQ(result.out, "z");
    // The stream ends at its end symbol, yet the source still moves to 6 + the stream size + 7.
    EXPECT_EQ(result.position, static_cast<off_t>(6 + stream.size() + 7));
}

// Each failure must throw a FatalError naming unpak_SQU, with the message shown in the table.
TEST_F(Squeeze, FailuresAreFatal) {
    const struct {
        const char* label;
        bool bad_source;
        const char* destination;
        const char* message;
    } cases[] = {
        {"no source", true, "out", "Can't fdopen() archive"},
        {"no destination", false, nullptr, "Can't fdopen() dest file"},
        {"a full device", false, "/dev/full", "Dest write failed"},
    };
    codecs_.options.transfrom = -1;
    fixture::WriteFile(dir_ / "in", SqueezeSymbols({'a', 'b'}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // -1 is never a valid descriptor, so the source cannot be opened.
        int source = c.bad_source ? -1 : ::open((dir_ / "in").c_str(), O_RDONLY);
        int destination = -1;
        if (c.destination != nullptr) {
            // An absolute path is used as given; any other path is taken inside the temporary
            // directory. Every write to /dev/full fails.
            std::string path = c.destination[0] == '/' ? c.destination : (dir_ / c.destination).string();
            destination = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        try {
            tarlo::FdSource from(source);
            tarlo::FdSink to(destination);
            tarlo::unpak_SQU(codecs_, from, to, 100);
            // Reached only if unpak_SQU returned without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const tarlo::FatalError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.procedure(), "unpak_SQU");
        }
        // Only descriptors that were actually opened are closed.
        if (source >= 0) ::close(source);
        if (destination >= 0) ::close(destination);
    }
}

}  // namespace
