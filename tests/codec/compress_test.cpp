// u_compress and u_decompress through temporary files: the known streams,
// every code the longest string the writer's table held,
// status 9, table clears, damaged and foreign headers, the thread limit, and
// streams exchanged with the compress and gzip programs.
#include "codec/compress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/fatal.h"
#include "codec/dispatch.h"
#include "support/codec_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

using Bytes = std::vector<onebyt>;
using fixture::Cat;
using fixture::HaveProgram;
using fixture::Noise;
using fixture::Text;

// Text-like data: words of a vocabulary chosen by the seed, spaces, line
// ends and now and then a number.
Bytes Prose(std::size_t count, unsigned seed) {
    // The vocabulary has 30 words, and the seed rotates which word each pick maps to.
    static const char* const kWords[] = {
        "the",   "archive", "of",    "a",      "thread", "record", "apple", "shrink", "data",  "chunk",
        "table", "code",    "string", "prefix", "and",   "to",     "is",    "byte",   "clear", "width",
        "group", "stream",  "reader", "writer", "slot",  "hash",   "ratio", "entry",  "file",  "disk"};
    constexpr unsigned kWordCount = sizeof kWords / sizeof kWords[0];
    Bytes bytes;
    bytes.reserve(count + 16);
    // The state starts from the seed, so each seed gives its own reproducible text.
    unsigned state = seed + 7;
    while (bytes.size() < count) {
        // This is a linear congruential step. Only the higher bits (>> 16) are used below, since
        // the low bits of such a generator repeat with short periods.
        state = state * 1103515245u + 12345u;
        // There are 36 outcomes: 30 mean a word, 3 a line end and 3 a number. Words therefore make
        // up about 5/6 of the picks.
        const unsigned pick = (state >> 16) % (kWordCount + 6);
        if (pick < kWordCount) {
            const std::string word = kWords[(pick + seed) % kWordCount];
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(' ');
        } else if (pick < kWordCount + 3) {
            bytes.push_back('\n');
        } else {
            const std::string number = std::to_string(state % 100000);
            bytes.insert(bytes.end(), number.begin(), number.end());
            bytes.push_back(' ');
        }
    }
    // The last word or number may run past count, so the result is cut to exactly count bytes.
    bytes.resize(count);
    return bytes;
}

// Prose, then noise, then prose again: the ratio falls on the noise, so the
// writer clears its table, and more than once.
Bytes Changing(std::size_t part) { return Cat({Prose(part, 1), Noise(part, 2), Prose(part, 3)}); }

