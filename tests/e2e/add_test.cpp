// Adding files end to end (options a, c and m): the records and master
// header written byte for byte, the progress texts, failures that leave the
// archive as it was, and round trips through extraction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/crc.h"
#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/quiet_run.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::ExpectSoundMaster;
using fixture::Le16;
using fixture::Le32;
using fixture::RecordBytes;
using fixture::Records;
using fixture::RunTarlo;
using fixture::SetMtime;
using fixture::TimeBytes;
using fixture::UtcTime;
using fixture::UtcZone;
using fixture::WithoutSpinner;
using tarlo::fourbyt;
using tarlo::onebyt;
using tarlo::twobyt;

// Printed to standard output whenever a run adds to an archive that did not exist, even under
// nonverbose; the cases below show option c creating the archive without it.
const std::string kCreating = "Archive does not exist; creating archive file...\n";

// The CRC of raw bytes, started from 0, in the form the record header check below compares
// against.
twobyt Crc(const std::string& bytes) {
    return tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(bytes.data()), bytes.size());
}

// Reads the first six bytes of an eight-byte date field as seconds, minutes, hours, years since
// 1900, zero-based day and zero-based month, and takes them as UTC through timegm. For example,
// bytes 7, 6, 5, 121, 3, 2 give 2021-03-04 05:06:07 UTC. The last two bytes are not read. Each
// byte goes through onebyt so that values above 127 do not turn negative as char.
std::time_t FromTimeBytes(const std::string& bytes) {
    std::tm parts{};
    parts.tm_sec = static_cast<onebyt>(bytes[0]);
    parts.tm_min = static_cast<onebyt>(bytes[1]);
    parts.tm_hour = static_cast<onebyt>(bytes[2]);
    parts.tm_year = static_cast<onebyt>(bytes[3]);
    parts.tm_mday = static_cast<onebyt>(bytes[4]) + 1;
    parts.tm_mon = static_cast<onebyt>(bytes[5]);
    return timegm(&parts);
}

// The record names in archive order, as Records parses them.
std::vector<std::string> Names(const std::string& archive) {
    std::vector<std::string> names;
    for (const RecordBytes& record : Records(archive)) names.push_back(record.name);
    return names;
}

// Runs with tarloopt set to nonverbose, so only warnings, refusals and the creation line reach the
// output.
fixture::RunResult Quiet(const fixture::TempDir& dir, const std::vector<std::string>& args) {
    return RunTarlo(args, {.cwd = dir.path(), .tarloopt = "nonverbose"});
}

// Runs with default options, so each file's "Adding ..." progress line is printed as well.
fixture::RunResult Verbose(const fixture::TempDir& dir, const std::vector<std::string>& args) {
    return RunTarlo(args, {.cwd = dir.path()});
}

