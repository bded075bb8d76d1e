// Deleting members end to end (option d): selection by whole and partial
// names, the rebuilt archive byte for byte, and deleting every record.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;
using tarlo::fourbyt;
using tarlo::onebyt;

// Verbose output after the marking lines when at least one record was deleted and the archive was
// rewritten; it must match the program's output byte for byte.
const std::string kRebuilt = "Building new archive file...done.\nDeleteing old archive file...done.\n";
// Printed instead of kRebuilt when no name selected anything; the archive file is then left as it
// was.
const std::string kNothing = "No files selected; archive not modified\n";
// Printed in quiet runs as well as verbose ones, unlike kRebuilt, because every record was
// selected and the archive file itself is removed.
const std::string kAll = "All files in archive marked for deletion... deleteing archive file.\n";

// Turns the first six bytes of an 8-byte time field back into local time: byte 3 is used as
// tm_year directly, byte 4 is a day counted from 0 (hence +1), and byte 5 is already a 0-based
// month like tm_mon.
std::time_t FromTimeBytes(const std::string& bytes) {
    std::tm parts{};
    parts.tm_sec = static_cast<onebyt>(bytes[0]);
    parts.tm_min = static_cast<onebyt>(bytes[1]);
    parts.tm_hour = static_cast<onebyt>(bytes[2]);
    parts.tm_year = static_cast<onebyt>(bytes[3]);
    parts.tm_mday = static_cast<onebyt>(bytes[4]) + 1;
    parts.tm_mon = static_cast<onebyt>(bytes[5]);
    // Lets mktime decide daylight saving itself, so a summer run does not come out an hour off and
    // fall outside the before/after bounds.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// The archive a rebuild must leave: a fresh master header (the count kept,
// version 2, the old creation date, a current modification date, the true
// end) followed by the kept records exactly as they were.
void ExpectRebuilt(const std::string& archive, const fixture::Archive& old, const std::vector<int>& kept,
                   std::time_t before, std::time_t after) {
    // The expected tail is the kept records built again in their old order, so any rewriting of a
    // kept record shows up as a byte difference.
    std::string records;
    for (int index : kept) records += fixture::BuildRecord(old.records[static_cast<std::size_t>(index)]);
    // Asserting the size first stops the test before substr(48) can run on an archive shorter than
    // the 48-byte master header.
    ASSERT_EQ(archive.size(), 48 + records.size());
    EXPECT_TRUE(archive.substr(48) == records);
    fixture::ExpectSoundMaster(archive, static_cast<fourbyt>(kept.size()));
    EXPECT_EQ(archive.substr(12, 8), fixture::TimeBytes(old.created));
    // The modification time has whole-second resolution, so both bounds are inclusive and come
    // from time() taken just before and after the run.
    EXPECT_GE(FromTimeBytes(archive.substr(20, 8)), before);
    EXPECT_LE(FromTimeBytes(archive.substr(20, 8)), after);
}

// Two names differ only in case, one ends in a slash and two are identical, so case folding,
// prefix matching and duplicates are all exercised; master_version 1 makes a rebuild's move to
// version 2 visible.
fixture::Archive Sample() {
    const tarlo::Time created = fixture::MakeTime(1995, 2, 3, 4, 5, 6, 6);
    return {.created = created,
            .mod = created,
            .master_version = 1,
            .records = {fixture::StoredFile("README", "read me"), fixture::StoredFile("DOCS/A.TXT", "a text"),
                        fixture::StoredFile("docs/b.txt", "bee"), fixture::StoredFile("DOCS/", "dir-like"),
                        fixture::StoredFile("DUP", "one"), fixture::StoredFile("DUP", "two")}};
}

// Without "+", a name matches a whole record name ignoring case. With "+", it matches any name
// that begins with it. Marking lines follow record order, not argument order, and a record chosen
// by two names is marked once.
TEST(DeleteTest, SelectsByWholeOrPartialNameAndRebuildsTheRest) {
    const fixture::Archive old = Sample();
    const std::string old_bytes = fixture::Build(old);
    struct Case {
        const char* word;
        std::vector<std::string> names;
        std::vector<std::string> marked;  // empty: nothing matches
        std::vector<int> kept;
        // The names that select nothing: each is reported, and the run fails
        // once the rest is done.
        std::vector<std::string> unmatched;
    } cases[] = {
        {"d", {"readme"}, {"README"}, {1, 2, 3, 4, 5}, {}},
        {"d+", {"DOCS/"}, {"DOCS/A.TXT", "docs/b.txt", "DOCS/"}, {0, 4, 5}, {}},
        {"d", {"docs/"}, {"DOCS/"}, {0, 1, 2, 4, 5}, {}},
        {"d", {"DUP"}, {"DUP", "DUP"}, {0, 1, 2, 3}, {}},
        {"d+", {"docs", "DOCS/A.TXT", "Docs/B"}, {"DOCS/A.TXT", "docs/b.txt", "DOCS/"}, {0, 4, 5}, {}},
        {"d", {"NOPE", "README", "readme"}, {"README"}, {1, 2, 3, 4, 5}, {"NOPE"}},
        {"d+", {"DOCS/A.TXT.BAK", "READMEX", "DUPE"}, {}, {}, {"DOCS/A.TXT.BAK", "READMEX", "DUPE"}},
        {"d", {"DOCS/A", "DOCS", "READ"}, {}, {}, {"DOCS/A", "DOCS", "READ"}},
        {"d", {"NOPE"}, {}, {}, {"NOPE"}},
    };
    for (const Case& c : cases) {
        for (bool verbose : {true, false}) {
            SCOPED_TRACE(std::string(c.word) + " " + c.names[0] + (verbose ? " verbose" : ""));
            fixture::TempDir dir;
            dir.Write("ARC.SHK", old_bytes);
            // An unusual mode, checked again below, shows that the rebuilt file keeps the old
            // file's permissions.
            fs::permissions(dir / "ARC.SHK", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            std::vector<std::string> args = {c.word, "ARC.SHK"};
            args.insert(args.end(), c.names.begin(), c.names.end());
            std::time_t before = std::time(nullptr);
            fixture::RunResult result = RunTarlo(args, {.cwd = dir.path(), .tarloopt = fixture::Tarloopt(verbose)});
            std::time_t after = std::time(nullptr);

            std::string out;
            for (const std::string& name : c.marked) out += "Marking '" + name + "' as deleted.\n";
            out += c.marked.empty() ? kNothing : kRebuilt;
            // A quiet run prints nothing on stdout, not even kNothing.
            EXPECT_EQ(result.out, verbose ? out : "");
            std::string err;
            for (const std::string& name : c.unmatched) err += "Tarlo: '" + name + "' selects no member\n";
            EXPECT_EQ(result.err, err);
            // Any unmatched name makes the run end with status 255, even when other names were
            // deleted and the archive was rebuilt.
            EXPECT_EQ(result.status, c.unmatched.empty() ? 0 : 255);
            // Only ARC.SHK may remain: the rebuild leaves no temporary or old copy in the
            // directory.
            EXPECT_EQ(fixture::Listing(dir.path()), std::set<std::string>{"ARC.SHK"});
            EXPECT_EQ(fs::status(dir / "ARC.SHK").permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            // With nothing marked, not even the master header's modification date may change.
            if (c.marked.empty()) {
                EXPECT_EQ(dir.Read("ARC.SHK"), old_bytes);
            } else {
                ExpectRebuilt(dir.Read("ARC.SHK"), old, c.kept, before, after);
            }
        }
    }
}

TEST(DeleteTest, DeletingEveryRecordRemovesTheArchive) {
    // Together these names select all six records. "r" selects README by prefix ignoring case, and
    // "DOCS" and "docs/" overlap on DOCS/ without marking it twice.
    const std::vector<std::string> args = {"d+", "ARC.SHK", "r", "DOCS", "docs/", "DUP"};
    for (bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        fixture::TempDir dir;
        dir.Write("ARC.SHK", fixture::Build(Sample()));
        fixture::RunResult result = RunTarlo(args, {.cwd = dir.path(), .tarloopt = fixture::Tarloopt(verbose)});
        std::string marking =
            "Marking 'README' as deleted.\nMarking 'DOCS/A.TXT' as deleted.\nMarking 'docs/b.txt' as deleted.\n"
            "Marking 'DOCS/' as deleted.\nMarking 'DUP' as deleted.\nMarking 'DUP' as deleted.\n";
        EXPECT_EQ(result.out, verbose ? marking + kAll : kAll);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // The archive file itself is gone, not left empty.
        EXPECT_EQ(fixture::Listing(dir.path()), std::set<std::string>{});
    }
}

// Records of unusual shapes are kept byte for byte or deleted like any other:
// a newer record version, a name held by an empty filename thread, and
// headers of 58 and 70 bytes.
TEST(DeleteTest, UnusualRecordsAreCopiedWhole) {
    fixture::Archive old = {.created = fixture::MakeTime(2001, 9, 9, 1, 46, 40, 1)};
    fixture::Record v4 = fixture::StoredFile("V4", "version four");
    v4.version_number = 4;
    v4.threads[0].thread_crc = fixture::ThreadCrc("version four");  // checked from version 2 on
    fixture::Record unnamed;
    unnamed.threads = {fixture::Thread::Filename("", 8), fixture::Thread::Data("no name")};
    fixture::Record short_header = fixture::StoredFile("R58", "fifty-eight");
    short_header.attrib_count = 58;
    fixture::Record long_header = fixture::StoredFile("R70", "seventy");
    long_header.attrib_count = 70;
    // Its data runs past 65535 bytes, so the copied record is larger than a 16-bit length could
    // describe.
    fixture::Record plain = fixture::StoredFile("PLAIN", std::string(70000, 'p'));
    old.records = {v4, unnamed, short_header, long_header, plain};
    // Expected in every case below, including the one that deletes V4, because the warning is
    // printed on stdout despite "nonverbose".
    const std::string warning = "WARNING: 'V4' has unknown record version_number\n";

    struct Case {
        const char* name;
        std::vector<int> kept;
    } cases[] = {
        {"PLAIN", {0, 1, 2, 3}},
        {"V4", {1, 2, 3, 4}},
        {"R58", {0, 1, 3, 4}},
        {"R70", {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::TempDir dir;
        dir.Write("ARC.SHK", fixture::Build(old));
        std::time_t before = std::time(nullptr);
        fixture::RunResult result = RunTarlo({"d", "ARC.SHK", c.name}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        std::time_t after = std::time(nullptr);
        EXPECT_EQ(result.out, warning);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ExpectRebuilt(dir.Read("ARC.SHK"), old, c.kept, before, after);
        // Running "i" on the rebuilt archive must succeed, so the copied records, V4's thread CRC
        // included, still check out after the copy.
        fixture::RunResult test = RunTarlo({"i", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_EQ(test.err, "");
        EXPECT_EQ(test.status, 0);
    }
}

}  // namespace