// Groups of 9-bit codes as a block-mode writer lays them out: every group
// but the last is 9 bytes long, whatever number of codes it holds.
Bytes Groups9(std::initializer_list<std::vector<unsigned>> groups) {
    // Each group is packed least significant bit first into 11 zeroed bytes, which holds up to 9
    // codes of 9 bits (81 bits). Every group but the last is then cut or padded to 9 bytes.
    Bytes bytes;
    std::size_t index = 0;
    for (const std::vector<unsigned>& group : groups) {
        Bytes packed(9 + 2, 0);
        unsigned bit = 0;
        for (unsigned code : group) {
            for (unsigned k = 0; k < 9; ++k, ++bit) {
                if (code >> k & 1) packed[bit / 8] |= static_cast<onebyt>(1 << (bit % 8));
            }
        }
        // The last group keeps only the bytes its bits reach. Three codes, for example, are 27
        // bits, so (27 + 7) / 8 = 4 bytes.
        const bool last = ++index == groups.size();
        // A group of fewer than 8 codes is still padded to 9 bytes, because a reader skips to the
        // next group boundary and not to the next code.
        packed.resize(last ? (bit + 7) / 8 : 9);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    return bytes;
}

// One code of a block-mode stream and the offset of its string in the data.
struct Token {
    unsigned code;
    std::size_t offset;
};

// Reads the codes of a block-mode stream the way every compress reader does
// (groups of up to 8 codes; the width grows when the next table entry passes
// 2^n - 1; a clear code ends its group) and tracks string lengths.
struct CodeList {
    // Each token records a code and the data offset where its string begins. The other fields
    // summarize the whole stream.
    std::vector<Token> tokens;
    std::size_t longest = 0;  // the longest string
    unsigned largest = 0;     // the largest code
    std::size_t total = 0;    // the length of the data
    unsigned entries = 0;     // the reader's next free code at its highest
};

CodeList ReadCodes(const Bytes& stream) {
    // The low five bits of the third header byte are the widest code: 0x8C gives 12 and 0x90 gives
    // 16. Code 256 is always taken as a clear here, whatever the block-mode bit says.
    const unsigned maxbits = stream.at(2) & 0x1F;
    CodeList list;
    // Every entry starts at length 1, so the literals 0..255 need no setup.
    std::vector<std::size_t> lengthOf(65536, 1);
    // Codes begin after the 2-byte magic and the flag byte.
    std::size_t group = 3;
    unsigned bit = 0;
    unsigned width = 9;
    unsigned nextFree = 257;
    bool fresh = true;  // the next code follows a clear
    unsigned previous = 0;
    std::size_t offset = 0;
    while (group < stream.size()) {
        // A group is `width` bytes long, which is 8 codes of `width` bits. At 12 bits, for
        // example, that is 12 bytes and 96 bits. Only the final group may be shorter.
        const std::size_t groupBytes = std::min<std::size_t>(width, stream.size() - group);
        // If the rest of the group cannot hold a whole code, those bits are padding and reading
        // moves on to the next group.
        if (bit + width > groupBytes * 8) {
            group += groupBytes;
            bit = 0;
            continue;
        }
        unsigned code = 0;
        for (unsigned k = 0; k < width; ++k, ++bit) {
            code |= static_cast<unsigned>(stream[group + bit / 8] >> (bit % 8) & 1) << k;
        }
        list.tokens.push_back({code, offset});
        list.largest = std::max(list.largest, code);
        // A clear resets the width and the next free code, and it drops the rest of its group.
        if (code == 256) {
            width = 9;
            nextFree = 257;
            fresh = true;
            group += groupBytes;
            bit = 0;
            continue;
        }
        // A code equal to nextFree is being defined as it is used. Its string is the previous
        // string plus that string's first byte, so it is one byte longer.
        const std::size_t length = code == nextFree ? lengthOf[previous] + 1 : lengthOf[code];
        offset += length;
        list.longest = std::max(list.longest, length);
        // The first code after a clear defines nothing. Entries stop at 2^maxbits, which lets this
        // reader run past a writer's own limit.
        if (!fresh && nextFree < (1u << maxbits)) {
            lengthOf[nextFree] = lengthOf[previous] + 1;
            // Adding entry 2^width - 1 widens the codes: at 9 bits, entry 511 moves to 10 bits.
            // The group in progress is abandoned at that point, as in the reader this mirrors.
            if (nextFree == (1u << width) - 1 && width < maxbits) {
                ++width;
                group += groupBytes;
                bit = 0;
            }
            ++nextFree;
            // entries is the highest nextFree reached over the stream, counted across clears.
            list.entries = std::max(list.entries, nextFree);
        }
        fresh = false;
        previous = code;
    }
    // The summed string lengths are the number of bytes the stream expands to.
    list.total = offset;
    return list;
}

struct Packed {
    // A status of -1 and an end of -1 only mark fields not yet filled in by Pack.
    int status = -1;
    Bytes stream;
    fourbyt packedSize = 0;
    off_t end = -1;  // the archive position afterwards
    std::string err;
};

struct Unpacked {
    // -99 marks a result that u_decompress never returned, as happens when a Refusal is thrown.
    int result = -99;
    std::optional<int> quit;  // the status of a Refusal
    Bytes output;
    std::string err;
};

class CompressTest : public ::testing::Test {
protected:
    // Compresses data into an archive file that already holds lead.
    Packed Pack(const Bytes& data, int maxbits, const Bytes& lead = {}) {
        dir_.Write("source", std::string(data.begin(), data.end()));
        // The archive is written holding lead and then opened for appending. This checks that the
        // stream is written at the current position and not over the lead.
        dir_.Write("archive", std::string(lead.begin(), lead.end()));
        const int source = ::open((dir_ / "source").c_str(), O_RDONLY);
        const int archive = ::open((dir_ / "archive").c_str(), O_RDWR);
        EXPECT_GE(source, 0);
        EXPECT_GE(archive, 0);
        ::lseek(archive, 0, SEEK_END);
        Packed packed;
        // The poison value shows whether u_compress really stores the packed size.
        fourbyt packed_size = 0xDEADBEEF;
        FdSource from(source);
        FdSink to(archive);
        testing::internal::CaptureStderr();
        packed.status = u_compress(codecs_, from, to, static_cast<fourbyt>(data.size()), maxbits, "SOURCE", packed_size);
        packed.err = testing::internal::GetCapturedStderr();
        packed.packedSize = packed_size;
        // The file position after packing must lie just past the stream. The known-stream test
        // checks it against the length of lead plus stream.
        packed.end = ::lseek(archive, 0, SEEK_CUR);
        ::close(source);
        ::close(archive);
        const std::string written = dir_.Read("archive");
        // Only the bytes after lead are the stream.
        packed.stream.assign(written.begin() + static_cast<long>(lead.size()), written.end());
        return packed;
    }

    // Expands comp_thread_eof bytes from offset in a file holding contents.
    Unpacked Unpack(const Bytes& contents, std::optional<fourbyt> comp_thread_eof = {}, off_t offset = 0) {
        dir_.Write("thread", std::string(contents.begin(), contents.end()));
        dir_.Write("out", "");
        const int archive = ::open((dir_ / "thread").c_str(), O_RDONLY);
        const int output = ::open((dir_ / "out").c_str(), O_WRONLY);
        EXPECT_GE(archive, 0);
        EXPECT_GE(output, 0);
        ::lseek(archive, offset, SEEK_SET);
        Unpacked unpacked;
        // By default the whole contents form the thread. The caller may pass a shorter length to
        // expand only part of the file.
        const fourbyt length = comp_thread_eof.value_or(static_cast<fourbyt>(contents.size()));
        testing::internal::CaptureStderr();
        FdSource from(archive);
        FdSink to(output);
        try {
            // A Refusal is recorded in quit instead of ending the test, so each test can say
            // whether one is expected.
            unpacked.result = u_decompress(codecs_, from, to, length, "DAMAGED");
        } catch (const Refusal& refusal) {
            unpacked.quit = refusal.status();
        }
        unpacked.err = testing::internal::GetCapturedStderr();
        ::close(archive);
        ::close(output);
        const std::string written = dir_.Read("out");
        unpacked.output.assign(written.begin(), written.end());
        return unpacked;
    }

    void ExpectRoundTrip(const Bytes& data, int maxbits) {
        const Packed packed = Pack(data, maxbits);
        // The size that u_compress reports must equal the bytes it actually wrote.
        EXPECT_EQ(packed.packedSize, packed.stream.size());
        const Unpacked unpacked = Unpack(packed.stream);
        EXPECT_EQ(unpacked.result, 0);
        EXPECT_FALSE(unpacked.quit.has_value());
        EXPECT_EQ(unpacked.err, "");
        EXPECT_TRUE(unpacked.output == data) << "expanded " << unpacked.output.size() << " of " << data.size();
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
};

// These are the codes after the header for 100 bytes of 'a'. The run takes 14 codes (strings of 1
// to 13 bytes make 91, and the last covers 9), all 9 bits wide, which is 126 bits or 16 bytes.
// maxbits never matters, so the 12- and 16-bit streams share this body.
const Bytes kHundredA = {0x61, 0x02, 0x0A, 0x1C, 0x48, 0xB0, 0xA0, 0xC1, 0x83,
                         0x08, 0x13, 0x2A, 0x5C, 0xC8, 0x10, 0x21};

TEST_F(CompressTest, WritesTheKnownStreams) {
    struct Case {
        const char* label;
        Bytes data;
        int maxbits;
        Bytes stream;
        int status;
    };
    // Empty data yields only the 3-byte header with status 0. The flag byte is 0x80 plus maxbits:
    // 0x8C for 12 and 0x90 for 16.
    const Case cases[] = {
        {"100 x 'a', 12 bits", Bytes(100, 'a'), 12, Cat({{0x1F, 0x9D, 0x8C}, kHundredA}), 0},
        {"100 x 'a', 16 bits", Bytes(100, 'a'), 16, Cat({{0x1F, 0x9D, 0x90}, kHundredA}), 0},
        {"empty, 12 bits", {}, 12, {0x1F, 0x9D, 0x8C}, 0},
        {"empty, 16 bits", {}, 16, {0x1F, 0x9D, 0x90}, 0},
        // Longer than its source: status 9, and the whole stream is written.
        {"one byte", {'x'}, 12, {0x1F, 0x9D, 0x8C, 0x78, 0x00}, 9},
        {"'ab'", Text("ab"), 16, {0x1F, 0x9D, 0x90, 0x61, 0xC4, 0x00}, 9},
    };
    // The lead goes in front of every case, so both the written stream and the end position are
    // checked past it.
    const Bytes lead = Text("RECORD HEADER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Packed packed = Pack(c.data, c.maxbits, lead);
        EXPECT_EQ(packed.status, c.status);
        EXPECT_EQ(packed.stream, c.stream);
        EXPECT_EQ(packed.packedSize, c.stream.size());
        EXPECT_EQ(packed.end, static_cast<off_t>(lead.size() + c.stream.size()));
        EXPECT_EQ(packed.err, "");

        // Each known stream, whether its status is 0 or 9, must also expand back to its data.
        const Unpacked unpacked = Unpack(packed.stream);
        EXPECT_EQ(unpacked.result, 0);
        EXPECT_EQ(unpacked.output, c.data);
        EXPECT_EQ(unpacked.err, "");
    }
}

// Runs of zeros give strings of length 1, 2, 3 and so on, and 1 + ... + 774 = 299925 leaves 75
// bytes for one more code. About 775 codes stay far below the 12-bit table size, so both widths
// give the same 941 bytes.
TEST_F(CompressTest, ZeroRunShrinksTo941BytesWithEitherWidth) {
    const Bytes zeros(300000, 0);
    for (int maxbits : {12, 16}) {
        SCOPED_TRACE(maxbits);
        const Packed packed = Pack(zeros, maxbits);
        EXPECT_EQ(packed.status, 0);
        EXPECT_EQ(packed.stream.size(), 941u);
        EXPECT_EQ(packed.packedSize, 941u);
        EXPECT_EQ(ReadCodes(packed.stream).longest, 774u);
        EXPECT_EQ(Unpack(packed.stream).output, zeros);
    }
}

TEST_F(CompressTest, IncompressibleDataKeepsItsWholeStream) {
    // 5000 bytes of noise cannot shrink. Status 9 reports that, yet the full stream is written and
    // must still expand.
    const Bytes noise = Noise(5000, 9);
    for (int maxbits : {12, 16}) {
        SCOPED_TRACE(maxbits);
        const Packed packed = Pack(noise, maxbits);
        EXPECT_EQ(packed.status, 9);
        EXPECT_GT(packed.stream.size(), noise.size());
        EXPECT_EQ(packed.packedSize, packed.stream.size());
        EXPECT_EQ(Unpack(packed.stream).output, noise);
    }
}

TEST_F(CompressTest, RoundTripsAcrossWidthChanges) {
    // Two-letter data makes many codes that are used while being defined.
    Bytes twoLetters = Noise(200000, 12);
    // Bytes below 40 become 'b' and the rest 'a', which is about 16% 'b'. Two letters repeat
    // strings quickly, so codes are often used in the same step that defines them.
    for (onebyt& byte : twoLetters) byte = byte < 40 ? 'b' : 'a';
    // The lengths run from a couple of bytes to 200000, so each run crosses width changes up to
    // maxbits at both settings.
    for (std::size_t length : {2u, 3u, 511u, 512u, 513u, 1500u, 4000u, 20000u, 70000u, 200000u}) {
        for (int maxbits : {12, 16}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(maxbits) + " bits");
            ExpectRoundTrip(Bytes(twoLetters.begin(), twoLetters.begin() + static_cast<long>(length)), maxbits);
        }
    }
}

TEST_F(CompressTest, FillsTheTableUpToTheWritersLargestCode) {
    // 300000 bytes of prose fill the table before the noise. The 16-bit writer's largest code is
    // 0xEFFF.
    const Bytes data = Cat({Prose(300000, 4), Noise(200000, 5)});
    const struct {
        int maxbits;
        unsigned largest;
    } widths[] = {{12, 0xFFF}, {16, 0xEFFF}};
    for (const auto& width : widths) {
        SCOPED_TRACE(width.maxbits);
        // The reader's table runs past the writer's limit (to 2^n - 1); the
        // codes in the stream stay within it.
        const CodeList list = ReadCodes(Pack(data, width.maxbits).stream);
        // The reader keeps adding entries up to 2^maxbits, so its count passes the writer's limit.
        // The codes written must still stay at or below that limit.
        EXPECT_GT(list.entries, width.largest);
        EXPECT_LE(list.largest, width.largest);
        // The largest code must come within 256 of the limit, which shows the table really filled.
        EXPECT_GT(list.largest, width.largest - 256);
        ExpectRoundTrip(data, width.maxbits);
    }
}

TEST_F(CompressTest, ClearsTheTableWhenTheRatioFalls) {
    // A 700000-byte part per phase makes sure the ratio falls while the table is in use, so clears
    // happen.
    const Bytes data = Changing(700000);
    for (int maxbits : {12, 16}) {
        SCOPED_TRACE(maxbits);
        const Packed packed = Pack(data, maxbits);
        EXPECT_EQ(packed.status, 0);
        const CodeList list = ReadCodes(packed.stream);
        const std::vector<Token>& tokens = list.tokens;
        int clears = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].code != 256) continue;
            ++clears;
            // The byte in hand goes out as a literal just before the clear,
            // and the new table starts from a literal too.
            ASSERT_GT(i, 0u);
            EXPECT_LT(tokens[i - 1].code, 256u);
            ASSERT_LT(i + 1, tokens.size());
            EXPECT_LT(tokens[i + 1].code, 256u);
        }
        EXPECT_GT(clears, 1);
        // The token offsets must add up to the whole data length, so the clears lose no bytes.
        EXPECT_EQ(list.total, data.size());
        EXPECT_EQ(Unpack(packed.stream).output, data);
    }
}