TEST(AddTest, StoredFileGivesAByteExactRecord) {
    UtcZone utc;
    fixture::TempDir dir;
    dir.Write("A", "0123456789");
    const std::time_t modified = 1614834367;  // 2021-03-04 05:06:07 UTC, a Thursday
    SetMtime(dir / "A", modified);
    // The file's status is taken now because the record's create date is expected to come from
    // st_ctime.
    struct stat status;
    ASSERT_EQ(stat((dir / "A").c_str(), &status), 0);

    // The run is bracketed by the clock so that dates stamped during it can be checked to fall
    // between the two readings.
    std::time_t before = std::time(nullptr);
    fixture::RunResult result = Quiet(dir, {"au", "ARC.SHK", "A"});
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(result.out, kCreating);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    const std::string archive = dir.Read("ARC.SHK");
    // A 48-byte master header, then one record of 91 bytes: 64 header bytes, the one-byte name, a
    // 16-byte thread header, and the 10 stored data bytes.
    ASSERT_EQ(archive.size(), 48u + 91u);
    ExpectSoundMaster(archive, 1);
    EXPECT_EQ(archive.substr(12, 8), archive.substr(20, 8));  // a new archive: created = mod
    // Bytes 12 to 19 of the master header hold its creation date, which for a new archive is the
    // time of the run.
    EXPECT_GE(FromTimeBytes(archive.substr(12, 8)), before);
    EXPECT_LE(FromTimeBytes(archive.substr(12, 8)), after);

    // The one record begins right after the 48-byte master header, so every offset below is
    // counted from there.
    const std::string record = archive.substr(48);
    EXPECT_EQ(record.substr(0, 4), "\x4E\xF5\x46\xD8");
    // Each entry gives a field's offset inside the record, its width in bytes (1, 2 or 4, read
    // little-endian), and the value it must hold.
    struct Field {
        const char* name;
        std::size_t at;
        int width;
        fourbyt value;
    } fields[] = {
        {"attrib_count", 6, 2, 64},     {"version_number", 8, 2, 0}, {"total_threads", 10, 4, 1},
        {"file_sys_id", 14, 2, 1},      {"sep", 16, 1, 0x1C},        {"sep high byte", 17, 1, 0},
        {"access", 18, 4, 0xE3},        {"file_type", 22, 4, 0},     {"extra_type", 26, 4, 0},
        {"storage_type", 30, 2, 0},     {"option_size", 56, 2, 0},   {"further attributes", 58, 4, 0},
        {"namelen", 62, 2, 1},          {"name", 64, 1, 'A'},        {"thread_class", 65, 2, 2},
        {"thread_format", 67, 2, 0},    {"thread_kind", 69, 2, 0},   {"thread_crc", 71, 2, 0},
        {"thread_eof", 73, 4, 10},      {"comp_thread_eof", 77, 4, 10},
    };
    // The width chooses how the value is read. A 1-byte field goes through onebyt, so that a byte
    // above 127 compares as its unsigned value.
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        fourbyt value = field.width == 1   ? static_cast<onebyt>(record[field.at])
                        : field.width == 2 ? Le16(record, field.at)
                                           : Le32(record, field.at);
        EXPECT_EQ(value, field.value);
    }
    // Bytes 32 to 39 hold the file's status-change time and bytes 40 to 47 the modification time
    // set above; the archive date at 48 to 55 is the time of the run.
    EXPECT_EQ(record.substr(32, 8), TimeBytes(UtcTime(status.st_ctime)));
    EXPECT_EQ(record.substr(40, 8), TimeBytes(fixture::MakeTime(2021, 3, 4, 5, 6, 7, 5)));
    EXPECT_GE(FromTimeBytes(record.substr(48, 8)), before);
    EXPECT_LE(FromTimeBytes(record.substr(48, 8)), after);
    // With thread format 0 the data follows the thread header unchanged.
    EXPECT_EQ(record.substr(81), "0123456789");
    // The header CRC at offset 4 covers every byte from 6 through 80: the header after the CRC,
    // then the name, then the thread header. The data is not covered.
    EXPECT_EQ(Le16(record, 4), Crc(record.substr(6, 58) + "A" + record.substr(65, 16)));
}

