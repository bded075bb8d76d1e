// Adding with the extension keys: directory trees stored with ProDOS names
// ("prodos"), types and resource forks from '#' suffixes ("types") and from
// AppleDouble sidecars ("appledouble").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "host/appledouble.h"
#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::Le16;
using fixture::Le32;
using fixture::RecordBytes;
using fixture::Records;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using fixture::WithoutSpinner;

// Every run uses the temporary directory as its working directory, so names such as ARC.SHK and
// src resolve inside it. The keys string goes in as tarloopt, a comma-separated list such as
// "prodos,nonverbose". Each run is limited to 20 seconds.
RunResult RunWith(const TempDir& dir, const std::vector<std::string>& args, const std::string& keys) {
    return RunTarlo(args, {.cwd = dir.path(), .tarloopt = keys, .timeout_seconds = 20});
}

// Lists the archive with "t" and also checks that the listing printed nothing on stderr. The tests
// compare the returned text as one stored name per line.
std::string Listing(const TempDir& dir) {
    RunResult list = RunWith(dir, {"t", "ARC.SHK"}, "");
    EXPECT_EQ(list.err, "");
    return list.out;
}

// A thread header's fields: class, format, kind, crc, eof, comp_eof.
struct ThreadFields {
    // Fields are in header order: the first four are 16-bit values at offsets 0, 2, 4 and 6, and
    // eof and comp_eof are 32-bit values at 8 and 12.
    unsigned thread_class, format, kind, crc, eof, comp_eof;
    // The defaulted equality lets EXPECT_EQ compare whole headers at once. The operator<< below
    // makes gtest print both sides when they differ.
    bool operator==(const ThreadFields&) const = default;
};

// Reads the header little-endian from the start of one thread's bytes. The string must hold at
// least 16 bytes.
ThreadFields Fields(const std::string& thread) {
    return {Le16(thread, 0), Le16(thread, 2), Le16(thread, 4), Le16(thread, 6), Le32(thread, 8), Le32(thread, 12)};
}

// The crc is printed in hex, then the stream is put back to decimal so that eof and comp_eof print
// as counts.
std::ostream& operator<<(std::ostream& out, const ThreadFields& t) {
    return out << "{" << t.thread_class << "," << t.format << "," << t.kind << "," << std::hex << t.crc << std::dec
               << "," << t.eof << "," << t.comp_eof << "}";
}