TEST_F(CompressTest, SourceMayEndOnTheByteThatTriggersAClear) {
    const Bytes data = Changing(400000);
    for (int maxbits : {12, 16}) {
        SCOPED_TRACE(maxbits);
        const std::vector<Token> tokens = ReadCodes(Pack(data, maxbits).stream).tokens;
        // Only the first clear is used. The literal just before it is the trigger byte.
        const auto clear = std::find_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.code == 256; });
        ASSERT_NE(clear, tokens.end());
        const Token trigger = *(clear - 1);
        // The head ends exactly on the trigger byte, so the data runs out on the very byte that
        // sets off the clear.
        const std::size_t length = trigger.offset + 1;

        const Bytes head(data.begin(), data.begin() + static_cast<long>(length));
        const Packed packed = Pack(head, maxbits);
        const std::vector<Token> headTokens = ReadCodes(packed.stream).tokens;
        ASSERT_GE(headTokens.size(), 2u);
        // Packing just the head must still send the trigger literal and then the clear as its last
        // two codes.
        EXPECT_EQ(headTokens[headTokens.size() - 2].code, trigger.code);
        EXPECT_EQ(headTokens.back().code, 256u);
        EXPECT_EQ(Unpack(packed.stream).output, head);
        // One byte less, one more and two more check the lengths around the trigger.
        for (std::size_t around : {length - 1, length + 1, length + 2}) {
            SCOPED_TRACE(around);
            ExpectRoundTrip(Bytes(data.begin(), data.begin() + static_cast<long>(around)), maxbits);
        }
    }
}

