// Update and freshen end to end (options u and f): the date rule, records
// replaced in place, new files appended, and runs that change nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/crc.h"
#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

using fixture::Le16;
using fixture::Le32;
using fixture::Listing;
using fixture::MakeTime;
using fixture::RunTarlo;
using fixture::SetMtime;
using fixture::TimeBytes;
using fixture::UtcTime;
using fixture::UtcZone;
using tarlo::fourbyt;
using tarlo::onebyt;

// Each message is matched byte for byte against standard output, so its wording and spelling must
// stay as the program prints them.
const std::string kBuilding = "Building new archive file...\n";
const std::string kDeleting = "Deleteing old archive file...done.\n";
const std::string kNoUpdate = "No files need updating; archive not modified\n";

// Builds a time from UTC calendar fields with timegm, so the local zone never shifts it; for
// example Utc(2020, 5, 10, 10, 0, 0) fills tm_year 120 and tm_mon 4, since struct tm counts years
// from 1900 and months from 0.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return timegm(&parts);
}

// The records of an archive as the byte strings its headers delimit; they
// must fill the file exactly.
std::vector<std::string> Records(const std::string& archive) {
    // Records start right behind the 48-byte master header; with no records the end stays 48, so
    // an empty archive must be exactly 48 bytes.
    std::vector<std::string> records;
    std::size_t at = 48;
    for (const fixture::RecordBytes& record : fixture::Records(archive)) {
        records.push_back(record.bytes);
        at = record.end;
    }
    // The last record's end must equal the file size, so bytes left behind the last record fail
    // the test.
    EXPECT_EQ(at, archive.size());
    return records;
}

// A record this program wrote for a host file, checked field by field.
struct Written {
    std::string name;
    std::string data;
    fourbyt file_type;
    fourbyt extra_type;
    std::time_t mod;
};

// Checks a record holding one stored thread; its length is the 64-byte header, the name, one
// 16-byte thread header and the data, so "A" with "new data" must be 64 + 1 + 16 + 8 = 89 bytes.
void ExpectWritten(const std::string& record, const Written& expected) {
    SCOPED_TRACE(expected.name);
    const std::size_t n = expected.name.size();
    ASSERT_EQ(record.size(), 64 + n + 16 + expected.data.size());
    EXPECT_EQ(Le16(record, 6), 64u);
    // Offsets 6, 16, 18 and 30 must hold the fixed values this program writes for every host file,
    // whatever the replaced record held.
    EXPECT_EQ(static_cast<onebyt>(record[16]), 0x1Cu);
    EXPECT_EQ(Le32(record, 18), 0xE3u);
    EXPECT_EQ(Le32(record, 22), expected.file_type);
    EXPECT_EQ(Le32(record, 26), expected.extra_type);
    EXPECT_EQ(Le16(record, 30), 0u);
    EXPECT_EQ(record.substr(40, 8), TimeBytes(UtcTime(expected.mod)));
    EXPECT_EQ(record.substr(64, n), expected.name);
    // The thread header starts right behind the name, at 64 + n; the data follows it at 80 + n.
    EXPECT_EQ(Le16(record, 64 + n + 2), 0u);  // stored
    EXPECT_EQ(Le32(record, 64 + n + 8), expected.data.size());
    EXPECT_EQ(record.substr(80 + n), expected.data);
    // The header CRC at offset 4 covers everything from offset 6 through the thread header: 58 + n
    // + 16 bytes, 75 for a one-letter name.
    EXPECT_EQ(Le16(record, 4), tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(record.data()) + 6, 58 + n + 16));
}

// The master header's CRC at offset 6 covers its 40 bytes from offset 8, and the length stored at
// offset 38 must equal the whole file.
void ExpectMaster(const std::string& archive, fourbyt records, const tarlo::Time& created) {
    EXPECT_EQ(Le16(archive, 6), tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(archive.data()) + 8, 40));
    EXPECT_EQ(Le32(archive, 8), records);
    EXPECT_EQ(archive.substr(12, 8), TimeBytes(created));
    EXPECT_EQ(Le16(archive, 28), 2u);
    EXPECT_EQ(Le32(archive, 38), archive.size());
}