TEST(AddTest, AddingToAnArchiveKeepsItsRecordsAndCreationDate) {
    const tarlo::Time created = fixture::MakeTime(1990, 7, 14, 12, 30, 0, 7);
    const fixture::Archive old = {.created = created,
                                  .mod = created,
                                  .master_version = 1,
                                  .records = {fixture::StoredFile("OLD", "old data")}};
    // Only the records are kept for comparison, because the master header is rewritten when a
    // record is added.
    const std::string old_records = fixture::Build(old).substr(48);
    // The stored master_eof of 1000 is compared with where the records really end, 48 plus their
    // length.
    const std::string master_eof_warning =
        "WARNING: master_eof (stored)=1000, nextposn (actual)=" + std::to_string(48 + old_records.size()) +
        "\n         (master_eof will be fixed if archive is changed)\n";
    // A master_eof of std::nullopt leaves the field as Build sets it. The trailing bytes are
    // appended after Build's output.
    struct Case {
        const char* label;
        std::optional<fourbyt> master_eof;
        std::string trailing;  // bytes behind the last record
        std::string out;
    } cases[] = {
        {"version 1 archive", std::nullopt, "", ""},
        {"wrong master_eof", 1000, "", master_eof_warning},
        {"bytes behind the last record", std::nullopt, std::string(500, 'Z'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::TempDir dir;
        fixture::Archive built = old;
        built.master_eof = c.master_eof;
        dir.Write("ARC.SHK", fixture::Build(built) + c.trailing);
        dir.Write("B", "bb");

        fixture::RunResult result = Quiet(dir, {"au", "ARC.SHK", "B"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        const std::string archive = dir.Read("ARC.SHK");
        // The expected size leaves no room for the trailing bytes, so they are not kept. The new
        // record adds 64 header bytes, the name "B", 16 thread-header bytes and 2 data bytes.
        ASSERT_EQ(archive.size(), 48 + old_records.size() + 64 + 1 + 16 + 2);
        ExpectSoundMaster(archive, 2);
        // The creation date comes from the old archive, not from the time of the run.
        EXPECT_EQ(archive.substr(12, 8), TimeBytes(created));
        // The old records are kept byte for byte, even when their master header was wrong.
        EXPECT_EQ(archive.substr(48, old_records.size()), old_records);
        std::vector<RecordBytes> records = Records(archive);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].name, "B");
        EXPECT_EQ(records[1].data, "bb");
    }
}

TEST(AddTest, SuboptionsChooseTypesKindAndMethod) {
    const std::string text(2000, 'x');
    const std::string tiny = "x";  // shorter than the abandoned stream's headers
    // 1100 bytes from a fixed seed, so every run sees the same data. Both methods tried here leave
    // it stored.
    const std::string varied = [] {
        std::string bytes;
        std::mt19937 random(7);
        for (int i = 0; i < 1100; ++i) bytes.push_back(static_cast<char>(random()));
        return bytes;
    }();
    // data refers to one of the three strings above, and the branch further down tells them apart
    // by address. Words such as "auftxt/1234" and "aud" set the type, the extra type and the
    // thread kind, as the table shows.
    struct Case {
        const char* word;
        const std::string& data;
        std::string progress;
        twobyt format;
        twobyt kind;
        fourbyt file_type;
        fourbyt extra_type;
    } cases[] = {
        {"au", varied, "storing...", 0, 0, 0, 0},
        {"ac0", varied, "storing...", 0, 0, 0, 0},
        {"auftxt/1234", varied, "storing...", 0, 0, 4, 0x1234},
        {"aud", varied, "storing...", 0, 1, 0, 2},
        {"as2", varied, "storing...", 2, 0, 0, 0},
        {"ac1", varied, "[can't squeeze; storing]...", 0, 0, 0, 0},
        {"ac3", varied, "[can't do LZW II; storing]...", 0, 0, 0, 0},
        {"a", varied, "shrinking...storing...", 0, 0, 0, 0},
        {"a", tiny, "shrinking...storing...", 0, 0, 0, 0},
        {"a", text, "shrinking...", 2, 0, 0, 0},
        {"ac4", text, "compressing...", 4, 0, 0, 0},
        {"ac4", tiny, "compressing...", 4, 0, 0, 0},  // longer than its data, and kept
        {"ac5", text, "compressing...", 5, 0, 0, 0},
        {"ac5", tiny, "compressing...storing...", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.progress);
        fixture::TempDir dir;
        dir.Write("F", c.data);
        fixture::RunResult result = Verbose(dir, {c.word, "ARC.SHK", "F"});
        // The verbose line is the creation message, the file's progress, and "done."
        EXPECT_EQ(result.out, kCreating + "Adding 'F' (data)..." + c.progress + "done.\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);

        const std::string archive = dir.Read("ARC.SHK");
        ExpectSoundMaster(archive, 1);
        std::vector<RecordBytes> records = Records(archive);
        ASSERT_EQ(records.size(), 1u);
        const RecordBytes& record = records[0];
        // Record header offsets 22 and 26 hold file_type and extra_type. The thread header fields
        // below sit at 2 (format), 4 (kind), 8 (thread_eof) and 12 (comp_thread_eof).
        EXPECT_EQ(Le32(record.bytes, 22), c.file_type);
        EXPECT_EQ(Le32(record.bytes, 26), c.extra_type);
        ASSERT_EQ(record.threads.size(), 1u);
        EXPECT_EQ(Le16(record.threads[0], 2), c.format);
        EXPECT_EQ(Le16(record.threads[0], 4), c.kind);
        EXPECT_EQ(Le32(record.threads[0], 8), c.data.size());
        EXPECT_EQ(Le32(record.threads[0], 12), record.data.size());
        // Only an exact "shrinking..." or "compressing..." means the packed form was kept. Text
        // must then come out shorter. The one-byte file under method 4 is kept although it grows,
        // and its stream starts with its own two-byte mark. Every "...storing..." case falls to
        // the last branch and holds the data unchanged.
        if (c.progress == "shrinking..." || (c.progress == "compressing..." && &c.data == &text)) {
            EXPECT_LT(record.data.size(), c.data.size());
        } else if (c.progress == "compressing...") {
            EXPECT_GT(record.data.size(), c.data.size());  // the whole stream, though longer
            EXPECT_EQ(record.data.substr(0, 2), "\x1F\x9D");
        } else {
            EXPECT_EQ(record.data, c.data);
        }
    }
}

TEST(AddTest, MethodsThatOnlyExpandWarnOncePerFileWhenQuiet) {
    struct Case {
        const char* word;
        std::string warning;
    } cases[] = {
        {"ac1", "WARNING: can't squeeze; files stored uncompressed\n"},
        {"ac3", "WARNING: can't do LZW II; files stored uncompressed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fixture::TempDir dir;
        dir.Write("A", "first");
        dir.Write("B", "second");
        fixture::RunResult result = Quiet(dir, {c.word, "ARC.SHK", "A", "B"});
        // In quiet mode the warning comes once for each file, here twice for two files.
        EXPECT_EQ(result.out, kCreating + c.warning + c.warning);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].data, "second");
        // The file is stored with format 0 in spite of the method asked for.
        EXPECT_EQ(Le16(records[1].threads[0], 2), 0u);
    }
}

TEST(AddTest, CreationMessageAndCreateOnExistingArchive) {
    struct Case {
        const char* word;
        bool existing;
        bool verbose;
        std::string out;
        std::vector<std::string> names;
    } cases[] = {
        {"a", false, false, kCreating, {"A"}},
        {"c", false, false, "", {"A"}},
        {"c", true, false, "", {"OLD", "A"}},
        {"a", true, false, "", {"OLD", "A"}},
        {"au", false, true, kCreating + "Adding 'A' (data)...storing...done.\n", {"A"}},
        {"cu", false, true, "Adding 'A' (data)...storing...done.\n", {"A"}},
        {"cu", true, true, "Adding 'A' (data)...storing...done.\n", {"OLD", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.existing ? " existing" : " new") + (c.verbose ? " verbose" : ""));
        fixture::TempDir dir;
        // The existing archive holds one record, OLD, which is kept ahead of the new one.
        if (c.existing) dir.Write("ARC.SHK", fixture::Build({.records = {fixture::StoredFile("OLD", "o")}}));
        dir.Write("A", "aaaa");
        fixture::RunResult result = c.verbose ? Verbose(dir, {c.word, "ARC.SHK", "A"})
                                              : Quiet(dir, {c.word, "ARC.SHK", "A"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Names(dir.Read("ARC.SHK")), c.names);
    }
}

// Names that do not exist are refused by name: nothing is created or
// changed, and the run fails.
TEST(AddTest, NoExistingNameCreatesAndChangesNothing) {
    const std::string old = fixture::Build({.records = {fixture::StoredFile("OLD", "o")}});
    for (bool existing : {false, true}) {
        for (bool verbose : {false, true}) {
            SCOPED_TRACE(std::string(existing ? "existing" : "new") + (verbose ? " verbose" : ""));
            fixture::TempDir dir;
            if (existing) dir.Write("ARC.SHK", old);
            // SUB exists, so the missing part of SUB/NOPE is only its last name.
            fs::create_directory(dir / "SUB");
            std::vector<std::string> args = {"a", "ARC.SHK", "NOPE", "SUB/NOPE"};
            fixture::RunResult result = verbose ? Verbose(dir, args) : Quiet(dir, args);
            // Only the verbose run reports that nothing was selected.
            EXPECT_EQ(result.out, verbose ? "No files selected.\n" : "");
            EXPECT_EQ(result.err,
                      "Tarlo: 'NOPE' does not exist; not added\n"
                      "Tarlo: 'SUB/NOPE' does not exist; not added\n");
            EXPECT_EQ(result.status, 255);
            if (existing) {
                EXPECT_EQ(dir.Read("ARC.SHK"), old);
            } else {
                // With every name refused, no new archive file is created at all.
                EXPECT_FALSE(fs::exists(dir / "ARC.SHK"));
            }
        }
    }
}

TEST(AddTest, NameAlreadyStoredGetsASecondRecord) {
    fixture::TempDir dir;
    dir.Write("ARC.SHK", fixture::Build({.records = {fixture::StoredFile("A", "first")}}));
    dir.Write("A", "second");
    // A is named twice against an archive that already holds A, so three records result.
    fixture::RunResult result = Quiet(dir, {"au", "ARC.SHK", "A", "A"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    std::vector<RecordBytes> records = Records(dir.Read("ARC.SHK"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].data, "first");
    EXPECT_EQ(records[1].name, "A");
    EXPECT_EQ(records[1].data, "second");
    // The second and third records agree from the name onward: name, thread header and data.
    EXPECT_EQ(records[2].bytes.substr(64), records[1].bytes.substr(64));
}

// Failures part-way: the archive that existed reads exactly as before, a new
// one is not left behind, and option m deletes nothing.
TEST(AddTest, FailuresLeaveTheArchiveAsItWas) {
    const std::string old = fixture::Build({.records = {fixture::StoredFile("OLD", "o")}});
    // Method 7 is unknown, so the run stops at the first file, before any progress for it is
    // printed.
    const std::string unknown = "\nUnknown compression method 7\nAborting.\n";
    // D is a directory. It passes the name checks but fails when opened for reading, after A has
    // been stored.
    const std::string directory = "\nTarlo: fatal error: Unable to open file\n--- AddFile: Is a directory\n";
    struct Case {
        const char* word;
        bool existing;
        bool verbose;
        std::string out;
        std::string err;
    } cases[] = {
        {"ac7", true, false, "", unknown},
        {"ac7", false, false, kCreating, unknown},
        {"ac7", true, true, "Adding 'A' (data)...", unknown},
        {"mc7", false, true, kCreating + "Adding 'A' (data)...", unknown},
        {"au", true, false, "", directory},
        {"au", false, true, kCreating + "Adding 'A' (data)...storing...done.\nAdding 'D' (data)...", directory},
        {"mu", true, true, "Adding 'A' (data)...storing...done.\nAdding 'D' (data)...", directory},
    };
    // In every case the archive reads exactly as before, or does not exist, and the run ends with
    // status 255.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.existing ? " existing" : " new") + (c.verbose ? " verbose" : ""));
        fixture::TempDir dir;
        if (c.existing) dir.Write("ARC.SHK", old);
        dir.Write("A", "aaaa");
        fs::create_directory(dir / "D");
        std::vector<std::string> args = {c.word, "ARC.SHK", "A", "D"};
        fixture::RunResult result = c.verbose ? Verbose(dir, args) : Quiet(dir, args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 255);
        if (c.existing) {
            EXPECT_EQ(dir.Read("ARC.SHK"), old);
        } else {
            EXPECT_FALSE(fs::exists(dir / "ARC.SHK"));
        }
        // Option m must not delete A, even though A had already been stored before the failure.
        EXPECT_EQ(dir.Read("A"), "aaaa");
    }
}

// An archive cut inside its last record is refused as it stands: a record
// added behind it would fill the gap with zeros and hide the damage.
TEST(AddTest, ACutArchiveIsRefusedAndLeftAsItWas) {
    // Two records of 3000 data bytes each. Cutting 1000 bytes from the end leaves TWO's data
    // short.
    const std::string whole = fixture::Build({.records = {fixture::StoredFile("ONE", std::string(3000, '1')),
                                                          fixture::StoredFile("TWO", std::string(3000, '2'))}});
    const std::string cut = whole.substr(0, whole.size() - 1000);
    fixture::TempDir dir;
    dir.Write("ARC.SHK", cut);
    dir.Write("A", "aaaa");
    // Both words meet the same archive in turn, which is possible only because the first run
    // leaves it unchanged.
    for (const char* word : {"a", "m"}) {
        SCOPED_TRACE(word);
        fixture::RunResult result = Quiet(dir, {word, "ARC.SHK", "A"});
        EXPECT_EQ(result.err,
                  "\nTarlo: fatal error: The last record runs past the end of the archive\n"
                  "--- Add: unexpected end of file\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(dir.Read("ARC.SHK") == cut);
        // A survives under m as well, since nothing was written.
        EXPECT_EQ(dir.Read("A"), "aaaa");
    }
}

// Deletion comes last and reports each name by itself. A name that is already gone shows "failed."
// but leaves the status at 0, and the quiet run prints no deletion lines.
TEST(AddTest, MoveDeletesTheFilesAfterTheArchiveIsWritten) {
    struct Case {
        bool verbose;
        std::vector<std::string> files;
        std::string out;
    } cases[] = {
        {true, {"A", "B"},
         kCreating +
             "Adding 'A' (data)...storing...done.\nAdding 'B' (data)...storing...done.\n"
             "Deleteing files...\nA...done.\nB...done.\n"},
        {true, {"A", "A"},
         kCreating +
             "Adding 'A' (data)...storing...done.\nAdding 'A' (data)...storing...done.\n"
             "Deleteing files...\nA...done.\nA...failed.\n"},
        {false, {"A", "A"}, kCreating},
        {true, {"A", "./ARC.SHK"},
         "Adding 'A' (data)...storing...done.\nAdding './ARC.SHK' (data)...storing...done.\n"
         "Deleteing files...\nA...done.\n./ARC.SHK...failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        fixture::TempDir dir;
        dir.Write("A", "aaaa");
        dir.Write("B", "bb");
        // The archive itself, moved into itself, holds its old bytes as a record and stays.
        const bool into_itself = c.files.back() == "./ARC.SHK";
        // An archive with no records.
        const std::string old = fixture::Build({});
        if (into_itself) dir.Write("ARC.SHK", old);
        std::vector<std::string> args = {"mu", "ARC.SHK"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        fixture::RunResult result = c.verbose ? Verbose(dir, args) : Quiet(dir, args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ASSERT_TRUE(fs::exists(dir / "ARC.SHK"));
        // Names are stored as given, including "./ARC.SHK".
        EXPECT_EQ(Names(dir.Read("ARC.SHK")), c.files);
        EXPECT_FALSE(fs::exists(dir / "A"));
        if (into_itself) {
            // The second record holds the archive as it was before the run, the empty archive
            // built above.
            EXPECT_EQ(Records(dir.Read("ARC.SHK"))[1].data, old);
        }
    }
}

// Deterministic data of a given length: words and line ends, or bytes that
// do not compress.
std::string TextLike(std::size_t length) {
    // Words are drawn with seed 11; about one gap in nine is a line end and the others are spaces.
    static const char* const words[] = {"alpha", "beta", "archive", "record", "thread", "the", "of", "ProDOS"};
    std::mt19937 random(11);
    std::string text;
    while (text.size() < length) {
        text += words[random() % 8];
        text += random() % 9 == 0 ? "\n" : " ";
    }
    // The last word is cut so that the text is exactly length bytes long.
    text.resize(length);
    return text;
}

std::string BinaryLike(std::size_t length) {
    std::mt19937 random(5);
    std::string bytes(length, '\0');
    // Each byte is bits 13 to 20 of the generator's output, seeded with 5, which gives data that
    // does not shrink.
    for (char& byte : bytes) byte = static_cast<char>(random() >> 13);
    return bytes;
}

// Whatever a stores, x gives back byte for byte.
TEST(AddTest, ExtractionGivesBackWhatWasAdded) {
    // 3 << 20 is 3,145,728 bytes, large enough to span many copy blocks.
    const std::string big_text = TextLike(3 << 20);
    const std::string big_binary = BinaryLike(3 << 20);
    struct Data {
        const char* name;
        std::string bytes;
    } files[] = {
        {"EMPTY", ""},
        {"SMALL", "Hello, world\r\n"},
        {"RUNS", std::string(70000, 'r') + std::string(300, '\xDB') + "end"},
        {"TEXT", big_text},
        {"BINARY", big_binary},
    };
    for (const char* word : {"au", "a", "as0", "ac4", "ac5"}) {
        SCOPED_TRACE(word);
        fixture::TempDir dir;
        std::vector<std::string> args = {word, "ARC.SHK"};
        for (const Data& file : files) {
            dir.Write(file.name, file.bytes);
            args.push_back(file.name);
        }
        fixture::RunResult added = Quiet(dir, args);
        // Long files show spinner output, which is stripped before comparing.
        EXPECT_EQ(WithoutSpinner(added.out), kCreating);
        EXPECT_EQ(added.err, "");
        ASSERT_EQ(added.status, 0);

        const std::string archive = dir.Read("ARC.SHK");
        ExpectSoundMaster(archive, 5);
        std::string sanity;
        for (const RecordBytes& record : Records(archive)) {
            // Extraction writes one sanity line to the error output for each record whose packed
            // size is above 0x200000 (2,097,152) bytes. The expected text is built from the
            // archive itself, so it holds for every method.
            if (Le32(record.threads[0], 12) > 0x200000) sanity += "Sanity check: found comp_thread_eof > 2MB\n";
        }
        fs::create_directory(dir / "OUT");
        // Extraction runs inside OUT and names the archive relatively, so the extracted files land
        // in OUT.
        fixture::RunResult extracted = RunTarlo({"x", "../ARC.SHK"}, {.cwd = dir / "OUT", .tarloopt = "nonverbose"});
        EXPECT_EQ(WithoutSpinner(extracted.out), "");
        EXPECT_EQ(extracted.err, sanity);
        EXPECT_EQ(extracted.status, 0);
        for (const Data& file : files) {
            SCOPED_TRACE(file.name);
            EXPECT_TRUE(fixture::ReadFile(dir / "OUT" / file.name) == file.bytes);
        }
    }
}

// Translation while storing changes the number of bytes; the thread records
// what was stored, and extraction with the opposite translation restores
// this system's CR LF.
TEST(AddTest, TextTranslationRoundTrip) {
    // The first pair straddles the copy's 65,408-byte blocks: its CR ends the first block.
    std::string crlf_text = std::string(65407, 'x') + "\r\n";
    // Numbered CR LF lines are added until the text reaches 200,000 bytes, and the text then ends
    // without a line end.
    for (int line = 0; crlf_text.size() < 200000; ++line) crlf_text += "line " + std::to_string(line) + "\r\n";
    crlf_text += "no line end";
    struct Case {
        const char* add;
        const char* extract;
        char line_end;
    } cases[] = {{"aut0", "xt0", '\r'}, {"aut1", "xt1", '\n'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add);
        std::string stored;
        // The expected stored bytes turn each CR LF pair into one line_end byte. Any lone CR or LF
        // is copied as it is.
        for (std::size_t i = 0; i < crlf_text.size(); ++i) {
            if (crlf_text.compare(i, 2, "\r\n") == 0) {
                stored.push_back(c.line_end);
                ++i;
            } else {
                stored.push_back(crlf_text[i]);
            }
        }
        fixture::TempDir dir;
        dir.Write("T", crlf_text);
        fixture::RunResult added = Quiet(dir, {c.add, "ARC.SHK", "T"});
        EXPECT_EQ(added.out, kCreating);
        EXPECT_EQ(added.err, "");
        ASSERT_EQ(added.status, 0);
        const std::string archive = dir.Read("ARC.SHK");
        ExpectSoundMaster(archive, 1);
        std::vector<RecordBytes> records = Records(archive);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].data == stored);
        // Both sizes count the translated bytes that were stored, not the file's length, since "u"
        // stores them unpacked.
        EXPECT_EQ(Le32(records[0].threads[0], 8), stored.size());
        EXPECT_EQ(Le32(records[0].threads[0], 12), stored.size());

        // The archive passes the integrity check before extraction is tried.
        fixture::RunResult test = Quiet(dir, {"i", "ARC.SHK"});
        EXPECT_EQ(test.status, 0);
        EXPECT_EQ(test.err, "");
        fs::create_directory(dir / "OUT");
        fixture::RunResult extracted =
            RunTarlo({c.extract, "../ARC.SHK"}, {.cwd = dir / "OUT", .tarloopt = "nonverbose"});
        EXPECT_EQ(extracted.out, "");
        EXPECT_EQ(extracted.err, "");
        EXPECT_EQ(extracted.status, 0);
        EXPECT_TRUE(fixture::ReadFile(dir / "OUT" / "T") == crlf_text);
    }
}

// A name given to a, c, m, u or f that does not exist or cannot be read is
// refused by name; the other files go in, and the run fails.
TEST(AddTest, NamesThatCannotBeReadAreRefusedAndTheRestAdded) {
    // Dates are read in UTC so that the old record's 1990 date compares as written.
    UtcZone utc;
    const std::string missing = "Tarlo: 'NOPE' does not exist; not added\n"
                                "Tarlo: 'A/B' does not exist; not added\n";
    struct Case {
        const char* word;
        std::string out;
        std::vector<std::string> names;  // the archive's records after the run
        std::set<std::string> left;      // the files left beside it
    } cases[] = {
        {"a", kCreating, {"A", "B"}, {"A", "ARC.SHK", "B"}},
        {"c", "", {"A", "B"}, {"A", "ARC.SHK", "B"}},
        {"m", kCreating, {"A", "B"}, {"ARC.SHK"}},
        {"u", "", {"A", "B"}, {"A", "ARC.SHK", "B"}},
        {"f", "", {"A"}, {"A", "ARC.SHK", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fixture::TempDir dir;
        // u and f need an archive that already holds A. The old A is dated 1990, so the file on
        // disk is newer and replaces it.
        const bool updating = c.word[0] == 'u' || c.word[0] == 'f';
        if (updating) {
            fixture::Record old = fixture::StoredFile("A", "old");
            old.mod = fixture::MakeTime(1990, 1, 1, 0, 0, 0);
            dir.Write("ARC.SHK", fixture::Build({.records = {old}}));
        }
        dir.Write("A", "aaaa");
        dir.Write("B", "bbbb");
        // A is a file, so "A/B" cannot exist beneath it. Both missing names are refused while A
        // and B are still handled.
        fixture::RunResult result = Quiet(dir, {c.word, "ARC.SHK", "A", "NOPE", "A/B", "B"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, missing);
        EXPECT_EQ(result.status, 255);
        const std::string archive = dir.Read("ARC.SHK");
        EXPECT_EQ(Names(archive), c.names);
        // In every case the first record holds the new contents, including under u and f, which
        // replaced the 1990 copy.
        EXPECT_EQ(Records(archive)[0].data, "aaaa");
        // Refusals do not stop option m from deleting the files it added. Option f only refreshes
        // names already stored, so B stays out and is kept on disk.
        EXPECT_EQ(fixture::Listing(dir.path()), c.left);
    }
}

TEST(AddTest, UnreadableFilesAreRefusedByName) {
    fixture::TempDir dir;
    dir.Write("A", "aaaa");
    dir.Write("SECRET", "ssss");
    fs::create_directory(dir / "SHUT");
    dir.Write("SHUT/X", "x");
    // The limits are worked out before the permissions are taken away.
    const fixture::Limits limits = fixture::ForPermissions(dir.path());
    fs::permissions(dir / "SECRET", fs::perms::none);
    // Without execute permission on SHUT, SHUT/X cannot be looked up at all, which gives a
    // different message than SECRET.
    fs::permissions(dir / "SHUT", fs::perms::owner_read);
    fixture::RunResult result = fixture::RunLimited({"a", "ARC.SHK", "SECRET", "A", "SHUT/X"}, dir.path(), limits);
    // Permissions are put back right after the run, before any check can end the test.
    fs::permissions(dir / "SHUT", fs::perms::owner_all);
    // The test is skipped when RunLimited could not start the program under these limits.
    if (result.status == fixture::kUnreachable) GTEST_SKIP() << "the program cannot be run as nobody here";
    EXPECT_EQ(result.out, kCreating);
    EXPECT_EQ(result.err,
              "Tarlo: 'SECRET' cannot be read (Permission denied); not added\n"
              "Tarlo: 'SHUT/X' cannot be looked up (Permission denied); not added\n");
    EXPECT_EQ(result.status, 255);
    // Only A gets into the archive.
    EXPECT_EQ(Names(dir.Read("ARC.SHK")), std::vector<std::string>{"A"});
}

}  // namespace