// The number of codes that stand for less than the longest string the
// writer's table held at that point: a code whose string, with the byte
// after it, was itself in the table. The table is rebuilt as a reader builds
// it (the writer's runs one entry ahead, so at each code it holds what the
// reader holds once the code is read). The literal before a clear code is
// written as it is, and the last code ends with the data.
std::size_t ShortCodes(const Bytes& stream, const Bytes& data) {
    const std::vector<Token> tokens = ReadCodes(stream).tokens;
    // The key joins a code and the byte that follows it, and the value is the code of the longer
    // string.
    std::unordered_map<std::uint32_t, unsigned> codeOf;  // (code << 8 | byte) -> code
    std::vector<std::size_t> lengthOf(65536, 1);
    // firstOf holds each code's first byte, which is needed for the entry that a defining code
    // creates.
    std::vector<onebyt> firstOf(65536);
    for (unsigned byte = 0; byte < 256; ++byte) firstOf[byte] = static_cast<onebyt>(byte);
    // The writer's table stops at 0xEFFF with 16-bit codes.
    const unsigned maxbits = stream.at(2) & 0x1F;
    // 12-bit codes fill the whole table up to 4096. 16-bit codes stop at 0xF000, so the last entry
    // is 0xEFFF.
    const unsigned limit = maxbits == 16 ? 0xF000 : 1u << maxbits;
    unsigned nextFree = 257;
    unsigned previous = 0;
    bool fresh = true;  // the code follows a clear
    std::size_t shortCodes = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const unsigned code = tokens[i].code;
        if (code == 256) {
            codeOf.clear();
            nextFree = 257;
            fresh = true;
            continue;
        }
        // Right after a clear nothing is being defined, so a code there is read as it stands.
        const bool defining = !fresh && code == nextFree;
        const std::size_t length = defining ? lengthOf[previous] + 1 : lengthOf[code];
        const onebyt first = defining ? firstOf[previous] : firstOf[code];
        if (!fresh && nextFree < limit) {
            // The new entry is the previous string plus the first byte of the current one. When
            // the code is being defined, that byte comes from previous.
            codeOf.emplace(previous << 8 | first, nextFree);
            lengthOf[nextFree] = lengthOf[previous] + 1;
            firstOf[nextFree] = firstOf[previous];
            ++nextFree;
        }
        // end is the offset of the first byte after this code's string, which is the byte that
        // might have extended it.
        const std::size_t end = tokens[i].offset + length;
        const bool beforeClear = i + 1 < tokens.size() && tokens[i + 1].code == 256;
        // A code counts as short when the table already held its string plus the next data byte.
        // The literal before a clear and the code that ends the data are not counted.
        if (end < data.size() && !beforeClear && codeOf.count(code << 8 | data[end]) != 0) ++shortCodes;
        previous = code;
        fresh = false;
    }
    return shortCodes;
}

