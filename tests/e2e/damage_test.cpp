// Members damaged on purpose, a flipped byte in the data of each method,
// end to end through the integrity test, extraction, printing and bx: each
// damaged member is named in every mode, its file keeps what could be read,
// the rest of the archive is still done and the run fails; i and x agree on
// every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixture::Record;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using fixture::twobyt;

const std::string kData = fixture::Prose(10000);
const std::string kAfter = "the member after";

// One damaged member, MEMBER, and what the program must make of it.
struct Damaged {
    const char* label;
    Record record;
    std::string progress;  // the decoder's progress word
    std::string what;      // the report's reason; empty where nothing can tell
    // The decoder's own lines on standard error when extracting, without and
    // with verbose.
    std::string warning_quiet;
    std::string warning_verbose;
    // What the file holds: its length, and how many of its first bytes are
    // the data's.
    std::string written;
    // The integrity test's line for the stored bytes' CRC, quiet; "" if none.
    std::string bad_crc_quiet;
};

Record Member(twobyt version, fixture::Thread thread) {
    Record record;
    record.name = "MEMBER";
    record.version_number = version;
    record.threads = {std::move(thread)};
    return record;
}

// The thread with the byte at the middle of its stored data flipped.
fixture::Thread FlippedInTheMiddle(fixture::Thread thread) {
    thread.data = fixture::Flipped(thread.data, thread.data.size() / 2);
    return thread;
}

const std::string kCrcWarningQuiet = "WARNING: CRC does not match...extract with V suboption to see filenames.\n";

std::string CrcWarningVerbose(const char* computed, const char* expected) {
    return std::string("WARNING: CRC does not match...CRC is ") + computed + " vs " + expected + "\n";
}

// What bytes hold, in short: their length, and how many of the first of
// them are the data's.
std::string Summary(const std::string& bytes) {
    std::size_t same = 0;
    while (same < bytes.size() && same < kData.size() && bytes[same] == kData[same]) ++same;
    return std::to_string(bytes.size()) + " bytes, the first " + std::to_string(same) + " whole";
}

std::vector<Damaged> Fixtures() {
    std::vector<Damaged> all;
    const fixture::Thread lzw1 = fixture::PackedThread(kData, tarlo::kFormatLzw1);
    const fixture::Thread lzw2 = fixture::PackedThread(kData, tarlo::kFormatLzw2);
    const fixture::Thread compress = fixture::PackedThread(kData, tarlo::kFormatCompress16);
    const fixture::Thread stored = fixture::PackedThread(kData, tarlo::kFormatStored);
    const std::string flipped_data = Summary(fixture::Flipped(kData, kData.size() / 2));

    // The flipped byte falls in the second chunk (bytes 4,096 to 8,191):
    // the first chunk and the second up to the damage come out whole, the
    // rest as the damaged codes give it.
    all.push_back({"LZW/1, version 0", Member(0, FlippedInTheMiddle(lzw1)), "unshrinking (I)...",
                   "its compressed data is broken", kCrcWarningQuiet, CrcWarningVerbose("08ce", "cab8"),
                   "10000 bytes, the first 4809 whole", ""});
    const std::string bad_rle = "internal error: bad undo_RLE\n";
    all.push_back({"LZW/2, version 3", Member(3, FlippedInTheMiddle(lzw2)), "unshrinking (II)...",
                   "its compressed data is broken", bad_rle + kCrcWarningQuiet,
                   bad_rle + CrcWarningVerbose("81a3", "329b"), "10000 bytes, the first 4406 whole", ""});
    // Cut inside its last chunk, whose run-length data ends early too.
    fixture::Thread cut = lzw2;
    cut.data.resize(cut.data.size() - 300);
    all.push_back({"LZW/2 cut short", Member(3, cut), "unshrinking (II)...", "its compressed data ends early",
                   bad_rle + kCrcWarningQuiet, bad_rle + CrcWarningVerbose("7fdb", "329b"),
                   "10000 bytes, the first 8511 whole", ""});
    // compress has no check value of its own; its codes come to an end
    // before the data does.
    all.push_back({"16-bit compress, version 3", Member(3, FlippedInTheMiddle(compress)), "uncompressing...",
                   "its compressed data ends early (9996 of its 10000 bytes)", "", "",
                   "9996 bytes, the first 4397 whole", ""});
    // Version 2's thread_crc covers the bytes as stored: here it is wrong,
    // and the data comes out whole all the same.
    fixture::Thread wrong_crc = lzw1;
    wrong_crc.thread_crc = static_cast<twobyt>(fixture::ThreadCrc(lzw1.data) ^ 0x0101);
    all.push_back({"LZW/1, version 2, a CRC of the stored bytes that does not match", Member(2, wrong_crc),
                   "unshrinking (I)...", "its CRC does not match", "", "", Summary(kData),
                   ">>> Bad CRC for thread 0 in record 0\n"});
    all.push_back({"stored, version 3", Member(3, FlippedInTheMiddle(stored)), "extracting...",
                   "its CRC does not match", "", "", flipped_data, ">>> Bad CRC for thread 0 in record 0\n"});
    all.push_back({"stored, version 2", Member(2, FlippedInTheMiddle(stored)), "extracting...",
                   "its CRC does not match", "", "", flipped_data, ">>> Bad CRC for thread 0 in record 0\n"});
    // Without a CRC nothing tells a flipped byte of stored data: neither
    // the test nor extraction may claim otherwise.
    all.push_back({"stored, version 0", Member(0, FlippedInTheMiddle(stored)), "extracting...", "", "", "",
                   flipped_data, ""});
    all.push_back({"stored, version 1", Member(1, FlippedInTheMiddle(stored)), "extracting...", "", "", "",
                   flipped_data, ""});
    return all;
}