// Files are added in byte order of their host names ('.' < '2' < 'N' < 'a'), which the expected
// output follows. A leading dot or digit gains an "A", and '_' and ' ' become '.'. Names are cut
// to 15 characters, as in A.VERY.LONG.NAM.
TEST(AddTreeTest, DirectoriesAreStoredWithProdosNames) {
    TempDir dir;
    fs::create_directories(dir / "src" / "sub");
    dir.Write("src/Note.Txt", "note");
    dir.Write("src/.hidden", "hidden");
    dir.Write("src/2nd file", "second");
    dir.Write("src/a_very_long_name_indeed.txt", "long");
    dir.Write("src/sub/B.C", "upper");
    dir.Write("src/sub/b.c", "lower");
    // The symlink is reported on stderr and skipped, yet the run still ends with status 0.
    fs::create_symlink("../outside", dir / "src" / "link");

    // The "./" in front of src does not reach the stored names, which begin with SRC/.
    RunResult result = RunWith(dir, {"au", "ARC.SHK", "./src"}, "prodos");
    EXPECT_EQ(result.err, "Tarlo: './src/link' is a symbolic link; skipped\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(WithoutSpinner(result.out),
              "Archive does not exist; creating archive file...\n"
              "Adding 'SRC/A.HIDDEN' (data)...storing...done.\n"
              "Adding 'SRC/A2ND.FILE' (data)...storing...done.\n"
              "Adding 'SRC/NOTE.TXT' (data)...storing...done.\n"
              "Adding 'SRC/A.VERY.LONG.NAM' (data)...storing...done.\n"
              "Adding 'SRC/SUB/B.C' (data)...storing...done.\n"
              "Adding 'SRC/SUB/B.C' (data)...(as SRC/SUB/B.C1)...storing...done.\n");
    const std::string archive = dir.Read("ARC.SHK");
    for (const RecordBytes& record : Records(archive)) {
        SCOPED_TRACE(record.name);
        // In each record header, offset 14 holds the file system id and byte 16 holds the
        // separator used in its stored name.
        EXPECT_EQ(Le16(record.bytes, 14), 1u);  // file_sys_id ProDOS
        EXPECT_EQ(record.bytes[16], '/');
    }
    // Records[5] is b.c's record, confirming that the numbered name went to the file that sorts
    // second.
    EXPECT_EQ(Records(archive)[5].data, "lower");

    // Update matches host paths through the same names: only the newer file replaces.
    fixture::SetMtime(dir / "src" / "Note.Txt", std::time(nullptr) + 100);
    dir.Write("src/Note.Txt", "newer note");
    // Writing the file set its mtime to the present, so it is pushed 100 seconds ahead again. This
    // makes it newer than the record added moments before.
    fixture::SetMtime(dir / "src" / "Note.Txt", std::time(nullptr) + 100);
    // Here the path is "src" rather than "./src", but it maps to the same SRC/ names, so records
    // are matched and not appended.
    RunResult update = RunWith(dir, {"uu", "ARC.SHK", "src"}, "prodos,nonverbose");
    EXPECT_EQ(update.status, 0);
    std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
    // Still six records: the newer file replaced its record in place at index 2. The unchanged
    // .hidden record kept its old data.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2].name, "SRC/NOTE.TXT");
    EXPECT_EQ(records[2].data, "newer note");
    EXPECT_EQ(records[0].data, "hidden");
}

// A directory and a file whose ProDOS names meet are numbered like two
// files, so an Apple II (and extraction) can hold both.
TEST(AddTreeTest, DirectoriesTakePartInTheClashNumbering) {
    TempDir dir;
    fs::create_directories(dir / "t" / "Q");
    dir.Write("t/Q/F", "in the directory");
    dir.Write("t/q", "the file");
    fs::create_directories(dir / "t" / "ab");
    fs::create_directories(dir / "t" / "AB");
    dir.Write("t/ab/x", "lower");
    dir.Write("t/AB/x", "upper");
    RunResult added = RunWith(dir, {"au", "ARC.SHK", "t"}, "prodos");
    EXPECT_EQ(added.err, "");
    // Host names sort "AB" < "Q" < "ab" < "q". The directory AB and the directory Q therefore keep
    // plain names, while ab becomes AB1 and the file q becomes Q1.
    EXPECT_EQ(WithoutSpinner(added.out),
              "Archive does not exist; creating archive file...\n"
              "Adding 'T/AB/X' (data)...storing...done.\n"
              "Adding 'T/Q/F' (data)...storing...done.\n"
              "Adding 'T/AB/X' (data)...(as T/AB1/X)...storing...done.\n"
              "Adding 'T/Q' (data)...(as T/Q1)...storing...done.\n");
    fs::create_directory(dir / "out");
    // Extracting into a fresh subdirectory through "../ARC.SHK" makes Tree show only what
    // extraction wrote.
    RunResult extracted = RunTarlo({"x", "../ARC.SHK"}, {.cwd = dir / "out", .tarloopt = "nonverbose"});
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(fixture::Tree(dir / "out"),
              "T/\nT/AB/\nT/AB/X=upper\nT/AB1/\nT/AB1/X=lower\nT/Q/\nT/Q/F=in the directory\nT/Q1=the file\n");
}