// Only a strictly later host file replaces a record; the cases cross second, day, month and year
// boundaries, so the comparison must weigh the whole date rather than one field.
TEST(UpdateTest, HostFileReplacesOnlyAnOlderRecord) {
    UtcZone utc;
    struct Case {
        const char* label;
        tarlo::Time record;
        std::time_t file;
        bool replaced;
    } cases[] = {
        {"a second later", MakeTime(2020, 5, 10, 9, 59, 59), Utc(2020, 5, 10, 10, 0, 0), true},
        {"a second earlier", MakeTime(2020, 5, 10, 10, 0, 0), Utc(2020, 5, 10, 9, 59, 59), false},
        {"equal", MakeTime(2020, 5, 10, 10, 0, 0, 7), Utc(2020, 5, 10, 10, 0, 0), false},
        {"next day, earlier hour", MakeTime(2020, 5, 10, 23, 0, 0), Utc(2020, 5, 11, 1, 0, 0), true},
        {"later month", MakeTime(2020, 5, 31, 23, 59, 59), Utc(2020, 6, 1, 0, 0, 0), true},
        {"earlier month", MakeTime(2020, 6, 1, 0, 0, 0), Utc(2020, 5, 31, 23, 59, 59), false},
        {"later year", MakeTime(1999, 12, 31, 23, 59, 59), Utc(2000, 1, 1, 0, 0, 0), true},
        {"record of a later year", MakeTime(2021, 1, 1, 0, 0, 0), Utc(2020, 12, 31, 23, 59, 59), false},
    };
    // Each case runs with both words and a fresh directory, so neither run sees the other's
    // archive.
    for (const Case& c : cases) {
        for (const char* word : {"fu", "uu"}) {
            SCOPED_TRACE(std::string(c.label) + " " + word);
            fixture::TempDir dir;
            fixture::Record record = fixture::StoredFile("A", "old");
            record.mod = c.record;
            const std::string old = fixture::Build({.records = {record}});
            dir.Write("ARC.SHK", old);
            dir.Write("A", "new data");
            SetMtime(dir / "A", c.file);

            fixture::RunResult result = RunTarlo({word, "ARC.SHK", "A"}, {.cwd = dir.path()});
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A", "ARC.SHK"}));
            // When nothing is replaced the archive must stay byte-identical to the one written.
            if (!c.replaced) {
                EXPECT_EQ(result.out, kNoUpdate);
                EXPECT_EQ(dir.Read("ARC.SHK"), old);
                continue;
            }
            EXPECT_EQ(result.out, kBuilding + "Replacing/Adding 'A' (data)...storing...done.\n" + kDeleting);
            const std::string archive = dir.Read("ARC.SHK");
            // The creation date of the rebuilt archive is the old archive's, here the default
            // time, not the time of the run.
            ExpectMaster(archive, 1, tarlo::Time{});
            std::vector<std::string> records = Records(archive);
            ASSERT_EQ(records.size(), 1u);
            // The record's date must be the host file's modification time.
            ExpectWritten(records[0], {"A", "new data", 0x04, 0, c.file});
        }
    }
}

// A replaced record keeps its place and its types but takes everything else
// from the host file; u appends new files in command-line order, f ignores them.
TEST(UpdateTest, ReplacesInPlaceAndAppendsNewFiles) {
    UtcZone utc;
    const tarlo::Time created = MakeTime(1992, 8, 20, 16, 0, 0, 5);
    // The first record's types and the third record's 58-byte header must survive byte for byte,
    // so records that are not replaced are copied untouched.
    fixture::Record first = fixture::StoredFile("X", "kept x");
    first.file_type = 0x06;
    first.extra_type = 0x2000;
    fixture::Record locked = fixture::StoredFile("A", "old a");
    // This record's access 0x01 and date are replaced by the values of the host file, but its file
    // and extra types are kept.
    locked.access = 0x01;
    locked.file_type = 0xB0;
    locked.extra_type = 0x1234;
    locked.mod = MakeTime(1990, 1, 1, 0, 0, 0);
    fixture::Record short_header = fixture::StoredFile("Y", "kept y");
    short_header.attrib_count = 58;
    // A record whose filename thread is empty must pass through unchanged.
    fixture::Record unnamed;
    unnamed.threads = {fixture::Thread::Filename("", 8), fixture::Thread::Data("no name")};
    const fixture::Archive old = {
        .created = created, .mod = created, .records = {first, locked, short_header, unnamed}};

    const std::time_t now = Utc(2024, 2, 29, 12, 0, 0);
    for (const char* word : {"uu", "fu"}) {
        SCOPED_TRACE(word);
        const bool update = word[0] == 'u';
        fixture::TempDir dir;
        dir.Write("ARC.SHK", fixture::Build(old));
        // The files are written in another order than the command line names them, so the appended
        // records' order must come from the command line.
        for (const char* name : {"a", "NEW2", "NEW1"}) {
            dir.Write(name, std::string("new ") + name);
            SetMtime(dir / name, now);
        }

        // The host name "a" matches record "A", so the match ignores case.
        fixture::RunResult result = RunTarlo({word, "ARC.SHK", "a", "NEW2", "NEW1"}, {.cwd = dir.path()});
        std::string out = kBuilding + "Replacing/Adding 'a' (data)...storing...done.\n";
        if (update) out += "Adding 'NEW2' (data)...storing...done.\nAdding 'NEW1' (data)...storing...done.\n";
        EXPECT_EQ(result.out, out + kDeleting);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"a", "NEW1", "NEW2", "ARC.SHK"}));

        const std::string archive = dir.Read("ARC.SHK");
        // Freshen replaces but never adds, so it leaves four records where update ends with six.
        ExpectMaster(archive, update ? 6 : 4, created);
        std::vector<std::string> records = Records(archive);
        ASSERT_EQ(records.size(), update ? 6u : 4u);
        EXPECT_EQ(records[0], fixture::BuildRecord(first));
        ExpectWritten(records[1], {"a", "new a", 0xB0, 0x1234, now});
        EXPECT_EQ(records[2], fixture::BuildRecord(short_header));
        EXPECT_EQ(records[3], fixture::BuildRecord(unnamed));
        if (update) {
            ExpectWritten(records[4], {"NEW2", "new NEW2", 0, 0, now});
            ExpectWritten(records[5], {"NEW1", "new NEW1", 0, 0, now});
        }
    }
}