class Damage : public ::testing::Test {
protected:
    void Write(const Record& member) {
        dir_.Write("A.SHK", fixture::Build({.records = {member, fixture::StoredFile("AFTER", kAfter)}}));
    }

    RunResult Run(const std::vector<std::string>& args, const std::string& tarloopt) {
        fs::remove_all(out_);
        fs::create_directories(out_);
        std::vector<std::string> all = {args[0], (dir_ / "A.SHK").string()};
        all.insert(all.end(), args.begin() + 1, args.end());
        return RunTarlo(all, {.cwd = out_, .tarloopt = tarloopt});
    }

    TempDir dir_;
    fs::path out_ = dir_ / "out";
};

// The names in the report lines of a run.
std::set<std::string> DamagedNames(const std::string& err) {
    std::set<std::string> names;
    std::size_t at = 0;
    while ((at = err.find("Tarlo: '", at)) != std::string::npos) {
        const std::size_t end = err.find("' (", at + 8);
        const bool report = end != std::string::npos && err.compare(end, 4, "' (d") == 0;
        if (report) names.insert(err.substr(at + 8, end - at - 8));
        at += 8;
    }
    return names;
}

TEST_F(Damage, EveryModeNamesTheMemberKeepsItsBytesAndFails) {
    for (const Damaged& c : Fixtures()) {
        SCOPED_TRACE(c.label);
        Write(c.record);
        const bool damaged = !c.what.empty();
        const int status = damaged ? 255 : 0;
        const std::string line = damaged ? "Tarlo: 'MEMBER' (data fork) is damaged: " + c.what : "";
        auto with_end = [&](const std::string& end) { return damaged ? line + end + "\n" : ""; };
        auto files = [&] {
            return fixture::ReadFile(out_ / "AFTER") + " and " + Summary(fixture::ReadFile(out_ / "MEMBER"));
        };
        const std::string tree = kAfter + " and " + c.written;

        RunResult test = Run({"i"}, "nonverbose");
        EXPECT_EQ(test.out, "Testing " + (dir_ / "A.SHK").string() + (damaged ? "...damaged.\n" : "...done.\n"));
        EXPECT_EQ(test.err, c.bad_crc_quiet + with_end(""));
        EXPECT_EQ(test.status, status);

        RunResult verbose_test = Run({"iv"}, "");
        EXPECT_TRUE(verbose_test.out.ends_with(damaged ? "\ndamaged.\n" : "\ndone.\n")) << verbose_test.out;
        EXPECT_TRUE(verbose_test.err.ends_with(with_end(""))) << verbose_test.err;
        EXPECT_EQ(verbose_test.status, status);

        const std::string written = "; the file written holds what could be read";
        RunResult extracted;
        for (const char* word : {"x", "e"}) {
            SCOPED_TRACE(word);
            extracted = Run({word}, "nonverbose");
            EXPECT_EQ(extracted.out, "");
            EXPECT_EQ(extracted.err, c.warning_quiet + with_end(written));
            EXPECT_EQ(extracted.status, status);
            EXPECT_EQ(files(), tree);
        }
        // The test and extraction find the same members damaged.
        EXPECT_EQ(DamagedNames(test.err), DamagedNames(extracted.err));
        EXPECT_EQ(test.status, extracted.status);

        RunResult verbose = Run({"x"}, "");
        EXPECT_EQ(verbose.out, "Extracting 'MEMBER' (data)..." + c.progress + (damaged ? "damaged.\n" : "done.\n") +
                                   "Extracting 'AFTER' (data)...extracting...done.\n");
        EXPECT_EQ(verbose.err, c.warning_verbose + with_end(written));
        EXPECT_EQ(verbose.status, status);
        EXPECT_EQ(files(), tree);

        RunResult printed = Run({"p"}, "nonverbose");
        ASSERT_TRUE(printed.out.ends_with(kAfter));
        EXPECT_EQ(Summary(printed.out.substr(0, printed.out.size() - kAfter.size())), c.written);
        EXPECT_EQ(printed.err, c.warning_quiet + with_end("; the data printed holds what could be read"));
        EXPECT_EQ(printed.status, status);

    }
}