TEST_F(CompressTest, EveryCodeStandsForTheLongestStringInTheTable) {
    // Every table size, from the least to the largest, and table clears.
    Bytes twoLetters = Noise(300000, 12);
    for (onebyt& byte : twoLetters) byte = byte < 40 ? 'b' : 'a';
    const Bytes prose = Prose(300000, 3);
    const Bytes changing = Changing(700000);
    const Bytes* const sources[] = {&twoLetters, &prose, &changing};
    for (const Bytes* source : sources) {
        for (std::size_t length : {600u, 5000u, 40000u, 300000u, 700000u}) {
            if (length > source->size()) continue;
            const Bytes data(source->begin(), source->begin() + static_cast<long>(length));
            for (int maxbits : {12, 16}) {
                SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(maxbits) + " bits");
                const Packed packed = Pack(data, maxbits);
                EXPECT_EQ(ShortCodes(packed.stream, data), 0u);
                EXPECT_EQ(Unpack(packed.stream).output, data);
            }
        }
    }
}

// The 12-bit pack in between must leave no state behind. Repacking the same data at 16 bits then
// gives a stream identical to the first.
TEST_F(CompressTest, EveryCallStartsAfresh) {
    const Bytes data = Changing(100000);
    const Bytes first = Pack(data, 16).stream;
    Pack(Prose(50000, 8), 12);
    EXPECT_EQ(Pack(data, 16).stream, first);
}