// Both "DUP" and "dup" match the host file, and each is rewritten with the host name "DUP" while
// the record between them stays unchanged.
TEST(UpdateTest, EveryOlderRecordOfTheNameIsReplaced) {
    UtcZone utc;
    fixture::Record one = fixture::StoredFile("DUP", "one");
    fixture::Record middle = fixture::StoredFile("MID", "middle");
    fixture::Record two = fixture::StoredFile("dup", "two");
    fixture::TempDir dir;
    dir.Write("ARC.SHK", fixture::Build({.records = {one, middle, two}}));
    dir.Write("DUP", "fresh");
    const std::time_t now = Utc(2022, 11, 5, 8, 9, 10);
    SetMtime(dir / "DUP", now);

    fixture::RunResult result = RunTarlo({"uu", "ARC.SHK", "DUP"}, {.cwd = dir.path()});
    const std::string replacing = "Replacing/Adding 'DUP' (data)...storing...done.\n";
    EXPECT_EQ(result.out, kBuilding + replacing + replacing + kDeleting);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string archive = dir.Read("ARC.SHK");
    ExpectMaster(archive, 3, tarlo::Time{});
    std::vector<std::string> records = Records(archive);
    ASSERT_EQ(records.size(), 3u);
    ExpectWritten(records[0], {"DUP", "fresh", 0x04, 0, now});
    EXPECT_EQ(records[1], fixture::BuildRecord(middle));
    ExpectWritten(records[2], {"DUP", "fresh", 0x04, 0, now});
}

// A file too small to shrink is stored instead; the abandoned attempt may
// have reached further than the stored bytes, and nothing of it may remain
// behind the new archive's last record.
TEST(UpdateTest, StoringInsteadOfShrinkingLeavesNoBytesBehind) {
    // Shrinking two bytes or one fails to save space, so the program falls back to storing them.
    UtcZone utc;
    fixture::TempDir dir;
    dir.Write("ARC.SHK", fixture::Build({.records = {fixture::StoredFile("A", "old")}}));
    const std::time_t now = Utc(2023, 3, 3, 3, 3, 3);
    dir.Write("A", "hi");
    dir.Write("N", "x");
    SetMtime(dir / "A", now);
    SetMtime(dir / "N", now);

    fixture::RunResult result = RunTarlo({"u", "ARC.SHK", "A", "N"}, {.cwd = dir.path()});
    EXPECT_EQ(result.out, kBuilding +
                              "Replacing/Adding 'A' (data)...shrinking...storing...done.\n"
                              "Adding 'N' (data)...shrinking...storing...done.\n" +
                              kDeleting);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string archive = dir.Read("ARC.SHK");
    ExpectMaster(archive, 2, tarlo::Time{});
    // Records() also checks that the archive ends at its last record, which catches bytes left
    // over from the abandoned shrink attempt.
    std::vector<std::string> records = Records(archive);
    ASSERT_EQ(records.size(), 2u);
    ExpectWritten(records[0], {"A", "hi", 0x04, 0, now});
    ExpectWritten(records[1], {"N", "x", 0, 0, now});
}

