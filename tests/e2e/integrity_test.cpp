// End-to-end tests of the integrity test (tarlo i, quiet and verbose): record
// sizes, record CRCs and their sum, thread CRC checks, and cut archives.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crc.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

using fixture::Archive;
using fixture::ExpectOnlyArchive;
using fixture::Record;
using fixture::RunResult;
using fixture::TempDir;
using fixture::Thread;
using fixture::twobyt;

// Runs the test quietly (TARLOOPT nonverbose) or verbosely (suboption v).
RunResult Check(const TempDir& dir, bool verbose, const std::string& archive = "A.SHK") {
    // The verbose run keeps the default TARLOOPT and asks with suboption v, while the quiet run
    // sets nonverbose and passes plain i, so both helpers run the same operation and differ only
    // in how verbosity is chosen.
    if (verbose) return fixture::RunTarlo({"iv", archive}, {.cwd = dir.path()});
    return fixture::RunTarlo({"i", archive}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
}

// The record CRC: seed 0, over the record's bytes exactly as stored.
twobyt RecordCrc(const std::string& bytes, std::size_t from, std::size_t length) {
    // Offsets count from the start of the whole archive file, so callers add the 48-byte master
    // header themselves; the first record therefore begins at offset 48, as the size assertions in
    // the tests show.
    return tarlo::CalcCRC(0, reinterpret_cast<const tarlo::onebyt*>(bytes.data()) + from, length);
}

// The per-record line of a verbose run; size covers the header, the name, every 16-byte thread
// header and all thread data, and the thread count is printed bare, so one thread reads "(1
// threads)".
std::string SizeLine(int number, const std::string& name, unsigned long size, int threads) {
    return "Record " + std::to_string(number) + " (" + name + "): total record size = " + std::to_string(size) +
           " (" + std::to_string(threads) + " threads)\n";
}

// %.4x gives at least four lowercase hex digits, so a CRC of 0x1A prints as "$001a".
std::string CrcLine(twobyt crc) {
    char line[64];
    std::snprintf(line, sizeof line, "--- CRC for entire record was $%.4x\n", static_cast<unsigned>(crc));
    return line;
}

// Eight lowercase hex digits of an unsigned long; callers widen before adding, so 0xFFFF plus
// 0x0001 prints as $00010000 rather than wrapping at 16 bits.
std::string SumLine(unsigned long sum) {
    char line[64];
    std::snprintf(line, sizeof line, "Sum of CRCs = $%.8lx\n", sum);
    return line;
}

// Two stored files, one with a slash in its name; the quiet run gives a single line, no error
// text, status 0, and the directory is then checked against the bytes that were written.
TEST(IntegrityTest, QuietRunIsOneLine) {
    TempDir dir;
    const std::string bytes = fixture::Build(
        Archive{.records = {fixture::StoredFile("README", "read me"), fixture::StoredFile("DOCS/NOTES.TXT", "x")}});
    dir.Write("A.SHK", bytes);
    RunResult result = Check(dir, false);
    EXPECT_EQ(result.out, "Testing A.SHK...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    ExpectOnlyArchive(dir, bytes);
}

TEST(IntegrityTest, VerboseRunShowsRecordSizesAndCrcs) {
    // The first record is 64 + 8 + 16 + 1000 = 1088 bytes, the second
    // 64 + 5 + 2 * 16 + 3 + 4 = 108.
    Record second;
    second.name = "HELLO";
    second.threads = {Thread::Data("abc"), Thread::Data("defg")};
    const std::string bytes =
        fixture::Build(Archive{.records = {fixture::StoredFile("DATA.TXT", std::string(1000, 'd')), second}});
    // 48 + 1088 + 108 = 1244; the assertion stops the test if the builder lays records out
    // differently, since every expected CRC below is taken at these offsets.
    ASSERT_EQ(bytes.size(), 48u + 1088 + 108);
    const twobyt first_crc = RecordCrc(bytes, 48, 1088);
    // The second record starts right after the first, at 48 + 1088 = 1136.
    const twobyt second_crc = RecordCrc(bytes, 48 + 1088, 108);
    // A verbose run opens with a bare "Testing" line and no dots, then gives each record a size
    // line and a CRC line, and ends with the sum and "done.".
    const std::string expected = "Testing A.SHK\n" + SizeLine(0, "DATA.TXT", 1088, 1) + CrcLine(first_crc) +
                                 SizeLine(1, "HELLO", 108, 2) + CrcLine(second_crc) +
                                 SumLine(static_cast<unsigned long>(first_crc) + second_crc) + "done.\n";

    TempDir dir;
    dir.Write("A.SHK", bytes);
    RunResult result = Check(dir, true);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    ExpectOnlyArchive(dir, bytes);

    // Verbose is the default when TARLOOPT does not say otherwise.
    RunResult plain_i = fixture::RunTarlo({"i", "A.SHK"}, {.cwd = dir.path()});
    // Without nonverbose in TARLOOPT, plain i must print exactly the verbose text.
    EXPECT_EQ(plain_i.out, expected);
    EXPECT_EQ(plain_i.err, "");
    EXPECT_EQ(plain_i.status, 0);
}

TEST(IntegrityTest, HeaderSizeIsWhatTheReaderConsumed) {
    // A record header never counts fewer than 60 bytes: below that the
    // reader still takes the name length from offset 58. Large threads are
    // read in several pieces, and the CRCs run on across them.
    struct Case {
        const char* label;
        twobyt attrib_count;
        twobyt version_number;
        std::size_t data_size;
    };
    const Case cases[] = {
        {"attrib_count 0", 0, 0, 100},
        {"attrib_count 58", 58, 0, 100},
        {"attrib_count 60", 60, 0, 100},
        {"attrib_count 61", 61, 0, 100},
        {"attrib_count 64", 64, 0, 100},
        {"attrib_count 316", 316, 0, 100},
        {"empty thread", 64, 0, 0},
        {"thread of several pieces, CRC checked", 64, 2, 150000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The pattern changes from byte to byte and, through i / 251, shifts every 251 bytes
        // instead of repeating every 256, so a piece of a long thread read out of place gives a
        // different CRC; for example byte 251 is (1757 + 1) mod 256 = 0xDE.
        std::string data(c.data_size, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
        Record record = fixture::StoredFile("PIECE.BIN", data);
        record.attrib_count = c.attrib_count;
        record.version_number = c.version_number;
        // The thread CRC is set in every case, but only the version 2 case expects a "CRC matched"
        // line; for version 0 the value is present and goes unchecked.
        record.threads[0].thread_crc = fixture::ThreadCrc(data);
        const std::string bytes = fixture::Build(Archive{.records = {record}});
        // For example, attrib_count 58 counts as 60, giving 60 + 9 ("PIECE.BIN") + 16 + 100 = 185,
        // while attrib_count 316 gives 316 + 9 + 16 + 100 = 441.
        const std::size_t size = std::max<std::size_t>(c.attrib_count, 60) + 9 + 16 + c.data_size;
        ASSERT_EQ(bytes.size(), 48 + size);
        const twobyt crc = RecordCrc(bytes, 48, size);

        TempDir dir;
        dir.Write("A.SHK", bytes);
        RunResult result = Check(dir, true);
        EXPECT_EQ(result.out, "Testing A.SHK\n" + SizeLine(0, "PIECE.BIN", size, 1) +
                                  (c.version_number >= 2 ? "--- CRC matched for thread 0\n" : "") + CrcLine(crc) +
                                  SumLine(crc) + "done.\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// The line a damaged thread of the record FILE gets.
std::string DamagedLine(const std::string& what, const std::string& fork = "data fork") {
    // With the default fork, DamagedLine("x") gives "Tarlo: 'FILE' (data fork) is damaged: x".
    return "Tarlo: 'FILE' (" + fork + ") is damaged: " + what + "\n";
}

TEST(IntegrityTest, WhichThreadCrcsAreChecked) {
    // Versions 2 and up carry data CRCs, checked over the bytes as stored
    // ("--- CRC matched", ">>> Bad CRC"); version 3 computes them before
    // compression, so its compressed threads are checked as they expand.
    // Other classes are never checked, and only the forks and disk images of
    // versions 0 to 3 are expanded. A thread that fails a check is named,
    // the run ends with "damaged." and fails.
    enum Outcome { kNotChecked, kMatched, kBad };
    // kDataCrc keeps the thread_crc that PackedThread gave the thread, which the version 3 cases
    // treat as good; kStoredBytesCrc replaces it with the CRC of the bytes as stored, compressed
    // or not.
    enum Held { kDataCrc, kStoredBytesCrc, kWrongCrc };  // what thread_crc holds
    struct Case {
        const char* label;
        twobyt version_number;
        twobyt thread_class;
        twobyt thread_format;
        twobyt thread_kind;
        Held crc;
        // Outcome covers only the check over stored bytes; damaged is kept apart because a version
        // 3 compressed thread can fail while expanding and still print no "Bad CRC" line.
        Outcome outcome;  // of the check over the stored bytes
        bool damaged;
    };
    const Case cases[] = {
        {"version 3, stored, good CRC", 3, 2, 0, 0, kDataCrc, kMatched, false},
        {"version 3, stored, bad CRC", 3, 2, 0, 0, kWrongCrc, kBad, true},
        {"version 3, LZW/1, good CRC", 3, 2, 2, 0, kDataCrc, kNotChecked, false},
        {"version 3, LZW/1, bad CRC", 3, 2, 2, 0, kWrongCrc, kNotChecked, true},
        {"version 3, LZW/2, good CRC", 3, 2, 3, 0, kDataCrc, kNotChecked, false},
        {"version 3, LZW/2, bad CRC", 3, 2, 3, 0, kWrongCrc, kNotChecked, true},
        {"version 3, 16-bit compress, bad CRC", 3, 2, 5, 0, kWrongCrc, kNotChecked, true},
        {"version 3, SQueeze, bad CRC", 3, 2, 1, 0, kWrongCrc, kNotChecked, true},
        {"version 2, LZW/1 over its stored bytes", 2, 2, 2, 0, kStoredBytesCrc, kMatched, false},
        {"version 2, LZW/1, bad CRC", 2, 2, 2, 0, kWrongCrc, kBad, true},
        {"version 2, 16-bit compress, bad CRC", 2, 2, 5, 0, kWrongCrc, kBad, true},
        {"version 4, LZW/1, bad CRC", 4, 2, 2, 0, kWrongCrc, kBad, true},
        {"version 2, disk image, bad CRC", 2, 2, 0, 1, kWrongCrc, kBad, true},
        {"version 3, resource fork, good CRC", 3, 2, 0, 2, kDataCrc, kMatched, false},
        {"version 3, resource fork in LZW/1, bad CRC", 3, 2, 2, 2, kWrongCrc, kNotChecked, true},
        {"version 1, bad CRC", 1, 2, 0, 0, kWrongCrc, kNotChecked, false},
        {"version 0, LZW/1, bad CRC", 0, 2, 2, 0, kWrongCrc, kNotChecked, false},
        {"version 3, message, bad CRC", 3, 0, 0, 1, kWrongCrc, kNotChecked, false},
        {"version 2, control, bad CRC", 2, 1, 0, 0, kWrongCrc, kNotChecked, false},
        {"version 2, class 4, bad CRC", 2, 4, 0, 0, kWrongCrc, kNotChecked, false},
    };
    // A disk image of one block of 512 bytes.
    const std::string data = fixture::Prose(512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Record record;
        record.name = "FILE";
        record.version_number = c.version_number;
        // For a disk image, extra_type holds the block count, as the other tests show; one block
        // of 512 bytes matches the 512 bytes of data.
        record.extra_type = 1;
        record.threads = {fixture::PackedThread(data, c.thread_format, c.thread_kind)};
        Thread& thread = record.threads[0];
        thread.thread_class = c.thread_class;
        switch (c.crc) {
            case kDataCrc: break;
            case kStoredBytesCrc: thread.thread_crc = fixture::ThreadCrc(thread.data); break;
            // XOR with 0x0101 flips the low bit of both bytes, so the stored CRC always differs
            // from the good one.
            case kWrongCrc: thread.thread_crc ^= 0x0101; break;
        }
        const std::string bytes = fixture::Build(Archive{.records = {record}});
        // 4 is the length of "FILE", and thread.data is the stored form, so for a compressed
        // format this is the compressed length.
        const std::size_t size = 64 + 4 + 16 + thread.data.size();
        const twobyt crc = RecordCrc(bytes, 48, size);
        // Kind 1 is named "disk image" and kind 2 "resource fork"; every other kind, including
        // class 0 kind 1, falls to "data fork", which only matters when the case is damaged.
        const std::string fork = c.thread_kind == 1 ? "disk image" : c.thread_kind == 2 ? "resource fork" : "data fork";
        const std::string damage = c.damaged ? DamagedLine("its CRC does not match", fork) : "";
        const std::string end = c.damaged ? "damaged.\n" : "done.\n";
        TempDir dir;
        dir.Write("A.SHK", bytes);

        RunResult verbose = Check(dir, true);
        EXPECT_EQ(verbose.out, "Testing A.SHK\n" + SizeLine(0, "FILE", size, 1) +
                                   (c.outcome == kMatched ? "--- CRC matched for thread 0\n" : "") + CrcLine(crc) +
                                   SumLine(crc) + end);
        // The "Bad CRC" line appears only when the stored-bytes check fails, while the damage line
        // follows for every damaged case, including the ones that fail only during expansion.
        EXPECT_EQ(verbose.err, (c.outcome == kBad ? ">>> Bad CRC for thread 0\n" : "") + damage);
        EXPECT_EQ(verbose.status, c.damaged ? 255 : 0);

        RunResult quiet = Check(dir, false);
        EXPECT_EQ(quiet.out, "Testing A.SHK..." + end);
        // The quiet run prints no per-record lines, so its "Bad CRC" line names the record as well
        // as the thread.
        EXPECT_EQ(quiet.err, (c.outcome == kBad ? ">>> Bad CRC for thread 0 in record 0\n" : "") + damage);
        EXPECT_EQ(quiet.status, c.damaged ? 255 : 0);
        ExpectOnlyArchive(dir, bytes);
    }
}

TEST(IntegrityTest, ReportsNameTheThreadAndRecord) {
    // Record 1 is named by its filename thread (thread 0); its data fork
    // (thread 1) is sound, its resource fork (thread 2) is not, and the CRC
    // of its comment (thread 3) is never looked at.
    Record second;
    second.version_number = 2;
    Thread data_fork = Thread::Data("data fork");
    data_fork.thread_crc = fixture::ThreadCrc("data fork");
    Thread resource_fork = Thread::Data("resource fork");
    resource_fork.thread_kind = 2;
    // Adding one makes the stored CRC differ from the real one by exactly one.
    resource_fork.thread_crc = static_cast<twobyt>(fixture::ThreadCrc("resource fork") + 1);
    Thread comment = Thread::Comment("a comment", 20);
    // An arbitrary value: comment threads are never checked, so it brings neither a matched nor a
    // bad line.
    comment.thread_crc = 0x1234;
    second.threads = {Thread::Filename("DIR/FORKED", 16), data_fork, resource_fork, comment};
    const Record first = fixture::StoredFile("FIRST", "one");
    const std::string bytes = fixture::Build(Archive{.records = {first, second}});
    const std::size_t first_size = 64 + 5 + 16 + 3;
    // The record has no stored name (namelen 0); four thread headers take 64 bytes, then come the
    // 16 allocated for the filename, 9 for "data fork", 13 for "resource fork" and 20 allocated
    // for the comment: 186 bytes in all.
    const std::size_t second_size = 64 + 0 + 4 * 16 + 16 + 9 + 13 + 20;
    ASSERT_EQ(bytes.size(), 48 + first_size + second_size);
    const twobyt first_crc = RecordCrc(bytes, 48, first_size);
    const twobyt second_crc = RecordCrc(bytes, 48 + first_size, second_size);

    TempDir dir;
    dir.Write("A.SHK", bytes);
    const std::string damaged = "Tarlo: 'DIR/FORKED' (resource fork) is damaged: its CRC does not match\n";
    RunResult verbose = Check(dir, true);
    // Only thread 1 gets a matched line on standard output; the mismatch of thread 2 goes to
    // standard error, yet the sizes, CRC lines and sum are still printed before "damaged.".
    EXPECT_EQ(verbose.out, "Testing A.SHK\n" + SizeLine(0, "FIRST", first_size, 1) + CrcLine(first_crc) +
                               SizeLine(1, "DIR/FORKED", second_size, 4) + "--- CRC matched for thread 1\n" +
                               CrcLine(second_crc) + SumLine(static_cast<unsigned long>(first_crc) + second_crc) +
                               "damaged.\n");
    EXPECT_EQ(verbose.err, ">>> Bad CRC for thread 2\n" + damaged);
    EXPECT_EQ(verbose.status, 255);

    RunResult quiet = Check(dir, false);
    EXPECT_EQ(quiet.out, "Testing A.SHK...damaged.\n");
    EXPECT_EQ(quiet.err, ">>> Bad CRC for thread 2 in record 1\n" + damaged);
    EXPECT_EQ(quiet.status, 255);
}

TEST(IntegrityTest, ArchiveCutInsideTheLastRecordsData) {
    // The reader skips thread data without reading it, so only the test
    // finds the missing bytes. Record 0 is 64 + 5 + 16 + 10 = 95 bytes;
    // record 1 has threads of 20 and 30 bytes.
    Record second;
    second.name = "SECOND";
    second.threads = {Thread::Data(std::string(20, 'b')), Thread::Data(std::string(30, 'c'))};
    const std::string whole =
        fixture::Build(Archive{.records = {fixture::StoredFile("FIRST", std::string(10, 'a')), second}});
    const std::size_t first_size = 95;
    // 6 for "SECOND", two 16-byte thread headers, then 20 + 30 bytes of data: 152 bytes.
    const std::size_t second_size = 64 + 6 + 32 + 50;
    ASSERT_EQ(whole.size(), 48 + first_size + second_size);
    const twobyt first_crc = RecordCrc(whole, 48, first_size);
    struct Case {
        const char* label;
        std::size_t missing;  // bytes cut from the end
        int thread;
    };
    const Case cases[] = {
        {"last byte missing", 1, 1},
        {"inside the last thread", 29, 1},
        {"last thread gone, one byte of the one before it", 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string bytes = whole.substr(0, whole.size() - c.missing);
        dir.Write("A.SHK", bytes);
        const std::string thread = std::to_string(c.thread);

        RunResult verbose = Check(dir, true);
        // The verbose output stops after record 1's size line, with no CRC line, sum or "done.",
        // because the run aborts as it reads that record's data.
        EXPECT_EQ(verbose.out, "Testing A.SHK\n" + SizeLine(0, "FIRST", first_size, 1) + CrcLine(first_crc) +
                                   SizeLine(1, "SECOND", second_size, 2));
        EXPECT_EQ(verbose.err, ">>> Read error in thread " + thread + "\nOperation aborted.\n");
        EXPECT_EQ(verbose.status, 255);

        RunResult quiet = Check(dir, false);
        EXPECT_EQ(quiet.out, "Testing A.SHK...");
        // The quiet form names the record and its name alongside the thread, since no size line
        // has done so.
        EXPECT_EQ(quiet.err,
                  ">>> Read error in thread - record 1 (SECOND), thread " + thread + "\nOperation aborted.\n");
        EXPECT_EQ(quiet.status, 255);
        ExpectOnlyArchive(dir, bytes);
    }
}

// A long thread's bytes that no CRC needs are read without being copied;
// one cut short is found all the same.
TEST(IntegrityTest, LongThreadCutShort) {
    const std::string bytes = fixture::Build(Archive{.records = {fixture::StoredFile("BIG", fixture::Prose(200000))}});
    // Both a single missing byte and a cut of 70000 bytes from the 200000-byte thread must be
    // reported as a read error in thread 0 of record 0.
    for (std::size_t missing : {1u, 70000u}) {
        SCOPED_TRACE(missing);
        TempDir dir;
        dir.Write("A.SHK", bytes.substr(0, bytes.size() - missing));
        RunResult quiet = Check(dir, false);
        EXPECT_EQ(quiet.out, "Testing A.SHK...");
        EXPECT_EQ(quiet.err, ">>> Read error in thread - record 0 (BIG), thread 0\nOperation aborted.\n");
        EXPECT_EQ(quiet.status, 255);
    }
    TempDir dir;
    dir.Write("A.SHK", bytes);
    // The whole archive passes, so the failures above come from the cut alone.
    RunResult whole = Check(dir, false);
    EXPECT_EQ(whole.out, "Testing A.SHK...done.\n");
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);
}

TEST(IntegrityTest, ArchiveWithoutRecords) {
    TempDir dir;
    const std::string bytes = fixture::Build(Archive{});
    dir.Write("A.SHK", bytes);

    RunResult quiet = Check(dir, false);
    EXPECT_EQ(quiet.out, "Testing A.SHK...done.\n");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);

    RunResult verbose = Check(dir, true);
    // With no records there are no size or CRC lines, only a sum of zero.
    EXPECT_EQ(verbose.out, "Testing A.SHK\nSum of CRCs = $00000000\ndone.\n");
    EXPECT_EQ(verbose.err, "");
    EXPECT_EQ(verbose.status, 0);
    ExpectOnlyArchive(dir, bytes);
}

// The record CRC lines of a verbose run, in order.
std::vector<std::string> RecordCrcLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // rfind with start 0 only looks for a match at position 0, so this keeps just the lines
        // that begin with the prefix.
        if (line.rfind("--- CRC for entire record was $", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(IntegrityTest, CopiesAgreeAndChangesShowInTheirRecord) {
    Archive archive;
    archive.records = {fixture::StoredFile("ONE", "first file"), fixture::StoredFile("TWO", "second file"),
                       fixture::StoredFile("THREE", "third file")};
    const std::string original = fixture::Build(archive);

    // The same archive with a data byte of record 1 changed, and with a
    // header field of record 2 changed (its header CRC made anew).
    std::string data_changed = original;
    // Record 0 is 64 + 3 ("ONE") + 16 + 10 = 93 bytes and record 1's header with its name is 64 +
    // 3 + 16 = 83, so 48 + 93 + 83 = 224 is the first data byte of "second file", changed from 's'
    // to 'S'.
    const std::size_t second_data = 48 + (64 + 3 + 16 + 10) + 64 + 3 + 16;
    data_changed[second_data] = 'S';
    Archive header_archive = archive;
    header_archive.records[2].file_type = 0x06;
    // Build computes the header CRC again, so the changed header passes the reader's check and
    // only the record CRC can show the change.
    const std::string header_changed = fixture::Build(header_archive);

    TempDir dir;
    dir.Write("A.SHK", original);
    dir.Write("B.SHK", original);
    dir.Write("C.SHK", data_changed);
    dir.Write("D.SHK", header_changed);
    RunResult a = Check(dir, true, "A.SHK");
    RunResult b = Check(dir, true, "B.SHK");
    RunResult c = Check(dir, true, "C.SHK");
    RunResult d = Check(dir, true, "D.SHK");
    for (const RunResult* run : {&a, &b, &c, &d}) {
        EXPECT_EQ(run->err, "");
        // Neither change leads to a warning or a failure: the test still passes every archive.
        EXPECT_EQ(run->status, 0);
    }

    // Everything from the first newline on is compared, because the first line names the archive,
    // which differs between A.SHK and B.SHK.
    EXPECT_EQ(b.out.substr(b.out.find('\n')), a.out.substr(a.out.find('\n')));
    const std::vector<std::string> base = RecordCrcLines(a.out);
    ASSERT_EQ(base.size(), 3u);
    const std::vector<std::string> in_c = RecordCrcLines(c.out);
    const std::vector<std::string> in_d = RecordCrcLines(d.out);
    ASSERT_EQ(in_c.size(), 3u);
    ASSERT_EQ(in_d.size(), 3u);
    EXPECT_EQ(in_c[0], base[0]);
    // The record CRC covers both header and data, so each change shows only in its own record's
    // line and leaves the other records' lines alone.
    EXPECT_NE(in_c[1], base[1]);
    EXPECT_EQ(in_c[2], base[2]);
    EXPECT_EQ(in_d[0], base[0]);
    EXPECT_EQ(in_d[1], base[1]);
    EXPECT_NE(in_d[2], base[2]);
}

TEST(IntegrityTest, MissingArchive) {
    TempDir dir;
    RunResult verbose = Check(dir, true, "NOPE.SHK");
    // The "Testing" line is printed before the archive is opened; in the quiet form it ends in
    // "..." with no newline.
    EXPECT_EQ(verbose.out, "Testing NOPE.SHK\n");
    EXPECT_EQ(verbose.err, "Tarlo: can't find file 'NOPE.SHK'\n");
    EXPECT_EQ(verbose.status, 255);

    RunResult quiet = Check(dir, false, "NOPE.SHK");
    EXPECT_EQ(quiet.out, "Testing NOPE.SHK...");
    EXPECT_EQ(quiet.err, "Tarlo: can't find file 'NOPE.SHK'\n");
    EXPECT_EQ(quiet.status, 255);
}

TEST(IntegrityTest, ReaderWarningsComeBeforeTheTest) {
    // A bad header CRC is the reader's to report; the test itself goes on,
    // and then names the damage and fails.
    Record record = fixture::StoredFile("HELLO", "hi");
    // The header CRC is set to 0 on purpose, so the reader sees it fail.
    record.header_crc = 0;
    const std::string bytes = fixture::Build(Archive{.records = {record}});
    TempDir dir;
    dir.Write("A.SHK", bytes);
    RunResult quiet = Check(dir, false);
    // The reader's warning goes to standard output between the dots and "damaged.", while the
    // test's own report of the damage goes to standard error.
    EXPECT_EQ(quiet.out,
              "Testing A.SHK..."
              "WARNING: Detected a bad record header CRC\n"
              "         Rec 0 in file 'HELLO'\n"
              "damaged.\n");
    EXPECT_EQ(quiet.err, "Tarlo: 'A.SHK' is damaged (record 0 fails its header CRC)\n");
    EXPECT_EQ(quiet.status, 255);
}

}  // namespace