TEST_F(CompressTest, RefusesHeadersItCannotRead) {
    struct Case {
        const char* label;
        Bytes thread;
        fourbyt comp_thread_eof;
        std::string err;
    };
    // The body holds codes 'A' and 'B' in one 9-bit group. Only the header differs between the
    // rows.
    const Bytes body = Groups9({{0x41, 0x42}});
    // With comp_thread_eof set to 2, even a valid header is cut short, so it is reported as not
    // compressed. Flag byte 0x91 asks for 17 bits, 0x88 for 8 and 0x80 for 0.
    const Case cases[] = {
        {"wrong magic", Cat({{0x1F, 0x9E, 0x8C}, body}), 5, "decompress: not in compressed format\n"},
        {"only the magic", {0x1F, 0x9D}, 2, "decompress: not in compressed format\n"},
        {"thread shorter than the header", Cat({{0x1F, 0x9D, 0x8C}, body}), 2,
         "decompress: not in compressed format\n"},
        {"17 bits", Cat({{0x1F, 0x9D, 0x91}, body}), 5,
         "decompress: compressed with 17 bits, can only handle 16 bits\n"},
        {"8 bits", Cat({{0x1F, 0x9D, 0x88}, body}), 5, "decompress: compressed with 8 bits, need at least 9 bits\n"},
        {"0 bits", Cat({{0x1F, 0x9D, 0x80}, body}), 5, "decompress: compressed with 0 bits, need at least 9 bits\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A header that cannot be read returns -1 with a message, throws no Refusal and writes
        // nothing.
        const Unpacked unpacked = Unpack(c.thread, c.comp_thread_eof);
        EXPECT_EQ(unpacked.result, -1);
        EXPECT_FALSE(unpacked.quit.has_value());
        EXPECT_EQ(unpacked.err, c.err);
        EXPECT_EQ(unpacked.output, Bytes{});
    }
}

// A bad code is damage in one member: it is reported by name and returns 7,
// with the bytes before it written, and the run goes on.
TEST_F(CompressTest, ExpandsHandMadeStreamsAndStopsAtBadCodes) {
    struct Case {
        const char* label;
        onebyt flags;
        Bytes codes;
        std::string output;
        bool bad_code;
    };
    // Traces of these rows. In "A, 0x101, 0x102", 0x101 is being defined as "AA" and 0x102 then as
    // "AAA", giving 6 'A's. In the clear row, "A B AB" is followed by "C CC". Flag 0x0C has no
    // block mode, so 0x100 is a table code. A lone byte 0xFF after full groups is too short for a
    // code and is dropped. After A and B the next free code is 0x102, so 0x103 is bad after "AB"
    // has been written.
    const Case cases[] = {
        {"a code that is being defined", 0x8C, Groups9({{0x41, 0x101, 0x102}}), "AAAAAA", false},
        {"a clear ends its group", 0x8C, Groups9({{0x41, 0x42, 0x101, 0x100}, {0x43, 0x101}}), "ABABCCC", false},
        {"no block mode: 256 is a table code", 0x0C, Groups9({{0x61, 0x100, 0x101}}), "aaaaaa", false},
        {"9-bit stream", 0x89, Groups9({{0x41, 0x42, 0x101}}), "ABAB", false},
        {"a byte too few for a code at the end", 0x8C,
         Cat({Groups9({{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, {}}), {0xFF}}), "ABCDEFGH", false},
        {"a code above the next free code", 0x8C, Groups9({{0x41, 0x42, 0x103}}), "AB", true},
        {"a table code first", 0x8C, Groups9({{0x101, 0x41}}), "", true},
        {"a table code after a clear", 0x8C, Groups9({{0x41, 0x100}, {0x101}}), "A", true},
        {"two clears", 0x8C, Groups9({{0x41, 0x100}, {0x100, 0x41}}), "A", true},
        {"no block mode: a table code first", 0x0C, Groups9({{0x100}}), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Unpacked unpacked = Unpack(Cat({{0x1F, 0x9D, c.flags}, c.codes}));
        EXPECT_FALSE(unpacked.quit.has_value());
        EXPECT_EQ(unpacked.output, Text(c.output));
        // A bad code gives result 7 and names the member, with no Refusal thrown.
        EXPECT_EQ(unpacked.result, c.bad_code ? 7 : 0);
        EXPECT_EQ(unpacked.err, c.bad_code ? "Tarlo: file token bad in 'DAMAGED'.\n" : "");
    }
}

// u_expand tells what became of the data, and leaves the warnings to the
// caller when quiet.
TEST_F(CompressTest, ExpandTellsWhatItFound) {
    // u_expand gets the thread's packed size and also the expected expanded length, and it reports
    // the outcome in an UnpackResult.
    const Bytes data = Prose(30000, 11);
    const Bytes stream = Pack(data, 16).stream;
    const Bytes bad_code = Cat({{0x1F, 0x9D, 0x8C}, Groups9({{0x41, 0x42, 0x103}})});
    // With a thread_eof of 1000 the data is too long: 1000 bytes are written and a warning goes to
    // stdout. A stream cut to 2000 bytes ends early with status 0. The bad code writes "AB" (2
    // bytes) and gives status 7. Plain text gives status -1 and nothing expanded.
    struct Case {
        const char* label;
        Bytes thread;
        std::uint64_t thread_eof;
        Damage damage;
        bool expanded;
        std::uint64_t written;
        int status;
        std::string err;  // not quiet
        std::string out;  // not quiet
    } cases[] = {
        {"whole", stream, data.size(), Damage::kNone, true, data.size(), 0, "", ""},
        {"longer than thread_eof", stream, 1000, Damage::kTooLong, true, 1000, 0, "",
         "WARNING: 'NAME' expands past its length (1000 bytes); the excess was not written\n"},
        {"codes that end before thread_eof", Bytes(stream.begin(), stream.begin() + 2000), data.size(),
         Damage::kEndedEarly, true, 0, 0, "", ""},
        {"a bad code", bad_code, 10, Damage::kBrokenStream, true, 2, 7, "Tarlo: file token bad in 'NAME'.\n", ""},
        {"not a stream", Text("plain text"), 10, Damage::kBrokenStream, false, 0, -1,
         "decompress: not in compressed format\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both modes run on fresh files. Quiet must silence both stdout and stderr while leaving
        // the result the same.
        for (bool quiet : {false, true}) {
            dir_.Write("thread", std::string(c.thread.begin(), c.thread.end()));
            dir_.Write("out", "");
            const int archive = ::open((dir_ / "thread").c_str(), O_RDONLY);
            const int output = ::open((dir_ / "out").c_str(), O_WRONLY);
            int status = -99;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            FdSource from(archive);
            FdSink to(output);
            const UnpackResult result = u_expand(codecs_, from, to, static_cast<fourbyt>(c.thread.size()), "NAME",
                                                 c.thread_eof, {.quiet = quiet, .want_crc = true}, &status);
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string out = testing::internal::GetCapturedStdout();
            ::close(archive);
            ::close(output);
            const std::string written = dir_.Read("out");
            EXPECT_EQ(result.damage, c.damage);
            EXPECT_EQ(result.expanded, c.expanded);
            EXPECT_EQ(result.written, written.size());
            // A count of 0 in a row means it is not fixed. The count is still checked against the
            // bytes that actually reached the file.
            if (c.written > 0) {
                EXPECT_EQ(result.written, c.written);
            }
            // The CRC always covers exactly the bytes written, even when the data ended early or
            // was broken.
            EXPECT_EQ(result.crc, fixture::ThreadCrc(written));
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(err, quiet ? "" : c.err);
            EXPECT_EQ(out, quiet ? "" : c.out);
        }
    }
}

// With lf the decoded bytes go out through the line-end translation, as
// adding translated them before packing (a CR that ends the data is held
// back, then written); without lf, or without translation, they go out as
// decoded. The length and the CRC are the decoded bytes'.
TEST_F(CompressTest, ExpandTranslatesLineEndsWithLf) {
    // The data holds CR LF pairs and ends on a lone CR.
    const std::string data = "one\r\ntwo\r\nthree\r";
    const Bytes stream = Pack(Text(data), 16).stream;
    // As the rows show, with transfrom 2 a CR LF pair becomes LF and the final CR is written as it
    // is. With 0 every CR becomes LF, so a pair gives two. With -1 the bytes are not changed.
    struct Case {
        std::int16_t transfrom;
        bool lf_line_ends;
        bool translate;
        std::string out;
    } cases[] = {
        {2, true, true, "one\ntwo\nthree\r"},
        {0, true, true, "one\n\ntwo\n\nthree\n"},
        {-1, true, true, data},
        {2, false, true, data},
        {2, true, false, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.transfrom << (c.lf_line_ends ? " lf" : "")
                                        << (c.translate ? "" : " untranslated"));
        codecs_.options.transfrom = c.transfrom;
        std::vector<onebyt> written;
        MemorySource from(stream.data(), stream.size());
        MemorySink to(written);
        const UnpackResult result =
            u_expand(codecs_, from, to, static_cast<fourbyt>(stream.size()), "NAME", data.size(),
                     {.translate = c.translate, .lf_line_ends = c.lf_line_ends, .want_crc = true});
        EXPECT_TRUE(result.intact());
        EXPECT_EQ(std::string(written.begin(), written.end()), c.out);
        // The length and the CRC come from the decoded bytes before translation, so they match the
        // packed data whatever was written.
        EXPECT_EQ(result.written, data.size());
        EXPECT_EQ(result.crc, fixture::ThreadCrc(data));
    }
}

TEST_F(CompressTest, ReadsNoFurtherThanItsThread) {
    const Bytes data = Prose(30000, 6);
    const Bytes stream = Pack(data, 12).stream;
    // Read past its end, the 0xFF bytes would be codes above the next free one.
    const Bytes lead = Text("HEADER");
    // The trailing 0xFF bytes would read as codes above the next free one, so the stream is placed
    // between a header and them.
    const Bytes archive = Cat({lead, stream, Bytes(64, 0xFF)});
    const Unpacked whole = Unpack(archive, static_cast<fourbyt>(stream.size()), static_cast<off_t>(lead.size()));
    EXPECT_EQ(whole.result, 0);
    EXPECT_EQ(whole.output, data);
    EXPECT_EQ(whole.err, "");

    // A thread cut short expands as far as its codes go.
    const Unpacked cut = Unpack(archive, static_cast<fourbyt>(stream.size() - 100), static_cast<off_t>(lead.size()));
    // A thread cut 100 bytes short is not an error. Its output is a prefix of the data, more than
    // half of it.
    EXPECT_EQ(cut.result, 0);
    EXPECT_FALSE(cut.quit.has_value());
    ASSERT_LT(cut.output.size(), data.size());
    EXPECT_GT(cut.output.size(), data.size() / 2);
    EXPECT_TRUE(std::equal(cut.output.begin(), cut.output.end(), data.begin()));
}

TEST_F(CompressTest, ReadAndWriteErrorsEndTheRun) {
    const Bytes data = Prose(5000, 7);
    const Bytes stream = Pack(data, 16).stream;
    dir_.Write("data", std::string(data.begin(), data.end()));
    dir_.Write("stream", std::string(stream.begin(), stream.end()));
    // A handle opened for the other direction fails every transfer.
    struct Case {
        const char* label;
        bool packing;
        int inputMode;
        int outputMode;
        int status;
        std::string err;
    };
    // A read that fails throws a Refusal with status 4, and a write that fails throws one with
    // status 5. Each prints one message that names the member.
    const Case cases[] = {
        {"compress: source", true, O_WRONLY, O_RDWR, 4, "Tarlo: read error on input 'NAME'.\n"},
        {"compress: archive", true, O_RDONLY, O_RDONLY, 5, "Tarlo: write error on output 'NAME'.\n"},
        {"decompress: archive", false, O_WRONLY, O_RDWR, 4, "Tarlo: read error on input 'NAME'.\n"},
        {"decompress: output", false, O_RDONLY, O_RDONLY, 5, "Tarlo: write error on output 'NAME'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dir_.Write("target", "");
        // The input is opened write-only in the read-failure rows, and the output read-only in the
        // write-failure rows.
        const int input = ::open((dir_ / (c.packing ? "data" : "stream")).c_str(), c.inputMode);
        const int output = ::open((dir_ / "target").c_str(), c.outputMode);
        ASSERT_GE(input, 0);
        ASSERT_GE(output, 0);
        std::optional<int> quit;
        testing::internal::CaptureStderr();
        FdSource from(input);
        FdSink to(output);
        try {
            if (c.packing) {
                fourbyt packed_size = 0;
                u_compress(codecs_, from, to, static_cast<fourbyt>(data.size()), 16, "NAME", packed_size);
            } else {
                u_decompress(codecs_, from, to, static_cast<fourbyt>(stream.size()), "NAME");
            }
        } catch (const Refusal& refusal) {
            quit = refusal.status();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(quit, c.status);
        ::close(input);
        ::close(output);
    }
}

TEST_F(CompressTest, DamagedStreamsNeverRunWild) {
    const Bytes data = Changing(20000);
    for (int maxbits : {12, 16}) {
        SCOPED_TRACE(maxbits);
        const Bytes stream = Pack(data, maxbits).stream;
        // The generator is seeded per width, so every run damages the same bytes.
        unsigned state = 12345u + static_cast<unsigned>(maxbits);
        auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % range;
        };
        for (int round = 0; round < 80; ++round) {
            Bytes damaged = stream;
            // Each round changes between 1 and 6 bytes.
            const unsigned changes = 1 + next(6);
            for (unsigned k = 0; k < changes; ++k) {
                // Indexes start at 3, so the header is never damaged. That keeps the -1 header
                // refusals out of this test.
                damaged[3 + next(static_cast<unsigned>(damaged.size() - 3))] = static_cast<onebyt>(next(256));
            }
            // Every fifth round also truncates the stream at a random point after the header.
            if (round % 5 == 0) damaged.resize(3 + next(static_cast<unsigned>(damaged.size() - 3)));
            const Unpacked unpacked = Unpack(damaged);
            EXPECT_FALSE(unpacked.quit.has_value());
            // Damage must end in either a bad code (7 with its message) or a clean expansion (0),
            // and never in a Refusal.
            if (unpacked.result == 7) {
                EXPECT_EQ(unpacked.err, "Tarlo: file token bad in 'DAMAGED'.\n");
            } else {
                EXPECT_EQ(unpacked.result, 0);
                EXPECT_EQ(unpacked.err, "");
            }
        }
    }
}

// Interchange with the compress program (ncompress) and gzip, which both
// read .Z streams; skipped where a program is missing.

class CompressInteropTest : public CompressTest {
protected:
    struct Filtered {
        int status;
        Bytes output;
    };

    // Runs a shell command on input and returns its exit status and output.
    Filtered Filter(const std::string& command, const Bytes& input) {
        dir_.Write("in", std::string(input.begin(), input.end()));
        // The input and output paths are single-quoted for the shell.
        const std::string line = command + " < '" + (dir_ / "in").string() + "' > '" + (dir_ / "out").string() + "'";
        // std::system gives the shell's status, so 0 means the command exited with 0.
        const int status = std::system(line.c_str());
        const std::string written = dir_.Read("out");
        return {status, Bytes(written.begin(), written.end())};
    }
};

TEST_F(CompressInteropTest, OtherProgramsExpandEveryStreamWrittenHere) {
    if (!HaveProgram("compress") || !HaveProgram("gzip")) GTEST_SKIP() << "compress or gzip is missing";
    struct Case {
        const char* label;
        Bytes data;
    };
    // The cases include status-9 streams (one byte and noise) and streams with clears. Each is
    // handed to both programs.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"100 x 'a'", Bytes(100, 'a')},
        {"prose", Prose(200000, 10)},
        {"noise", Noise(100000, 11)},
        {"prose and noise, with clears", Changing(800000)},
    };
    for (const Case& c : cases) {
        for (int maxbits : {12, 16}) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(maxbits) + " bits");
            const Bytes stream = Pack(c.data, maxbits).stream;
            for (const char* reader : {"compress -dc", "gzip -dc"}) {
                SCOPED_TRACE(reader);
                const Filtered expanded = Filter(reader, stream);
                EXPECT_EQ(expanded.status, 0);
                EXPECT_TRUE(expanded.output == c.data)
                    << "expanded " << expanded.output.size() << " of " << c.data.size();
            }
        }
    }
}

TEST_F(CompressInteropTest, ExpandsStreamsOfTheCompressProgram) {
    if (!HaveProgram("compress")) GTEST_SKIP() << "compress is missing";
    const Bytes data = Changing(800000);
    // The compress program is asked for widths 10 to 16, including widths this writer never uses.
    for (int maxbits : {10, 12, 14, 16}) {
        SCOPED_TRACE(maxbits);
        // (compress exits with status 2 when its stream is no smaller.)
        const Bytes stream = Filter("compress -c -b" + std::to_string(maxbits), data).output;
        // The output must be more than a bare header. The exit status is ignored, since it is 2
        // when the output is no smaller.
        ASSERT_GT(stream.size(), 3u);
        if (maxbits == 16) {
            // Its 16-bit table reaches codes this writer never uses.
            EXPECT_GT(ReadCodes(stream).largest, 0xEFFFu);
        }
        const Unpacked unpacked = Unpack(stream);
        EXPECT_EQ(unpacked.result, 0);
        EXPECT_EQ(unpacked.err, "");
        EXPECT_TRUE(unpacked.output == data) << "expanded " << unpacked.output.size() << " of " << data.size();
    }
    // compress's stream for empty input must expand to nothing, with result 0.
    const Unpacked empty = Unpack(Filter("compress -c", {}).output);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.output, Bytes{});
}

}  // namespace
}  // namespace tarlo