// With "appledouble", an edit changes the file's own date, not its
// sidecar's: the later of the two decides, and the new record keeps it, so
// a second run finds nothing to do.
TEST(UpdateTest, AnEditedFileBesideItsSidecarIsNewer) {
    UtcZone utc;
    fixture::Record record = fixture::StoredFile("NOTE", "old text");
    record.mod = MakeTime(2001, 2, 3, 4, 5, 6);
    const std::string old = fixture::Build({.records = {record}});
    const std::time_t edited = Utc(2024, 6, 7, 8, 9, 10);
    for (const char* word : {"uu", "fu"}) {
        SCOPED_TRACE(word);
        fixture::TempDir dir;
        dir.Write("ARC.SHK", old);
        // Extracting with "appledouble" creates the sidecar "._NOTE", whose date does not change
        // when NOTE is edited next.
        ASSERT_EQ(RunTarlo({"x", "ARC.SHK"}, {.cwd = dir.path(), .tarloopt = "appledouble,nonverbose"}).status, 0);
        ASSERT_TRUE(std::filesystem::exists(dir / "._NOTE"));
        dir.Write("NOTE", "new text");
        SetMtime(dir / "NOTE", edited);

        fixture::RunResult result = RunTarlo({word, "ARC.SHK", "NOTE"}, {.cwd = dir.path(), .tarloopt = "appledouble"});
        EXPECT_EQ(result.out, kBuilding + "Replacing/Adding 'NOTE' (data)...storing...done.\n" + kDeleting);
        EXPECT_EQ(result.status, 0);
        const std::vector<std::string> records = Records(dir.Read("ARC.SHK"));
        ASSERT_EQ(records.size(), 1u);
        // The new record takes the edited file's date, the later of the file and its sidecar.
        EXPECT_EQ(records[0].substr(40, 8), TimeBytes(UtcTime(edited)));
        EXPECT_EQ(records[0].substr(records[0].size() - 8), "new text");

        const std::string updated = dir.Read("ARC.SHK");
        // Since the record now carries that date, a second run finds the host file no newer and
        // must not rewrite the archive.
        fixture::RunResult again = RunTarlo({word, "ARC.SHK", "NOTE"}, {.cwd = dir.path(), .tarloopt = "appledouble"});
        EXPECT_EQ(again.out, kNoUpdate);
        // Compared with EXPECT_TRUE so that a failure reports a boolean rather than printing two
        // whole archives.
        EXPECT_TRUE(dir.Read("ARC.SHK") == updated);
    }
}

TEST(UpdateTest, NothingToDoLeavesTheArchiveUntouched) {
    UtcZone utc;
    fixture::Record current = fixture::StoredFile("A", "archived");
    // A record dated 2030 is newer than the host file dated 2025, so it is never replaced.
    current.mod = MakeTime(2030, 1, 1, 0, 0, 0);
    fixture::Record v4 = fixture::StoredFile("V4", "four");
    // A record with version number 4 triggers a warning, which quiet runs print as well.
    v4.version_number = 4;
    const std::string old = fixture::Build({.records = {current, v4}});
    const std::string warning = "WARNING: 'V4' has unknown record version_number\n";
    // Names that do not exist are refused by name, and fail the run.
    const std::string missing = "Tarlo: 'MISSING' does not exist; not added\nTarlo: 'GONE' does not exist; not added\n";
    // A field left out of a case means an empty standard error and status 0.
    struct Case {
        const char* word;
        std::vector<std::string> names;
        std::string verbose_out;
        std::string quiet_out;
        std::string err = "";
        int status = 0;
    } cases[] = {
        {"f", {"A", "NEWONE"}, warning + kNoUpdate, warning},
        {"u", {"A"}, warning + kNoUpdate, warning},
        {"u", {"MISSING", "GONE"}, "No files selected; archive not modified.\n", "", missing, 255},
        {"f", {"A", "MISSING", "GONE"}, warning + kNoUpdate, warning, missing, 255},
        {"f", {}, "No files selected; archive not modified.\n", ""},
    };
    for (const Case& c : cases) {
        for (bool verbose : {true, false}) {
            // The label includes the expected output because two cases share the word "u" and two
            // the word "f".
            SCOPED_TRACE(std::string(c.word) + " " + c.verbose_out + (verbose ? " verbose" : ""));
            fixture::TempDir dir;
            dir.Write("ARC.SHK", old);
            dir.Write("A", "host");
            SetMtime(dir / "A", Utc(2025, 1, 1, 0, 0, 0));
            dir.Write("NEWONE", "new");
            std::vector<std::string> args = {c.word, "ARC.SHK"};
            args.insert(args.end(), c.names.begin(), c.names.end());
            fixture::RunResult result = RunTarlo(args, {.cwd = dir.path(), .tarloopt = fixture::Tarloopt(verbose)});
            EXPECT_EQ(result.out, verbose ? c.verbose_out : c.quiet_out);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.status, c.status);
            // Every case, including the failing ones, must leave the archive byte-identical to the
            // one written.
            EXPECT_EQ(dir.Read("ARC.SHK"), old);
            // No stray or temporary file may be left in the directory.
            EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A", "ARC.SHK", "NEWONE"}));
        }
    }
}

}  // namespace