// Numbered names depend on the files present: when this run numbers a
// family of names otherwise than the archive holds it, update and freshen
// refuse its files rather than overwrite another file's record.
TEST(AddTreeTest, UpdateRefusesFilesWhoseRecordIsInDoubt) {
    // The same scenario runs once for update and once for freshen, each in its own new directory
    // and archive.
    for (const char* word : {"uu", "fu"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        fs::create_directories(dir / "t" / "Q");
        dir.Write("t/B.C", "upper");
        dir.Write("t/b.c", "lower");
        dir.Write("t/Q/F", "in the directory");
        dir.Write("t/q", "the file");
        ASSERT_EQ(RunWith(dir, {"au", "ARC.SHK", "t"}, "prodos,nonverbose").status, 0);
        // Listing order is archive order, so index 2 is T/B.C1 (b.c) and index 3 is T/Q1 (the file
        // q).
        EXPECT_EQ(Listing(dir), "T/B.C\nT/Q/F\nT/B.C1\nT/Q1\n");

        // The same files: each is matched to its own record.
        dir.Write("t/b.c", "lower, edited");
        // Only b.c is edited and made newer. Its content must land in records[2], its own numbered
        // record, and not in T/B.C.
        fixture::SetMtime(dir / "t" / "b.c", std::time(nullptr) + 100);
        RunResult same = RunWith(dir, {word, "ARC.SHK", "t"}, "prodos,nonverbose");
        EXPECT_EQ(same.err, "");
        EXPECT_EQ(same.status, 0);
        EXPECT_EQ(Records(dir.Read("ARC.SHK"))[2].data, "lower, edited");

        // B.C and the directory Q gone: b.c and q would take their names.
        fs::remove(dir / "t" / "B.C");
        fs::remove_all(dir / "t" / "Q");
        // Both survivors are made newer than their records, so only the name doubt can keep them
        // from being replaced.
        for (const char* name : {"t/b.c", "t/q"}) fixture::SetMtime(dir / name, std::time(nullptr) + 200);
        const std::string before = dir.Read("ARC.SHK");
        RunResult gone = RunWith(dir, {word, "ARC.SHK", "t"}, "prodos,nonverbose");
        EXPECT_EQ(gone.err,
                  "Tarlo: 't/b.c' may be stored under any of T/B.C, T/B.C1; not updated\n"
                  "Tarlo: 't/q' may be stored under any of T/Q, T/Q1; not updated\n");
        // Refusals turn the status into 255. The archive bytes must match the copy taken before
        // the run exactly.
        EXPECT_EQ(gone.status, 255);
        EXPECT_TRUE(dir.Read("ARC.SHK") == before);
    }
}

// A tree that holds the archive: the walk passes over the archive.
TEST(AddTreeTest, TheArchiveIsNotAddedToItself) {
    TempDir dir;
    fs::create_directory(dir / "tree");
    dir.Write("tree/A", "a");
    for (int round = 0; round < 2; ++round) {
        RunResult result = RunWith(dir, {"a", "tree/ARC.SHK", "tree"}, "prodos,nonverbose");
        // The first round creates tree/ARC.SHK. The second walk then meets the archive inside the
        // tree and skips it with a message, still ending with status 0.
        EXPECT_EQ(result.err, round == 0 ? "" : "Tarlo: 'tree/ARC.SHK' is the archive itself; skipped\n");
        EXPECT_EQ(result.status, 0);
    }
    // Plain "a" appends without replacing, so TREE/A is listed once for each round.
    EXPECT_EQ(RunWith(dir, {"t", "tree/ARC.SHK"}, "").out, "TREE/A\nTREE/A\n");
}

// The walk refuses, by name, every entry the host will not describe: one
// in a directory that may be read but not searched, and one whose path
// passes PATH_MAX. The rest of the tree is added.
TEST(AddTreeTest, EntriesTheWalkCannotLookUpAreRefused) {
    {
        SCOPED_TRACE("a directory without search permission");
        TempDir dir;
        fs::create_directories(dir / "tree" / "locked");
        dir.Write("tree/A", "a");
        dir.Write("tree/locked/x", "x");
        // The limits come from ForPermissions and are handed to RunLimited. A result of
        // kUnreachable means that kind of run was impossible here, and the test is skipped.
        const fixture::Limits limits = fixture::ForPermissions(dir.path());
        // Read without execute lets the walk list locked's entries, but it cannot look any of them
        // up.
        fs::permissions(dir / "tree" / "locked", fs::perms::owner_read);
        RunResult result = fixture::RunLimited({"a", "ARC.SHK", "tree"}, dir.path(), limits, "prodos,nonverbose");
        // Permissions are restored before any check or the skip returns, so that the temporary
        // directory's removal can still enter locked.
        fs::permissions(dir / "tree" / "locked", fs::perms::owner_all);
        if (result.status == fixture::kUnreachable) GTEST_SKIP() << "the program cannot be run as nobody here";
        EXPECT_EQ(result.err, "Tarlo: 'tree/locked/x' cannot be looked up (Permission denied); not added\n");
        EXPECT_EQ(result.status, 255);
        // Only TREE/A is stored: the refused entry costs the run its zero status but not the rest
        // of the tree.
        EXPECT_EQ(Listing(dir), "TREE/A\n");
    }
    {
        SCOPED_TRACE("a path longer than PATH_MAX");
        TempDir dir;
        fs::create_directory(dir / "deep");
        dir.Write("deep/A", "a");
        // Made one directory at a time from the one before: no path may name the bottom.
        const std::string name(250, 'd');
        std::string path = "deep";
        // Each directory is made with mkdirat relative to an open descriptor of its parent, so no
        // call is ever given the whole long path.
        int at = open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (path.size() < 4096) {
            ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
            const int below = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // The parent's descriptor is closed once the child is open, so only one is held at a
            // time. The last one is closed after the loop.
            close(at);
            at = below;
            path += "/" + name;
        }
        close(at);
        RunResult result = RunWith(dir, {"a", "ARC.SHK", "deep"}, "prodos,nonverbose");
        // The refused entry is the deepest directory, the first one whose full path reaches past
        // the limit. Levels above it are shallow enough to be described.
        EXPECT_EQ(result.err, "Tarlo: '" + path + "' cannot be looked up (File name too long); not added\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(Listing(dir), "DEEP/A\n");
        // The test directory's own removal goes by paths: rm walks it by descriptors.
        EXPECT_EQ(std::system(("rm -rf '" + (dir / "deep").string() + "'").c_str()), 0);
    }
}

TEST(AddTreeTest, WithoutDescentADirectoryIsRefusedAsBefore) {
    TempDir dir;
    fs::create_directory(dir / "src");
    dir.Write("src/A", "a");
    // With the command word "ar", the directory is not walked. Adding it fails fatally with status
    // 255, and no archive file is left behind.
    RunResult result = RunWith(dir, {"ar", "ARC.SHK", "src"}, "prodos,nonverbose");
    EXPECT_EQ(result.err, "\nTarlo: fatal error: Unable to open file\n--- AddFile: Is a directory\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_FALSE(fs::exists(dir / "ARC.SHK"));
    // Without the key a path is stored as typed, its slash part of the name.
    RunResult plain = RunWith(dir, {"a", "ARC.SHK", "src/A"}, "nonverbose");
    EXPECT_EQ(plain.status, 0);
    const std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
    EXPECT_EQ(records[0].name, "src/A");
    EXPECT_EQ(static_cast<unsigned char>(records[0].bytes[16]), 0x1Cu);
}

TEST(AddTreeTest, TypeSuffixesAndResourceForkFiles) {
    TempDir dir;
    // With the "types" key, "#" is followed by a two-digit hex file type and a four-digit hex aux
    // type. A trailing "r" marks a file that holds a resource fork.
    dir.Write("BASIC.SYSTEM#ff2000", "system");
    dir.Write("FINDER#b3db07", "data fork");
    dir.Write("FINDER#b3db07r", "resource fork");
    dir.Write("ONLYFORK#c10000r", "fork alone");
    RunResult result = RunWith(dir, {"au", "ARC.SHK", "BASIC.SYSTEM#ff2000", "FINDER#b3db07", "FINDER#b3db07r",
                                 "ONLYFORK#c10000r"},
                           "types,nonverbose");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The suffixes are stripped from stored names. FINDER's data file and fork file become a
    // single record.
    EXPECT_EQ(Listing(dir), "BASIC.SYSTEM\nFINDER\nONLYFORK\n");

    const std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
    ASSERT_EQ(records.size(), 3u);
    // In a record header, offset 8 is the version, 22 the file type, 26 the aux type and 30 the
    // storage type.
    EXPECT_EQ(Le16(records[0].bytes, 8), 0u);  // a plain record keeps version 0
    EXPECT_EQ(Le32(records[0].bytes, 22), 0xFFu);
    EXPECT_EQ(Le32(records[0].bytes, 26), 0x2000u);

    // A file with a resource fork: version 3, storage type 5, a filename
    // thread, then both forks with the CRCs of their bytes.
    const RecordBytes& finder = records[1];
    EXPECT_EQ(Le16(finder.bytes, 8), 3u);
    EXPECT_EQ(Le32(finder.bytes, 22), 0xB3u);
    EXPECT_EQ(Le32(finder.bytes, 26), 0xDB07u);
    EXPECT_EQ(Le16(finder.bytes, 30), 5u);
    // The header's own name is empty because the name moves into the first thread. That thread has
    // class 3 and length 6, the length of "FINDER".
    EXPECT_EQ(finder.name, "");
    ASSERT_EQ(finder.threads.size(), 3u);
    EXPECT_EQ(Fields(finder.threads[0]), (ThreadFields{3, 0, 0, 0, 6, 6}));
    // The data fork thread has kind 0 and length 9. The resource fork thread has kind 2 and length
    // 13. Both are stored uncompressed, so eof equals comp_eof.
    EXPECT_EQ(Fields(finder.threads[1]), (ThreadFields{2, 0, 0, fixture::ThreadCrc("data fork"), 9, 9}));
    EXPECT_EQ(Fields(finder.threads[2]), (ThreadFields{2, 0, 2, fixture::ThreadCrc("resource fork"), 13, 13}));
    EXPECT_EQ(finder.data, "FINDERdata forkresource fork");

    const RecordBytes& only = records[2];
    // A fork-only file still gets an empty data fork thread. Its crc is 0xFFFF and both of its
    // lengths are 0.
    EXPECT_EQ(Fields(only.threads[1]), (ThreadFields{2, 0, 0, 0xFFFF, 0, 0}));
    EXPECT_EQ(only.data, "ONLYFORKfork alone");

    // An integrity check of the new archive must pass with status 0 and print no warning.
    RunResult test = RunWith(dir, {"iv", "ARC.SHK"}, "");
    EXPECT_EQ(test.status, 0);
    EXPECT_EQ(test.out.find("WARNING"), std::string::npos) << test.out;
}

TEST(AddTreeTest, CompressedForksCarryTheCrcOfTheirUncompressedBytes) {
    TempDir dir;
    const std::string data(20000, 'd');
    const std::string fork(30000, 'r');
    dir.Write("F#060000", data);
    dir.Write("F#060000r", fork);
    // Each command word rebuilds the archive from scratch, first by plain add and then with
    // compression method 5.
    for (const char* word : {"a", "ac5"}) {
        SCOPED_TRACE(word);
        fs::remove(dir / "ARC.SHK");
        ASSERT_EQ(RunWith(dir, {word, "ARC.SHK", "F#060000", "F#060000r"}, "types,nonverbose").status, 0);
        const RecordBytes record = Records(dir.Read("ARC.SHK"))[0];
        // Even when compressed, each fork's thread crc is computed over its original bytes. The
        // fork's eof stays at its uncompressed 30000.
        EXPECT_EQ(Le16(record.threads[1], 6), fixture::ThreadCrc(data));
        EXPECT_EQ(Le16(record.threads[2], 6), fixture::ThreadCrc(fork));
        EXPECT_EQ(Le32(record.threads[2], 8), 30000u);
        // Printing "F" writes only the data fork to stdout. Its size is shown if the comparison
        // fails.
        RunResult printed = RunWith(dir, {"p", "ARC.SHK", "F"}, "nonverbose");
        EXPECT_TRUE(printed.out == data) << printed.out.size();
    }
}

TEST(AddTreeTest, SidecarsGiveTypesDatesAndTheResourceFork) {
    // The UtcZone object is held for the whole test, so the expected date bytes can be built with
    // UtcTime.
    fixture::UtcZone utc;
    TempDir dir;
    tarlo::SidecarFacts facts;
    facts.real_name = "NOTE";
    facts.created = tarlo::kSidecarEpoch + 86400;       // 2 January 2000
    facts.modified = tarlo::kSidecarEpoch + 2 * 86400;  // 3 January 2000
    facts.access = 0x21;
    facts.file_type = 0x04;
    facts.aux_type = 0x1234;
    dir.Write("NOTE", "text");
    // The 4 passed to LayOutSidecar equals the length of the "RSRC" appended after the sidecar's
    // bytes.
    dir.Write("._NOTE", tarlo::LayOutSidecar(facts, true, 4).bytes + "RSRC");
    dir.Write("BAD", "bad");
    dir.Write("._BAD", "not a sidecar at all, but long enough");

    // Sidecars named on the command line are read for NOTE and BAD, never stored as records of
    // their own.
    RunResult result = RunWith(dir, {"au", "ARC.SHK", "NOTE", "._NOTE", "BAD", "._BAD"}, "appledouble");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The unreadable sidecar gives a warning on stdout only. stderr stays empty and the status
    // stays 0.
    EXPECT_NE(result.out.find("WARNING: sidecar '._BAD' is not an AppleDouble version 2 file; ignored\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(Listing(dir), "NOTE\nBAD\n");

    const std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
    ASSERT_EQ(records.size(), 2u);
    const RecordBytes& note = records[0];
    // Offset 18 holds the access byte, and the create and modify dates sit at 32 and 40, eight
    // bytes each, taken from the sidecar.
    EXPECT_EQ(Le32(note.bytes, 18), 0x21u);
    EXPECT_EQ(Le32(note.bytes, 22), 0x04u);
    EXPECT_EQ(Le32(note.bytes, 26), 0x1234u);
    EXPECT_EQ(note.bytes.substr(32, 8), fixture::TimeBytes(fixture::UtcTime(tarlo::kSidecarEpoch + 86400)));
    EXPECT_EQ(note.bytes.substr(40, 8), fixture::TimeBytes(fixture::UtcTime(tarlo::kSidecarEpoch + 2 * 86400)));
    // The sidecar's resource fork bytes follow the name and the data fork in the record.
    EXPECT_EQ(note.data, "NOTEtextRSRC");
    // A damaged sidecar leaves the defaults.
    EXPECT_EQ(Le32(records[1].bytes, 18), 0xE3u);
    EXPECT_EQ(Le16(records[1].bytes, 8), 0u);
}

TEST(AddTreeTest, MovingTakesTheSidecarAndForkFilesAlong) {
    TempDir dir;
    dir.Write("F#060000", "data");
    dir.Write("F#060000r", "fork");
    dir.Write("G", "g");
    dir.Write("._G", tarlo::LayOutSidecar({.real_name = "G"}, false, 0).bytes);
    RunResult result = RunWith(dir, {"m", "ARC.SHK", "F#060000", "F#060000r", "G"}, "types,appledouble,nonverbose");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Moving deletes the data file, its fork file and G's sidecar, even though ._G was never
    // named. Only the archive is left.
    EXPECT_EQ(fixture::Listing(dir.path()), std::set<std::string>{"ARC.SHK"});
}

// A record made for a resource fork alone packs its empty data fork as any
// empty file, with every method.
TEST(AddTreeTest, AForkAloneTakesEveryMethod) {
    TempDir dir;
    std::string fork;
    while (fork.size() < 9000) fork += "fork alone " + std::to_string(fork.size() % 13);
    dir.Write("ONLYFORK#c10000r", fork);
    for (const char* word : {"a", "ac0", "ac3", "ac4", "ac5"}) {
        SCOPED_TRACE(word);
        fs::remove(dir / "ARC.SHK");
        // Every method is tried with "lzw2" on, so method 3 really compresses here.
        RunResult added = RunWith(dir, {word, "ARC.SHK", "ONLYFORK#c10000r"}, "types,lzw2,nonverbose");
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.status, 0);
        // The integrity check must print exactly one clean line.
        EXPECT_EQ(RunWith(dir, {"i", "ARC.SHK"}, "nonverbose").out, "Testing ARC.SHK...done.\n");
        fs::create_directory(dir / "out");
        RunResult extracted = RunTarlo({"x", "../ARC.SHK"}, {.cwd = dir / "out", .tarloopt = "types,nonverbose"});
        EXPECT_EQ(extracted.err, "");
        // Extracting with "types" brings back an empty data file and the fork file, both named
        // with the suffix.
        EXPECT_EQ(fixture::ReadFile(dir / "out" / "ONLYFORK#c10000"), "");
        EXPECT_TRUE(fixture::ReadFile(dir / "out" / "ONLYFORK#c10000r") == fork);
        fs::remove_all(dir / "out");
    }
}

// A disk image has no resource fork: a fork offered for one, in a fork file
// or a sidecar, is refused and its file kept, while the image is stored.
TEST(AddTreeTest, ADiskImageRefusesAResourceFork) {
    const std::string image(1024, '\x5A');
    const std::string sidecar = tarlo::LayOutSidecar({.real_name = "DISK"}, true, 4).bytes + "RSRC";
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char* keys;
        // fork_file must still exist after every case, whether the run moved or added.
        std::string fork_file;  // the file holding the fork, which must stay
        std::string image_file;
        bool image_moved;
    } cases[] = {
        {"fork file, moved", {"md", "ARC.SHK", "DISK#e00002", "DISK#e00002r"}, "types", "DISK#e00002r", "DISK#e00002",
         true},
        {"fork file, added", {"ad", "ARC.SHK", "DISK#e00002", "DISK#e00002r"}, "types", "DISK#e00002r", "DISK#e00002",
         false},
        {"sidecar, moved", {"md", "ARC.SHK", "DISK"}, "appledouble", "._DISK", "DISK", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write(c.image_file, image);
        // A name starting with "._" is a sidecar and gets the sidecar bytes. Any other fork file
        // gets plain text.
        dir.Write(c.fork_file, c.fork_file.starts_with("._") ? sidecar : "fork");
        RunResult result = RunWith(dir, c.args, std::string(c.keys) + ",nonverbose");
        EXPECT_EQ(result.err, "Tarlo: '" + c.fork_file +
                                  "' holds a resource fork, which a disk image cannot take; not added\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(fs::exists(dir / c.fork_file));
        // Only the moving cases delete the image file. The "ad" case keeps it.
        EXPECT_EQ(fs::exists(dir / c.image_file), !c.image_moved);
        const std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
        ASSERT_EQ(records.size(), 1u);
        // The stored image record has a single thread, of kind 1, with no fork thread.
        ASSERT_EQ(records[0].threads.size(), 1u);
        EXPECT_EQ(Fields(records[0].threads[0]).kind, 1u);
    }
}

// A file whose fork is offered twice, by a fork file and by its sidecar, is
// refused whole and none of its files is deleted; the others are moved.
TEST(AddTreeTest, TwoResourceForksForOneFileAreRefused) {
    TempDir dir;
    dir.Write("F#040000", "data");
    dir.Write("F#040000r", "fork file");
    // The sidecar's name carries the '#' suffix of the host file. It is found beside F#040000
    // without being named on the command line.
    dir.Write("._F#040000", tarlo::LayOutSidecar({.real_name = "F"}, true, 7).bytes + "sidecar");
    dir.Write("G", "g");
    RunResult result = RunWith(dir, {"m", "ARC.SHK", "F#040000", "F#040000r", "G"}, "types,appledouble,nonverbose");
    EXPECT_EQ(result.err,
              "Tarlo: 'F#040000' has two resource forks, in 'F#040000r' and in '._F#040000'; not added\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Listing(dir), "G\n");
    // All of F's files stay on disk, while G was moved: its record exists and its file is gone.
    EXPECT_EQ(fixture::Listing(dir.path()),
              (std::set<std::string>{"ARC.SHK", "F#040000", "F#040000r", "._F#040000"}));
}

}  // namespace

namespace {

// With "lzw2", method 3 writes real LZW/2 threads in version 3 records that
// carry the data's CRC; without it, method 3 stores as before.
TEST(AddTreeTest, Lzw2KeyCompressesMethodThree) {
    TempDir dir;
    std::string text;
    // The text runs to at least 50000 bytes, built from 97 repeating lines that end in '\r', so
    // LZW compresses it well.
    for (int line = 0; text.size() < 50000; ++line) text += "Line " + std::to_string(line % 97) + " of the text.\r";
    dir.Write("TEXT", text);
    RunResult packed = RunWith(dir, {"ac3", "ARC.SHK", "TEXT"}, "lzw2");
    EXPECT_EQ(WithoutSpinner(packed.out),
              "Archive does not exist; creating archive file...\nAdding 'TEXT' (data)...shrinking (II)...done.\n");
    EXPECT_EQ(packed.status, 0);
    const RecordBytes record = Records(dir.Read("ARC.SHK"))[0];
    // Method 3 under the lzw2 key gives a version 3 record whose thread has format 3. The thread
    // carries the text's crc and length and is packed below a quarter of the size.
    EXPECT_EQ(Le16(record.bytes, 8), 3u);
    EXPECT_EQ(Fields(record.threads[0]).format, 3u);
    EXPECT_EQ(Fields(record.threads[0]).crc, fixture::ThreadCrc(text));
    EXPECT_EQ(Fields(record.threads[0]).eof, text.size());
    EXPECT_LT(Fields(record.threads[0]).comp_eof, text.size() / 4);
    RunResult test = RunWith(dir, {"i", "ARC.SHK"}, "nonverbose");
    EXPECT_EQ(test.out, "Testing ARC.SHK...done.\n");
    // TEXT is removed first so that extraction must rebuild it from the archive alone.
    fs::remove(dir / "TEXT");
    RunResult extracted = RunWith(dir, {"x", "ARC.SHK"}, "nonverbose");
    EXPECT_EQ(extracted.err, "");
    EXPECT_TRUE(dir.Read("TEXT") == text);

    // The archive is removed, while TEXT is back from extraction. The second add then starts fresh
    // without the key and falls back to storing.
    fs::remove(dir / "ARC.SHK");
    RunResult stored = RunWith(dir, {"ac3", "ARC.SHK", "TEXT"}, "");
    EXPECT_EQ(WithoutSpinner(stored.out), "Archive does not exist; creating archive file...\n"
                                          "Adding 'TEXT' (data)...[can't do LZW II; storing]...done.\n");
}

}  // namespace
