// Damaged and hostile archives: truncated anywhere, bit flips in every kind
// of compressed data, absurd counts and lengths. Whatever the damage, every
// operation ends with a proper status (never a signal or a hang) and writes
// nothing outside the directory it extracts into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "codec/compress.h"
#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_pack.h"
#include "support/nufx_builder.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixture::fourbyt;
using fixture::Record;
using fixture::Thread;
using fixture::RichLayout;

// One member of every kind, each with enough data for several chunks.
struct Fixture {
    std::string archive;
    std::vector<std::pair<std::size_t, std::size_t>> compressed;  // offset and length of each compressed thread
};

Fixture RichArchive() {
    const fixture::Archive layout = RichLayout();
    Fixture result{fixture::Build(layout), {}};
    // Find each compressed thread's bytes: the data follows its record's headers.
    std::size_t at = 48;
    for (const Record& record : layout.records) {
        at += 64 + record.name.size() + 16 * record.threads.size();
        for (const Thread& thread : record.threads) {
            if (thread.thread_class == 2 && thread.thread_format != 0) {
                result.compressed.emplace_back(at, thread.data.size());
            }
            at += thread.data.size();
        }
    }
    return result;
}

// Every path below dir, so a run can be checked for writes outside its place.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.insert(entry.path().string());
    return paths;
}

// Runs every reading operation on one archive and checks how each ends.
void ExpectCleanEnds(const std::string& archive, const std::string& label) {
    SCOPED_TRACE(label);
    fixture::TempDir dir;
    dir.Write("A.SHK", archive);
    fs::create_directory(dir / "OUT");
    const std::set<std::string> before = Listing(dir.path());
    const std::vector<std::vector<std::string>> commands = {
        {"t", "../A.SHK"}, {"tz", "../A.SHK"}, {"i", "../A.SHK"}, {"x", "../A.SHK"}, {"p", "../A.SHK"}};
    for (const auto& command : commands) {
        fixture::RunResult result = fixture::RunTarlo(
            command, {.cwd = dir / "OUT", .tarloopt = "nonverbose,noninteractive", .timeout_seconds = 20});
        SCOPED_TRACE(command[0]);
        const std::set<int> proper = {0, 4, 5, 7, 255};
        EXPECT_TRUE(proper.count(result.status)) << "status " << result.status << "\n" << result.err;
        if (result.status != 0) {
            EXPECT_FALSE(result.err.empty()) << "a failure without a message";
        }
    }
    // Only the extraction directory may have gained anything, and no file
    // there more zeros than the largest ProDOS volume holds (32 MiB): these
    // archives are a few kilobytes.
    for (const std::string& path : Listing(dir.path())) {
        if (before.count(path) == 0) {
            EXPECT_EQ(path.rfind((dir / "OUT").string() + "/", 0), 0u) << path;
            if (fs::is_regular_file(path)) {
                EXPECT_LE(fs::file_size(path), 32u << 20) << path;
            }
        }
    }
    EXPECT_TRUE(dir.Read("A.SHK") == archive) << "a reading operation changed the archive";
}

TEST(Hostile, ArchiveCutAnywhere) {
    const Fixture rich = RichArchive();
    // Every header boundary lies within the first bytes of some record; cut at
    // every byte up to the first data, then in steps through the rest.
    for (std::size_t length = 0; length < rich.archive.size(); length += length < 200 ? 1 : 97) {
        ExpectCleanEnds(rich.archive.substr(0, length), "cut at " + std::to_string(length));
    }
}

TEST(Hostile, BitFlipsInCompressedData) {
    const Fixture rich = RichArchive();
    for (const auto& [offset, length] : rich.compressed) {
        for (std::size_t i = 0; i < length; i += std::max<std::size_t>(1, length / 12)) {
            std::string damaged = rich.archive;
            damaged[offset + i] = static_cast<char>(damaged[offset + i] ^ (1 << (i % 8)));
            ExpectCleanEnds(damaged, "flip at " + std::to_string(offset + i));
        }
    }
}

TEST(Hostile, AbsurdCountsAndLengths) {
    struct Case {
        const char* label;
        void (*damage)(fixture::Archive&);
    } cases[] = {
        {"total_records 0xFFFFFFFF", [](fixture::Archive& a) { a.total_records = 0xFFFFFFFF; }},
        {"total_threads 0xFFFF", [](fixture::Archive& a) { a.records[0].total_threads = 0xFFFF; }},
        {"thread_eof 0xFFFFFFFF (LZW/1)", [](fixture::Archive& a) { a.records[1].threads[0].thread_eof = 0xFFFFFFFF; }},
        {"thread_eof 0xFFFFFFFF (LZW/2)", [](fixture::Archive& a) { a.records[2].threads[0].thread_eof = 0xFFFFFFFF; }},
        {"comp_thread_eof 0xFFFFFFFF", [](fixture::Archive& a) { a.records[1].threads[0].comp_thread_eof = 0xFFFFFFFF; }},
        {"comment thread_eof 0xFFFFFFFF", [](fixture::Archive& a) { a.records[0].threads[0].thread_eof = 0xFFFFFFFF; }},
        {"filename thread_eof 0xFFFF", [](fixture::Archive& a) { a.records[6].threads[0].thread_eof = 0xFFFF; }},
        {"disk of 0xFFFFFFFF blocks", [](fixture::Archive& a) { a.records[6].extra_type = 0xFFFFFFFF; }},
        {"namelen 1024 beyond the file", [](fixture::Archive& a) { a.records[5].namelen = 1024; }},
        {"attrib_count 316", [](fixture::Archive& a) { a.records[3].attrib_count = 316; }},
        {"attrib_count 0", [](fixture::Archive& a) { a.records[3].attrib_count = 0; }},
    };
    const fixture::Archive rich = RichLayout();
    for (const Case& c : cases) {
        fixture::Archive layout = rich;
        c.damage(layout);
        ExpectCleanEnds(fixture::Build(layout), c.label);
    }
}

}  // namespace