// A thread extraction does not write (a resource fork without types or
// appledouble, a fork or disk image that p does not print) is still
// checked: x, e and p fail a member exactly when the integrity test does.
TEST_F(Damage, ThreadsNotWrittenAreStillChecked) {
    fixture::Thread fork = FlippedInTheMiddle(fixture::PackedThread(kData, tarlo::kFormatLzw1));
    fork.thread_kind = tarlo::kKindResourceFork;
    Record forked = Member(3, fixture::Thread::Data("data fork"));
    forked.threads[0].thread_crc = fixture::ThreadCrc("data fork");
    forked.threads.push_back(fork);
    fixture::Thread image = FlippedInTheMiddle(fixture::PackedThread(kData, tarlo::kFormatLzw1));
    image.thread_kind = tarlo::kKindDiskImage;
    Record disk = Member(0, image);
    disk.extra_type = 20;  // 10,240 bytes: kData and its padding
    const struct {
        const char* label;
        Record record;
        const char* fork;
        std::vector<std::string> words;  // the commands that do not write the damaged thread
        const char* end;                 // what they say of it
    } cases[] = {
        {"resource fork", forked, "resource fork", {"x", "e"}, "; not extracted"},
        {"resource fork, printed", forked, "resource fork", {"p"}, "; not printed"},
        {"disk image, printed", disk, "disk image", {"p"}, "; not printed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Write(c.record);
        const std::string line =
            std::string("Tarlo: 'MEMBER' (") + c.fork + ") is damaged: its compressed data is broken";
        RunResult test = Run({"i"}, "nonverbose");
        EXPECT_EQ(test.err, line + "\n");
        EXPECT_EQ(test.status, 255);
        for (const std::string& word : c.words) {
            SCOPED_TRACE(word);
            RunResult run = Run({word}, "nonverbose");
            EXPECT_TRUE(run.err.ends_with(line + c.end + "\n")) << run.err;
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(DamagedNames(run.err), DamagedNames(test.err));
        }
    }
}

}  // namespace
