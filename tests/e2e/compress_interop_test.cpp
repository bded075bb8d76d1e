// Methods 4 and 5 end to end against the compress program and gzip: what
// `tarlo ac4`/`ac5` stores expands with them, and their streams stored in an
// archive extract with `tarlo x`. Skipped where a program is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::HaveProgram;

// Runs a shell command in dir and returns its exit status.
int Shell(const fixture::TempDir& dir, const std::string& command) {
    return std::system(("cd '" + dir.path().string() + "' && " + command).c_str());
}

// Several megabytes of text whose vocabulary drifts, so the 16-bit table
// fills and the compressor clears it.
std::string DriftingText() {
    std::mt19937 random(11);
    std::string text;
    while (text.size() < (3u << 20)) {
        const unsigned topic = static_cast<unsigned>(text.size() >> 18);
        text += "word" + std::to_string(random() % 4000 + topic * 4000) + (random() % 9 ? " " : "\r\n");
    }
    return text;
}

std::string BinaryLike(std::size_t length) {
    std::mt19937 random(3);
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() % 7 ? random() >> 11 : 0);
    return bytes;
}

struct Sample {
    const char* name;
    std::string bytes;
};

std::vector<Sample> Samples() {
    return {{"EMPTY", ""}, {"TINY", "x"}, {"TEXT", DriftingText()}, {"BINARY", BinaryLike(1 << 20)}};
}

TEST(CompressInterop, StreamsTarloStoresExpandWithOtherPrograms) {
    if (!HaveProgram("compress") || !HaveProgram("gzip")) GTEST_SKIP() << "compress or gzip is missing";
    for (const char* word : {"ac4", "ac5"}) {
        for (const Sample& sample : Samples()) {
            SCOPED_TRACE(std::string(word) + " " + sample.name);
            fixture::TempDir dir;
            dir.Write(sample.name, sample.bytes);
            fixture::RunResult added =
                fixture::RunTarlo({word, "A.SHK", sample.name}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
            ASSERT_EQ(added.status, 0);
            // xu writes the stored stream itself; method 5 may have stored a
            // stream that came out longer than its data.
            fs::create_directory(dir / "RAW");
            fixture::RunResult raw =
                fixture::RunTarlo({"xu", "../A.SHK"}, {.cwd = dir / "RAW", .tarloopt = "nonverbose"});
            ASSERT_EQ(raw.status, 0);
            const std::string stream = fixture::ReadFile(dir / "RAW" / sample.name);
            if (stream.compare(0, 2, "\x1F\x9D") != 0) {
                EXPECT_EQ(std::string(word), "ac5");
                EXPECT_EQ(stream, sample.bytes);
                continue;
            }
            ASSERT_EQ(Shell(dir, std::string("compress -dc < RAW/") + sample.name + " > viacompress"), 0);
            ASSERT_EQ(Shell(dir, std::string("gzip -dc < RAW/") + sample.name + " > viagzip"), 0);
            EXPECT_TRUE(dir.Read("viacompress") == sample.bytes);
            EXPECT_TRUE(dir.Read("viagzip") == sample.bytes);
        }
    }
}

TEST(CompressInterop, StreamsOfTheCompressProgramExtract) {
    if (!HaveProgram("compress")) GTEST_SKIP() << "compress is missing";
    for (int bits : {12, 16}) {
        for (const Sample& sample : Samples()) {
            SCOPED_TRACE(std::to_string(bits) + " bits " + sample.name);
            fixture::TempDir dir;
            dir.Write("in", sample.bytes);
            // -f: keep the stream even when it is no smaller than its data.
            ASSERT_EQ(Shell(dir, "compress -f -c -b" + std::to_string(bits) + " < in > in.Z"), 0);
            fixture::Record record = fixture::StoredFile(sample.name, dir.Read("in.Z"));
            record.threads[0].thread_format = bits == 12 ? 4 : 5;
            record.threads[0].thread_eof = static_cast<fixture::fourbyt>(sample.bytes.size());
            dir.Write("A.SHK", fixture::Build({.records = {record}}));
            fs::create_directory(dir / "OUT");
            fixture::RunResult result =
                fixture::RunTarlo({"x", "../A.SHK"}, {.cwd = dir / "OUT", .tarloopt = "nonverbose"});
            EXPECT_EQ(result.err.find("decompress"), std::string::npos) << result.err;
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(fixture::ReadFile(dir / "OUT" / sample.name) == sample.bytes);
        }
    }
}

}  // namespace
