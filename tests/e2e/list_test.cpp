// End-to-end tests of the table of contents: the plain (t), verbose (v, tv),
// ARC/ZOO style (ta) and full (tz) listings of small built archives.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/archive_bytes.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace {

using fixture::Archive;
using fixture::MakeTime;
using fixture::Record;
using fixture::RunResult;
using fixture::TempDir;
using fixture::Thread;
using tarlo::fourbyt;
using tarlo::Time;
using tarlo::twobyt;

// The signatures as the full listing prints them: the stored bytes, high bits and all.
const std::string kMasterIdText = "N\xF5" "F\xE9" "l\xE5";
// The record header's signature, printed with its stored high bits the same way as kMasterIdText;
// every record block of the full listing repeats it on its "header ID" line.
const std::string kHeaderIdText = "N\xF5" "F\xD8";

// The archive's creation time: the full header prints it as "Friday, 15-Jan-93  14:05:09", while
// the verbose title keeps only the date, hour and minute, "15-Jan-93  14:05".
const Time kArcCreated = MakeTime(1993, 1, 15, 14, 5, 9, 6);  // a Friday
// The archive's modification time: "Tuesday, 02-Feb-93  09:30:00" in the full header and
// "Mod:02-Feb-93  09:30" in the verbose title.
const Time kArcModified = MakeTime(1993, 2, 2, 9, 30, 0, 3);  // a Tuesday
// The archived date that Entry gives each record; the verbose listing's Archived column shows it
// as "15-Jan-93  14:05".
const Time kArchived = MakeTime(1993, 1, 15, 14, 5, 9, 6);
// The modification date that Entry gives each record; the ARC/ZOO listing takes its Date and Time
// columns from it ("14-Jan-93  10:00a"), and the full listing prints "Thursday, 14-Jan-93
// 10:00:00".
const Time kModified = MakeTime(1993, 1, 14, 10, 0, 0, 5);    // a Thursday

// The first line of the verbose header up to the record count. The archive name takes 15 columns
// followed by a space: "demo.shk" is padded with 7 spaces plus 1. Tests append the count,
// right-aligned in 5 columns ("    3", "65537"), and then a blank line.
const std::string kVerboseTitle = " demo.shk        Created:15-Jan-93  14:05   Mod:02-Feb-93  09:30     Recs:";
// The column heading and the rule that close every verbose header, even for an archive with no
// records.
const std::string kVerboseColumns =
    " Name                  Kind  Typ  Auxtyp Archived         Fmat Size Un-Length\n"
    "-----------------------------------------------------------------------------\n";
// The ARC/ZOO listing's heading. The record lines follow it directly.
const std::string kArcHeader =
    "Name                      Length    Stowage    SF   Size now  Date       Time  \n"
    "========================  ========  ========  ====  ========  =========  ======\n";
// The rule under the count, Length, SF and Size columns. It is printed only ahead of the Total
// line.
const std::string kArcRule = "                     ===  ========            ====  ========\n";

// The 16-bit number stored at offset in the archive, as "%.4X" prints it:
// the listings print the stored CRCs, whatever they are.
std::string StoredHex16(const std::string& bytes, std::size_t offset) {
    // Reads the two bytes at offset little-endian. The tests pass 6 for the master CRC and record
    // start + 4 for a header CRC, e.g. 48 + 4 = 52 for the first record.
    const unsigned value = fixture::Le16(bytes, offset);
    // "%.4X" of a 16-bit value takes at most 4 digits plus the terminator, so 8 bytes are enough.
    char text[8];
    // The precision pads with leading zeros and the digits are upper case, so 0xAB gives "00AB",
    // as the listings print the CRCs.
    std::snprintf(text, sizeof text, "%.4X", value);
    return text;
}

// The full listing's master header lines for demo.shk; counts is the text
// after "total_records: ".
std::string FullHeader(const std::string& bytes, const std::string& counts) {
    // The archive name is echoed as given, and the master CRC is whatever was stored at offset 6,
    // so the expectation follows whatever bytes Build produced.
    return "Now processing archive 'demo.shk'\n"
           "---> Master header information:\n"
           "master ID: '" + kMasterIdText + "'   master_version: $0002   master_crc: $" + StoredHex16(bytes, 6) +
           "\n"
           "total_records: " + counts + "\n"
           "created: Friday, 15-Jan-93  14:05:09   mod: Tuesday, 02-Feb-93  09:30:00\n";
}

// Lists the archive bytes stored under name and checks that listing left the
// directory as it was.
RunResult ListBytes(const std::string& word, const std::string& bytes, const std::string& name = "demo.shk") {
    // Each call gets its own empty directory, so runs never see each other's files.
    TempDir dir;
    // The archive is written under name because the listings print that name in their titles.
    dir.Write(name, bytes);
    // Runs with the temporary directory as working directory, so the bare archive name resolves
    // inside it.
    RunResult result = fixture::RunTarlo({word, name}, {.cwd = dir.path()});
    // Listing must not write back to the archive: the file must match byte for byte after the run.
    EXPECT_EQ(dir.Read(name), bytes) << "the listing changed the archive";
    // Counting the directory's entries catches any temporary or extracted file that listing
    // created.
    auto entries = std::filesystem::directory_iterator(dir.path());
    // Exactly one entry means that only the archive itself is left.
    EXPECT_EQ(std::distance(entries, std::filesystem::directory_iterator()), 1) << "the listing left files behind";
    return result;
}

// A shorthand for tests whose expectations do not need the built bytes, for example to read back a
// stored CRC.
RunResult List(const std::string& word, const Archive& archive) { return ListBytes(word, fixture::Build(archive)); }

// All three are EXPECT checks, so a mismatch in stdout still lets the stderr and status mismatches
// be reported. err defaults to empty, since most listings write nothing there.
void ExpectRun(const RunResult& got, const std::string& out, const std::string& err = "") {
    EXPECT_EQ(got.out, out);
    EXPECT_EQ(got.err, err);
    EXPECT_EQ(got.status, 0);
}

// From the line that starts with prefix, count lines of the output.
std::string LinesFrom(const std::string& out, const std::string& prefix, int count) {
    // Searching for "\n" + prefix matches only at the start of a line, and rfind takes the last
    // such line. A prefix that sits on the very first line of out, with no newline before it, is
    // never found.
    std::size_t start = out.rfind("\n" + prefix);
    // The placeholder text can never equal an expected block, so the caller's EXPECT_EQ fails and
    // shows which prefix was missing.
    if (start == std::string::npos) return "<no line starts with '" + prefix + "'>";
    // Stepping past the newline makes the slice start at the prefix itself.
    std::size_t end = ++start;
    // Each pass moves end just past the next newline. With count 2 from "file_sys_id: ", the slice
    // covers that line and the access line.
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = out.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    // If the output ends before count lines have been taken, the slice runs to the end of out.
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Wraps records in an archive whose created and mod dates are the fixed pair that the header
// expectations spell out. Every other archive field keeps the default that Archive gives it.
Archive Demo(std::vector<Record> records) {
    Archive archive;
    archive.created = kArcCreated;
    archive.mod = kArcModified;
    // The records are moved in, since the vector was taken by value.
    archive.records = std::move(records);
    return archive;
}

// A record with the usual dates, unlocked, TXT, holding the given threads.
Record Entry(std::string name, std::vector<Thread> threads) {
    // The expectations show what the Record defaults print as: access $E3 (unlocked), TXT, storage
    // type 1, ProDOS/SOS with '/', and a created date of "[No Date]" unless a test sets one.
    Record record;
    record.name = std::move(name);
    record.archived = kArchived;
    record.mod = kModified;
    // Threads are written in this order, which fixes the thread positions and the "position within
    // file" values in the full listing.
    record.threads = std::move(threads);
    return record;
}

// A data thread of the given format whose stored form is C bytes and whose
// expanded length is said to be L.
Thread Sized(twobyt format, fourbyt eof, fourbyt comp_eof) {
    // The stored form is comp_eof filler bytes, so comp_thread_eof comes out as exactly C. The
    // bytes are never real compressed data, and these tests never expand them.
    Thread thread = Thread::Data(std::string(comp_eof, 'd'));
    thread.thread_format = format;
    // Overriding thread_eof lets a test claim any expanded length L. For example, L 1000 over C
    // 456 makes the verbose column read 45% and the ARC/ZOO column 55%.
    thread.thread_eof = eof;
    return thread;
}

// Three records: an LZW/1 file, a locked file with a comment before its data,
// and a 16-bit compress file in a folder with no archived date.
Archive DemoArchive() {
    // 456 of 1000 bytes: the verbose column shows 456 * 100 / 1000 = 45% stored, and the ARC/ZOO
    // column shows 100 - 45 = 55% saved.
    Record readme = Entry("README", {Sized(tarlo::kFormatLzw1, 1000, 456)});
    // The full listing prints the thread CRC in lower-case hex, "$beef", while the header CRCs
    // come out upper case.
    readme.threads[0].thread_crc = 0xBEEF;
    // Gives the full listing a created date with a weekday, "Sunday, 10-Jan-93  08:00:00". The
    // verbose and ARC/ZOO lines never show it.
    readme.created = MakeTime(1993, 1, 10, 8, 0, 0, 1);
    // The full listing prints option_size as four lower-case hex digits, "00ab".
    readme.option_size = 0x00AB;

    // The comment "Hi" is padded to 10 bytes, so its thread shows thread_eof 2 and comp_thread_eof
    // 10, and the record's totals are 6 and 14. The verbose and ARC/ZOO lines count only the
    // 4-byte data thread.
    Record hello = Entry("HELLO", {Thread::Comment("Hi", 10), Thread::Data("abcd")});
    // 0x21 is neither $E3 nor $C3, so the verbose line gets the '+' lock mark and the full listing
    // says "Locked".
    hello.access = 0x21;
    hello.file_type = 0x06;
    // A file's Auxtyp column shows extra_type as "$2000".
    hello.extra_type = 0x2000;
    // One minute past kArchived, so this record's Archived column differs from the other two:
    // 14:06.
    hello.archived = MakeTime(1993, 1, 15, 14, 6, 0, 6);
    // The ARC/ZOO Time column gives 18:45 as "06:45p".
    hello.mod = MakeTime(1992, 12, 24, 18, 45, 30, 5);

    // 995 of 1000: the verbose column reads 99% and the ARC/ZOO column reads 01%.
    Record notes = Entry("DOCS/NOTES.TXT", {Sized(tarlo::kFormatCompress16, 1000, 995)});
    // $C3 is the other access value that reads as unlocked, so this line gets no lock mark.
    notes.access = 0xC3;
    notes.file_type = 0xB3;
    // The verbose Auxtyp column shows only the low 16 bits, "$0DB3", while the full listing prints
    // all 32, "$00010DB3".
    notes.extra_type = 0x00010DB3;
    // Storage type 2 is still named "Standard file", with its number "($02)" after the name.
    notes.storage_type = 2;
    // Printed as "$0003" in the header ID line.
    notes.version_number = 3;
    // A MakeTime call with six arguments gives a time that the full listing prints without a
    // weekday, "01-Jan-93  12:00:00".
    notes.created = MakeTime(1993, 1, 1, 12, 0, 0);
    notes.mod = MakeTime(1993, 1, 2, 0, 15, 0);
    // An empty time shows as "[No Date]" in the verbose Archived column and on the full listing's
    // archived line.
    notes.archived = Time{};
    return Demo({readme, hello, notes});
}

// The plain listing prints each record's name on its own line and nothing else.
const std::string kDemoPlain = "README\nHELLO\nDOCS/NOTES.TXT\n";

// One line per record: lock mark, name, kind, file type, aux type, archived date, format
// abbreviation, stored size as a percent of the length, and the length.
const std::string kDemoVerbose =
    kVerboseTitle + "    3\n\n" + kVerboseColumns +
    " README                File  TXT  $0000  15-Jan-93  14:05  shk  45%      1000\n"
    "+HELLO                 File  BIN  $2000  15-Jan-93  14:06  unc  100%        4\n"
    " DOCS/NOTES.TXT        File  S16  $0DB3     [No Date]     u16  99%      1000\n";

// The totals are 1000 + 4 + 1000 = 2004 and 456 + 4 + 995 = 1455. The saving is 100 - 1455 * 100 /
// 2004 = 100 - 72 = 28%, with the division truncated.
const std::string kDemoArc =
    kArcHeader +
    "README                        1000  LZW/1      55%       456  14-Jan-93  10:00a\n"
    "HELLO                            4  Uncompr     0%         4  24-Dec-92  06:45p\n"
    "DOCS/NOTES.TXT                1000  Unix/16    01%       995  02-Jan-93  00:15a\n" +
    kArcRule + "Total                  3      2004             28%      1455\n";

// Records start at 48, 590 and 705; the archive ends at 1794.
std::string DemoFull(const std::string& bytes) {
    // Offsets traced: record 0 starts at 48, and its data begins at 48 + 64 attributes + 6 name
    // bytes + 16 for one thread header = 134; adding 456 gives 590. Record 1's data begins at 590
    // + 64 + 5 + 2 * 16 = 691, then the 10-byte comment and 4 data bytes end at 705. Record 2's
    // data begins at 705 + 64 + 14 + 16 = 799, and 799 + 995 = 1794. Each header CRC is read from
    // record start + 4.
    return FullHeader(bytes, "3    master_eof: 1794") +
           "\n"
           "---> Information for record 0:\n"
           "Filename: (6) 'README'\n"
           "header ID: '" + kHeaderIdText + "'   version_number: $0000   header_crc: $" + StoredHex16(bytes, 52) +
           "\n"
           "attrib_count: 64   total_threads: 1\n"
           "file_sys_id: ProDOS/SOS   sep: '/'\n"
           "access: Unlocked ($000000E3)   file_type: TXT ($00000004)\n"
           "extra_type: $00000000   storage_type: Standard file ($01)\n"
           "created: Sunday, 10-Jan-93  08:00:00   mod: Thursday, 14-Jan-93  10:00:00\n"
           "archived: Friday, 15-Jan-93  14:05:09\n"
           "GS/OS option_size: 00ab\n"
           "    --> Information for thread 0\n"
           "    thread_class: Data_thread\n"
           "    thread_format: Dynamic LZW Type I (ShrinkIt)\n"
           "    thread_kind: File data_fork ($00)\n"
           "    thread_crc: $beef\n"
           "    thread_eof: 1000   comp_thread_eof: 456\n"
           "    * position within file: 134\n"
           "    * total thread_eof: 1000   total comp_thread_eof: 456\n"
           "\n"
           "---> Information for record 1:\n"
           "Filename: (5) 'HELLO'\n"
           "header ID: '" + kHeaderIdText + "'   version_number: $0000   header_crc: $" + StoredHex16(bytes, 594) +
           "\n"
           "attrib_count: 64   total_threads: 2\n"
           "file_sys_id: ProDOS/SOS   sep: '/'\n"
           "access: Locked ($00000021)   file_type: BIN ($00000006)\n"
           "extra_type: $00002000   storage_type: Standard file ($01)\n"
           "created:    [No Date]      mod: Thursday, 24-Dec-92  18:45:30\n"
           "archived: Friday, 15-Jan-93  14:06:00\n"
           "GS/OS option_size: 0000\n"
           "    --> Information for thread 0\n"
           "    thread_class: Message_thread\n"
           "    thread_format: Uncompressed\n"
           "    thread_kind: ASCII text (predef size) ($01)\n"
           "    thread_crc: $0000\n"
           "    thread_eof: 2   comp_thread_eof: 10\n"
           "    * position within file: 691\n"
           "    --> Information for thread 1\n"
           "    thread_class: Data_thread\n"
           "    thread_format: Uncompressed\n"
           "    thread_kind: File data_fork ($00)\n"
           "    thread_crc: $0000\n"
           "    thread_eof: 4   comp_thread_eof: 4\n"
           "    * position within file: 701\n"
           "    * total thread_eof: 6   total comp_thread_eof: 14\n"
           "\n"
           "---> Information for record 2:\n"
           "Filename: (14) 'DOCS/NOTES.TXT'\n"
           "header ID: '" + kHeaderIdText + "'   version_number: $0003   header_crc: $" + StoredHex16(bytes, 709) +
           "\n"
           "attrib_count: 64   total_threads: 1\n"
           "file_sys_id: ProDOS/SOS   sep: '/'\n"
           "access: Unlocked ($000000C3)   file_type: S16 ($000000B3)\n"
           "extra_type: $00010DB3   storage_type: Standard file ($02)\n"
           "created: 01-Jan-93  12:00:00   mod: 02-Jan-93  00:15:00\n"
           "archived:    [No Date]   \n"
           "GS/OS option_size: 0000\n"
           "    --> Information for thread 0\n"
           "    thread_class: Data_thread\n"
           "    thread_format: 16-bit UNIX compress\n"
           "    thread_kind: File data_fork ($00)\n"
           "    thread_crc: $0000\n"
           "    thread_eof: 1000   comp_thread_eof: 995\n"
           "    * position within file: 799\n"
           "    * total thread_eof: 1000   total comp_thread_eof: 995\n"
           "\n"
           "*** end of file position: 1794\n";
}

// The demo archive listed in each of the four formats, compared whole against the texts above.
TEST(ListTest, PlainListingNamesEachRecord) { ExpectRun(List("t", DemoArchive()), kDemoPlain); }

TEST(ListTest, VerboseListingHasOneLinePerRecord) { ExpectRun(List("tv", DemoArchive()), kDemoVerbose); }

TEST(ListTest, ArcZooListingEndsWithTotals) { ExpectRun(List("ta", DemoArchive()), kDemoArc); }

TEST(ListTest, FullListingDumpsEveryField) {
    std::string bytes = fixture::Build(DemoArchive());
    // Checked first and fatally, so that a size mismatch is reported as such rather than as a long
    // text diff against the offsets that DemoFull assumes.
    ASSERT_EQ(bytes.size(), 1794u);
    ExpectRun(ListBytes("tz", bytes), DemoFull(bytes));
}

TEST(ListTest, OptionWordChoosesTheListing) {
    std::string bytes = fixture::Build(DemoArchive());
    const std::string full = DemoFull(bytes);
    struct Case {
        const char* word;
        // A reference is enough because every referenced text outlives the loop: the k-constants
        // are globals and full is a local of this test.
        const std::string& out;
        const char* err;
        // Defaults to success, so only the unknown-suboption case states a status.
        int status = 0;
    };
    // From the table: any v gives the verbose listing; otherwise a gives ARC/ZOO; otherwise z
    // gives the full listing; t alone gives the plain names. Case and a leading '-' do not matter,
    // and the other known suboptions leave the plain listing unchanged.
    const Case cases[] = {
        {"t", kDemoPlain, ""},
        {"v", kDemoVerbose, ""},
        {"tv", kDemoVerbose, ""},
        {"tva", kDemoVerbose, ""},
        {"tav", kDemoVerbose, ""},
        {"tzv", kDemoVerbose, ""},
        {"va", kDemoVerbose, ""},
        {"vz", kDemoVerbose, ""},
        {"-TV", kDemoVerbose, ""},
        {"-tV", kDemoVerbose, ""},
        {"ta", kDemoArc, ""},
        {"taz", kDemoArc, ""},
        {"tza", kDemoArc, ""},
        {"-TA", kDemoArc, ""},
        {"tz", full, ""},
        {"TZ", full, ""},
        {"tmi", kDemoPlain, ""},
        {"t+dr", kDemoPlain, ""},
        {"tnwx", kDemoPlain, ""},
        {"tc5u", kDemoPlain, ""},
        {"tt2", kDemoPlain, ""},
        // An unknown suboption is named, the listing done, and the run failed.
        {"tq", kDemoPlain, "Tarlo: unknown subopt 'q'\n", 255},
        // The choice looks at the letters of the word, even those that the
        // f suboption takes as a type name.
        {"tfbas", kDemoArc, ""},
    };
    // Each word lists the same built bytes in a fresh directory, so a failing case does not affect
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // ListBytes also checks that the archive was left unchanged and that no files were left
        // behind.
        RunResult result = ListBytes(c.word, bytes);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(ListTest, ZeroRecordsPrintOnlyTheFrame) {
    // With no records, Build yields only the master header, which is 48 bytes, as the full
    // listing's master_eof and end position confirm.
    std::string bytes = fixture::Build(Demo({}));
    struct Case {
        const char* word;
        std::string out;
    };
    // Plain prints nothing, verbose prints its header with Recs 0, ARC/ZOO prints the rule and
    // zero totals with 0%, and the full listing prints the master header and the trailer.
    const Case cases[] = {
        {"t", ""},
        {"tv", kVerboseTitle + "    0\n\n" + kVerboseColumns},
        {"ta", kArcHeader + kArcRule + "Total                  0         0              0%         0\n"},
        {"tz", FullHeader(bytes, "0    master_eof: 48") + "\n*** end of file position: 48\n"},
    };
    // Each word gets its own directory and run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ExpectRun(ListBytes(c.word, bytes), c.out);
    }
}

TEST(ListTest, HeadersShowArchiveNameAndDates) {
    struct Case {
        const char* label;
        std::string name;
        Time created;
        Time mod;
        std::string verbose_title;  // the verbose header's first line
        std::string full_dates;     // the full header's date line
    };
    // The verbose title cuts the archive name to 15 characters. A bad hour shows as "<invalid>",
    // and the year 2000 prints as "100", the year minus 1900. A MakeTime call with six arguments
    // prints no weekday in the full listing.
    const Case cases[] = {
        {"name of 15 characters", "abcdefghijk.shk", kArcCreated, kArcModified,
         " abcdefghijk.shk Created:15-Jan-93  14:05   Mod:02-Feb-93  09:30     Recs:    0\n",
         "created: Friday, 15-Jan-93  14:05:09   mod: Tuesday, 02-Feb-93  09:30:00\n"},
        {"long name cut to 15", "a-much-longer-archive-name.shk", kArcCreated, kArcModified,
         " a-much-longer-a Created:15-Jan-93  14:05   Mod:02-Feb-93  09:30     Recs:    0\n",
         "created: Friday, 15-Jan-93  14:05:09   mod: Tuesday, 02-Feb-93  09:30:00\n"},
        {"no dates", "demo.shk", Time{}, Time{},
         " demo.shk        Created:   [No Date]      Mod:   [No Date]        Recs:    0\n",
         "created:    [No Date]      mod:    [No Date]   \n"},
        {"bad hour, year 2000, no weekday", "demo.shk", MakeTime(1993, 1, 15, 25, 0, 0, 6),
         MakeTime(2000, 2, 29, 23, 59, 7),
         " demo.shk        Created:   <invalid>      Mod:29-Feb-100  23:59     Recs:    0\n",
         "created:    <invalid>      mod: 29-Feb-100  23:59:07\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from the empty demo archive and replaces only the two dates under test.
        Archive archive = Demo({});
        archive.created = c.created;
        archive.mod = c.mod;
        // Built per case, because the master CRC depends on the dates.
        std::string bytes = fixture::Build(archive);
        // Each verbose_title already ends in "Recs:    0\n"; the added "\n" is the blank line
        // before the column heading.
        ExpectRun(ListBytes("v", bytes, c.name), c.verbose_title + "\n" + kVerboseColumns);
        // The full listing echoes the archive name uncut, even where the verbose title cut it to
        // 15 characters.
        ExpectRun(ListBytes("tz", bytes, c.name),
                  "Now processing archive '" + c.name + "'\n" +
                      "---> Master header information:\n"
                      "master ID: '" + kMasterIdText + "'   master_version: $0002   master_crc: $" +
                      StoredHex16(bytes, 6) +
                      "\n"
                      "total_records: 0    master_eof: 48\n" +
                      c.full_dates + "\n*** end of file position: 48\n");
    }
}

TEST(ListTest, FullHeaderFollowsMasterVersion) {
    // The stored value is named first and the real end, 48, second: the empty archive ends right
    // after its master header.
    const std::string eof_warning =
        "WARNING: master_eof (stored)=999, nextposn (actual)=48\n"
        "         (master_eof will be fixed if archive is changed)\n";
    struct Case {
        const char* label;
        twobyt version;
        fourbyt master_eof;
        std::string warnings;  // the reader's, before the listing
        const char* version_text;
        const char* counts;
    };
    // Version 0 prints no master_eof, but the four spaces after the count stay. Version 1 shows
    // whatever is stored, even a wrong value. An unknown version prints in lower-case hex, "000a",
    // after a warning.
    const Case cases[] = {
        {"version 0 has no master_eof", 0, 999, "", "0000", "0    "},
        {"version 1 shows it", 1, 48, "", "0001", "0    master_eof: 48"},
        {"version 1 shows a wrong one as stored", 1, 999, eof_warning, "0001", "0    master_eof: 999"},
        {"version 2", 2, 48, "", "0002", "0    master_eof: 48"},
        {"unknown version in lower-case hex", 10, 48,
         "WARNING: unknown Master Header version, trying to continue\n", "000a", "0    master_eof: 48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive = Demo({});
        // The version and master_eof are handed to Build as stored values, so a master_eof of 999
        // ends up in an archive that ends at 48.
        archive.master_version = c.version;
        archive.master_eof = c.master_eof;
        // Built per case, because the master CRC covers these fields.
        std::string bytes = fixture::Build(archive);
        // The reader's warnings reach stdout ahead of the listing, and stderr stays empty.
        ExpectRun(ListBytes("tz", bytes),
                  c.warnings +
                      "Now processing archive 'demo.shk'\n"
                      "---> Master header information:\n"
                      "master ID: '" + kMasterIdText + "'   master_version: $" + c.version_text +
                      "   master_crc: $" + StoredHex16(bytes, 6) +
                      "\n"
                      "total_records: " + c.counts +
                      "\n"
                      "created: Friday, 15-Jan-93  14:05:09   mod: Tuesday, 02-Feb-93  09:30:00\n"
                      "\n*** end of file position: 48\n");
    }
}

TEST(ListTest, SizeAndSavingColumns) {
    struct Case {
        const char* label;
        twobyt format;
        fourbyt eof;       // L
        fourbyt comp_eof;  // C
        const char* verbose;
        const char* arc;
        const char* total;
    };
    const Case cases[] = {
        {"both 0", 0, 0, 0,
         " F                     File  TXT  $0000  15-Jan-93  14:05  unc  100%        0\n",
         "F                                0  Uncompr     0%         0  14-Jan-93  10:00a\n",
         "Total                  1         0              0%         0\n"},
        {"length 0", 2, 0, 20,
         " F                     File  TXT  $0000  15-Jan-93  14:05  shk  ---      ????\n",
         "F                                0  LZW/1     ---         20  14-Jan-93  10:00a\n",
         "Total                  1         0            ---         20\n"},
        {"stored size 0", 3, 20, 0,
         " F                     File  TXT  $0000  15-Jan-93  14:05  sh2  ---        20\n",
         "F                               20  LZW/2     ---          0  14-Jan-93  10:00a\n",
         "Total                  1        20            ---          0\n"},
        {"grew", 4, 100, 120,
         " F                     File  TXT  $0000  15-Jan-93  14:05  u12  >100%     100\n",
         "F                              100  Unix/12    <0%       120  14-Jan-93  10:00a\n",
         "Total                  1       100             <0%       120\n"},
        {"same size", 0, 1000, 1000,
         " F                     File  TXT  $0000  15-Jan-93  14:05  unc  100%     1000\n",
         "F                             1000  Uncompr     0%      1000  14-Jan-93  10:00a\n",
         "Total                  1      1000              0%      1000\n"},
        {"same size, one byte", 0, 1, 1,
         " F                     File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n",
         "F                                1  Uncompr     0%         1  14-Jan-93  10:00a\n",
         "Total                  1         1              0%         1\n"},
        {"456 of 1000", 1, 1000, 456,
         " F                     File  TXT  $0000  15-Jan-93  14:05  squ  45%      1000\n",
         "F                             1000  SQueezed   55%       456  14-Jan-93  10:00a\n",
         "Total                  1      1000             55%       456\n"},
        {"5 of 1000", 5, 1000, 5,
         " F                     File  TXT  $0000  15-Jan-93  14:05  u16  00%      1000\n",
         "F                             1000  Unix/16   100%         5  14-Jan-93  10:00a\n",
         "Total                  1      1000            100%         5\n"},
        {"995 of 1000", 2, 1000, 995,
         " F                     File  TXT  $0000  15-Jan-93  14:05  shk  99%      1000\n",
         "F                             1000  LZW/1      01%       995  14-Jan-93  10:00a\n",
         "Total                  1      1000             01%       995\n"},
        {"1 of 1000", 3, 1000, 1,
         " F                     File  TXT  $0000  15-Jan-93  14:05  sh2  00%      1000\n",
         "F                             1000  LZW/2     100%         1  14-Jan-93  10:00a\n",
         "Total                  1      1000            100%         1\n"},
        {"format 6 has no name", 6, 20, 10,
         " F                     File  TXT  $0000  15-Jan-93  14:05  ???  50%        20\n",
         "F                               20  Unknown    50%        10  14-Jan-93  10:00a\n",
         "Total                  1        20             50%        10\n"},
        {"format 65535 has no name", 0xFFFF, 20, 10,
         " F                     File  TXT  $0000  15-Jan-93  14:05  ???  50%        20\n",
         "F                               20  Unknown    50%        10  14-Jan-93  10:00a\n",
         "Total                  1        20             50%        10\n"},
    };
    // Each case is its own one-record archive, listed verbose and then ARC/ZOO.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = fixture::Build(Demo({Entry("F", {Sized(c.format, c.eof, c.comp_eof)})}));
        // The percent and format abbreviation come from the single data thread built by Sized.
        ExpectRun(ListBytes("tv", bytes), kVerboseTitle + "    1\n\n" + kVerboseColumns + c.verbose);
        // With one record, the Total line repeats that record's length, saving and size.
        ExpectRun(ListBytes("ta", bytes), kArcHeader + c.arc + kArcRule + c.total);
    }
}

TEST(ListTest, VerboseKindComesFromTheFirstDataThread) {
    // A file prints its type and aux type, and extra_type 1600 shows as "$0640" because 1600 =
    // 0x640.
    const std::string file = " K                     File  BIN  $0640  15-Jan-93  14:05  shk  50%       300\n";
    // A disk image prints "---" for the type and its size in kilobytes in place of the aux type:
    // 1600 blocks / 2 = "800k".
    const std::string disk = " K                     Disk  ---  800k   15-Jan-93  14:05  shk  50%       300\n";
    const std::string none = " K                     ????  BIN  $0640  15-Jan-93  14:05  ???  100%        0\n";
    // Every thread built here is LZW/1 with 150 of 300 stored, so matching lines read "shk  50%
    // 300".
    auto with_kind = [](twobyt kind) {
        Thread thread = Sized(tarlo::kFormatLzw1, 300, 150);
        thread.thread_kind = kind;
        return thread;
    };
    Thread control = Thread::Data("");
    // The control class is not a data class, so a record holding only this thread falls back to
    // the "none" line.
    control.thread_class = tarlo::kClassControl;
    Thread unknown_class = Thread::Data("xyz");
    // Class 4 is outside the known classes and counts as no data thread.
    unknown_class.thread_class = 4;
    struct Case {
        const char* label;
        std::vector<Thread> threads;
        const std::string& line;
    };
    // Only the first data-class thread decides: comment and filename threads ahead of it are
    // skipped, and a later disk image does not override an earlier fork. Data kind 3 is not a disk
    // image, so it still reads as a file.
    const Case cases[] = {
        {"data fork", {with_kind(tarlo::kKindDataFork)}, file},
        {"resource fork", {with_kind(tarlo::kKindResourceFork)}, file},
        {"disk image", {with_kind(tarlo::kKindDiskImage)}, disk},
        {"comment, then disk image", {Thread::Comment("c", 8), with_kind(tarlo::kKindDiskImage)}, disk},
        {"disk image, then data fork", {with_kind(tarlo::kKindDiskImage), with_kind(tarlo::kKindDataFork)}, disk},
        {"resource fork, then disk image",
         {with_kind(tarlo::kKindResourceFork), with_kind(tarlo::kKindDiskImage)},
         file},
        {"data kind 3 is still data", {with_kind(3)}, file},
        {"filename and comment only", {Thread::Filename("K", 16), Thread::Comment("note", 20)}, none},
        {"control thread only", {control}, none},
        {"unknown class only", {unknown_class}, none},
        {"no threads", {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Record record = Entry("K", c.threads);
        // BIN with extra_type 1600 makes the file and "none" lines show "BIN  $0640".
        record.file_type = 0x06;
        record.extra_type = 1600;
        ExpectRun(List("tv", Demo({record})), kVerboseTitle + "    1\n\n" + kVerboseColumns + c.line);
    }
}

TEST(ListTest, DiskImageSizeInKilobytes) {
    struct Case {
        fourbyt extra_type;
        const char* line;
    };
    // The size is the low 16 bits of extra_type halved and truncated: 1601 gives 800k, 0x00010640
    // gives 0x640 / 2 = 800k, 0xFFFF gives 32767k, and 1 gives 0k. The wider value pushes the date
    // over by a column.
    const Case cases[] = {
        {1600, " DISK.PO               Disk  ---  800k   15-Jan-93  14:05  shk  50%    819200\n"},
        {1601, " DISK.PO               Disk  ---  800k   15-Jan-93  14:05  shk  50%    819200\n"},
        {280, " DISK.PO               Disk  ---  140k   15-Jan-93  14:05  shk  50%    819200\n"},
        {0x00010640, " DISK.PO               Disk  ---  800k   15-Jan-93  14:05  shk  50%    819200\n"},
        {0xFFFF, " DISK.PO               Disk  ---  32767k  15-Jan-93  14:05  shk  50%    819200\n"},
        {1, " DISK.PO               Disk  ---  0k     15-Jan-93  14:05  shk  50%    819200\n"},
        {0, " DISK.PO               Disk  ---  0k     15-Jan-93  14:05  shk  50%    819200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra_type);
        // 409600 of 819200 stored keeps every line at "shk  50%    819200", so only the kilobyte
        // field varies between cases.
        Thread image = Sized(tarlo::kFormatLzw1, 819200, 409600);
        image.thread_kind = tarlo::kKindDiskImage;
        Record record = Entry("DISK.PO", {image});
        record.extra_type = c.extra_type;
        ExpectRun(List("tv", Demo({record})), kVerboseTitle + "    1\n\n" + kVerboseColumns + c.line);
    }
}

// A record named only by a filename thread, with a comment and no data.
TEST(ListTest, RecordWithOnlyFilenameAndMessage) {
    // The header name is empty, so the listings take "MY.NOTES" from the filename thread. That
    // thread is padded to 32 bytes and the comment to 40.
    std::string bytes = fixture::Build(Demo({Entry("", {Thread::Filename("MY.NOTES", 32), Thread::Comment("hello", 40)})}));
    // 48 + 64 + 0 + 2 * 16 = 144 is where the filename thread's data starts; adding 32 and 40
    // gives 216.
    ASSERT_EQ(bytes.size(), 216u);
    // A record with no data thread still gets its plain line from the filename thread.
    ExpectRun(ListBytes("t", bytes), "MY.NOTES\n");
    ExpectRun(ListBytes("tv", bytes),
              kVerboseTitle + "    1\n\n" + kVerboseColumns +
                  " MY.NOTES              ????  TXT  $0000  15-Jan-93  14:05  ???  100%        0\n");
    ExpectRun(ListBytes("ta", bytes),
              kArcHeader + "MY.NOTES                         0  Unknown     0%         0  14-Jan-93  10:00a\n" +
                  kArcRule + "Total                  1         0              0%         0\n");
    // "Filename: (0)" gives the header's own name length, while the quoted name is the one from
    // the filename thread.
    ExpectRun(ListBytes("tz", bytes),
              FullHeader(bytes, "1    master_eof: 216") +
                  "\n"
                  "---> Information for record 0:\n"
                  "Filename: (0) 'MY.NOTES'\n"
                  "header ID: '" + kHeaderIdText + "'   version_number: $0000   header_crc: $" +
                  StoredHex16(bytes, 52) +
                  "\n"
                  "attrib_count: 64   total_threads: 2\n"
                  "file_sys_id: ProDOS/SOS   sep: '/'\n"
                  "access: Unlocked ($000000E3)   file_type: TXT ($00000004)\n"
                  "extra_type: $00000000   storage_type: Standard file ($01)\n"
                  "created:    [No Date]      mod: Thursday, 14-Jan-93  10:00:00\n"
                  "archived: Friday, 15-Jan-93  14:05:09\n"
                  "GS/OS option_size: 0000\n"
                  "    --> Information for thread 0\n"
                  "    thread_class: Filename_thread\n"
                  "    thread_format: Uncompressed\n"
                  "    thread_kind: Generic filename ($00)\n"
                  "    thread_crc: $0000\n"
                  "    thread_eof: 8   comp_thread_eof: 32\n"
                  "    * position within file: 144\n"
                  "    --> Information for thread 1\n"
                  "    thread_class: Message_thread\n"
                  "    thread_format: Uncompressed\n"
                  "    thread_kind: ASCII text (predef size) ($01)\n"
                  "    thread_crc: $0000\n"
                  "    thread_eof: 5   comp_thread_eof: 40\n"
                  "    * position within file: 176\n"
                  "    * total thread_eof: 13   total comp_thread_eof: 72\n"
                  "\n"
                  "*** end of file position: 216\n");
}

TEST(ListTest, NamesAreCutToTheColumnWidth) {
    // 88 characters, enough for the longest name of 80.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<Record> records;
    // The lengths straddle each listing's cut: 21 in the verbose column, 24 in the ARC/ZOO column,
    // and 79 in the plain listing, so 79 and 80 both print 79 characters.
    for (std::size_t length : {20, 21, 22, 24, 25, 79, 80}) {
        records.push_back(Entry(letters.substr(0, length), {Thread::Data("x")}));
    }
    // An empty header name with no filename thread prints "<No Filename>" in every listing.
    records.push_back(Entry("", {Thread::Data("x")}));
    // Eight one-byte data records, so the ARC/ZOO totals read 8, 8 and 8.
    std::string bytes = fixture::Build(Demo(records));

    ExpectRun(ListBytes("t", bytes),
              "ABCDEFGHIJKLMNOPQRST\n"
              "ABCDEFGHIJKLMNOPQRSTU\n"
              "ABCDEFGHIJKLMNOPQRSTUV\n"
              "ABCDEFGHIJKLMNOPQRSTUVWX\n"
              "ABCDEFGHIJKLMNOPQRSTUVWXY\n"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQ\n"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQ\n"
              "<No Filename>\n");
    ExpectRun(ListBytes("tv", bytes),
              kVerboseTitle + "    8\n\n" + kVerboseColumns +
                  " ABCDEFGHIJKLMNOPQRST  File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " ABCDEFGHIJKLMNOPQRSTU File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"
                  " <No Filename>         File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n");
    ExpectRun(ListBytes("ta", bytes),
              kArcHeader +
                  "ABCDEFGHIJKLMNOPQRST             1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTU            1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTUV           1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTUVWX         1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTUVWX         1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTUVWX         1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "ABCDEFGHIJKLMNOPQRSTUVWX         1  Uncompr     0%         1  14-Jan-93  10:00a\n"
                  "<No Filename>                    1  Uncompr     0%         1  14-Jan-93  10:00a\n" +
                  kArcRule + "Total                  8         8              0%         8\n");
}

// Only $E3 and $C3 read as unlocked; outside ProDOS the full listing shows
// access and file type as bare numbers.
TEST(ListTest, LockMarkAndAccessText) {
    const std::string unlocked = " L                     File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n";
    const std::string locked = "+L                     File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n";
    struct Case {
        const char* label;
        twobyt file_sys_id;
        fourbyt access;
        fourbyt file_type;
        std::string verbose;
        const char* full;  // the full listing's file_sys_id and access lines
    };
    const Case cases[] = {
        {"E3", 1, 0xE3, 0x04, unlocked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Unlocked ($000000E3)   file_type: TXT ($00000004)\n"},
        {"C3", 1, 0xC3, 0x04, unlocked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Unlocked ($000000C3)   file_type: TXT ($00000004)\n"},
        {"21", 1, 0x21, 0x04, locked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Locked ($00000021)   file_type: TXT ($00000004)\n"},
        {"0", 1, 0, 0x04, locked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Locked ($00000000)   file_type: TXT ($00000004)\n"},
        {"E3 with a high bit beyond the byte", 1, 0x1E3, 0x04, locked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Locked ($000001E3)   file_type: TXT ($00000004)\n"},
        {"E7", 1, 0xE7, 0x04, locked,
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Locked ($000000E7)   file_type: TXT ($00000004)\n"},
        {"file type above 255", 1, 0xE3, 0x100,
         " L                     File  ???  $0000  15-Jan-93  14:05  unc  100%        1\n",
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Unlocked ($000000E3)   file_type: ??? ($00000100)\n"},
        {"file type name ending in a space", 1, 0xE3, 0xA0,
         " L                     File  WP   $0000  15-Jan-93  14:05  unc  100%        1\n",
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Unlocked ($000000E3)   file_type: WP  ($000000A0)\n"},
        {"file type without a name", 1, 0xE3, 0xE3,
         " L                     File  $E3  $0000  15-Jan-93  14:05  unc  100%        1\n",
         "file_sys_id: ProDOS/SOS   sep: '/'\n"
         "access: Unlocked ($000000E3)   file_type: $E3 ($000000E3)\n"},
        {"DOS 3.3", 2, 0x21, 0x06,
         "+L                     File  BIN  $0000  15-Jan-93  14:05  unc  100%        1\n",
         "file_sys_id: DOS 3.3   sep: '/'\n"
         "access: $00000021   file_type: $00000006\n"},
        {"file system 0, unlocked", 0, 0xE3, 0x04, unlocked,
         "file_sys_id: Reserved/unknown ($00)   sep: '/'\n"
         "access: $000000E3   file_type: $00000004\n"},
        {"AppleShare", 13, 0xC3, 0x04, unlocked,
         "file_sys_id: AppleShare   sep: '/'\n"
         "access: $000000C3   file_type: $00000004\n"},
        {"file system 14", 14, 0xE3, 0x04, unlocked,
         "file_sys_id: [ unknown ]   sep: '/'\n"
         "access: $000000E3   file_type: $00000004\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The file system, access and type are the only fields that vary; everything else keeps
        // the Entry defaults.
        Record record = Entry("L", {Thread::Data("x")});
        record.file_sys_id = c.file_sys_id;
        record.access = c.access;
        record.file_type = c.file_type;
        std::string bytes = fixture::Build(Demo({record}));
        ExpectRun(ListBytes("tv", bytes), kVerboseTitle + "    1\n\n" + kVerboseColumns + c.verbose);
        RunResult full = ListBytes("tz", bytes);
        // The two lines from file_sys_id on hold the file-system name, separator, access text and
        // type, which are all that this test varies.
        EXPECT_EQ(LinesFrom(full.out, "file_sys_id: ", 2), c.full);
        EXPECT_EQ(full.err, "");
        EXPECT_EQ(full.status, 0);
    }
}

TEST(ListTest, ThreadNamesInTheFullListing) {
    struct Case {
        twobyt thread_class;
        twobyt thread_kind;
        twobyt thread_format;
        const char* lines;
    };
    // Kind names depend on the class. Message kinds 0 and 1 are named, a control class has only
    // kind 0, and a data class has kinds 0 to 2. A known class with a kind outside its table shows
    // "<undef>" for kind 1 or 2, and "[ unknown ]" beyond that. An unknown class makes the kind "[
    // unknown ]" too. The kind number prints in upper-case hex with at least two digits.
    const Case cases[] = {
        {0, 0, 0,
         "    thread_class: Message_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: ASCII text ($00)\n"},
        {0, 1, 1,
         "    thread_class: Message_thread\n    thread_format: SQueezed (SQ/USQ)\n"
         "    thread_kind: ASCII text (predef size) ($01)\n"},
        {0, 2, 2,
         "    thread_class: Message_thread\n    thread_format: Dynamic LZW Type I (ShrinkIt)\n"
         "    thread_kind: <undef> ($02)\n"},
        {1, 0, 3,
         "    thread_class: Control_thread\n    thread_format: Dynamic LZW Type II (ShrinkIt)\n"
         "    thread_kind: Create directory ($00)\n"},
        {1, 1, 4,
         "    thread_class: Control_thread\n    thread_format: 12-bit UNIX compress\n"
         "    thread_kind: <undef> ($01)\n"},
        {1, 2, 5,
         "    thread_class: Control_thread\n    thread_format: 16-bit UNIX compress\n"
         "    thread_kind: <undef> ($02)\n"},
        {2, 0, 0,
         "    thread_class: Data_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: File data_fork ($00)\n"},
        {2, 1, 0,
         "    thread_class: Data_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: Disk image ($01)\n"},
        {2, 2, 0,
         "    thread_class: Data_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: File resource_fork ($02)\n"},
        {2, 3, 6,
         "    thread_class: Data_thread\n    thread_format: [ unknown ]\n"
         "    thread_kind: [ unknown ] ($03)\n"},
        {3, 0, 0,
         "    thread_class: Filename_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: Generic filename ($00)\n"},
        {3, 1, 0,
         "    thread_class: Filename_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: <undef> ($01)\n"},
        {3, 2, 0,
         "    thread_class: Filename_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: <undef> ($02)\n"},
        {4, 0, 0,
         "    thread_class: [ unknown ]\n    thread_format: Uncompressed\n"
         "    thread_kind: [ unknown ] ($00)\n"},
        {0xFFFF, 2, 0xFFFF,
         "    thread_class: [ unknown ]\n    thread_format: [ unknown ]\n"
         "    thread_kind: [ unknown ] ($02)\n"},
        {0, 0xFF, 0,
         "    thread_class: Message_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: [ unknown ] ($FF)\n"},
        {0, 0x1234, 0,
         "    thread_class: Message_thread\n    thread_format: Uncompressed\n"
         "    thread_kind: [ unknown ] ($1234)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.thread_class << " kind " << c.thread_kind << " format "
                                        << c.thread_format);
        // The data is the record's own name, so that a filename thread names it alike.
        Thread thread = Thread::Data("X");
        // Class, kind and format are set on a data thread whatever the class, so each case is one
        // thread whose header carries exactly these codes.
        thread.thread_class = c.thread_class;
        thread.thread_kind = c.thread_kind;
        thread.thread_format = c.thread_format;
        RunResult full = List("tz", Demo({Entry("X", {thread})}));
        // Three lines from thread_class on cover the class, format and kind names.
        EXPECT_EQ(LinesFrom(full.out, "    thread_class: ", 3), c.lines);
        // The header's name length stays 1 in every case.
        EXPECT_EQ(LinesFrom(full.out, "Filename: ", 1), "Filename: (1) 'X'\n");
        EXPECT_EQ(full.err, "");
        EXPECT_EQ(full.status, 0);
    }
}

// A record from another file system with every code outside the tables, a
// long name printed whole, further attributes and a high half of total_threads.
TEST(ListTest, FullListingOfUnknownCodes) {
    const std::string name =
        "VOLUME/A.FOLDER.WITH.A.LONG.NAME/ANOTHER.FOLDER.2/AND.A.FILE.NAME.THAT.GOES.ON.AND.ON.TO.ONE.HUNDRED";
    // The name length goes into the offsets checked below, so it is pinned before they are
    // compared.
    ASSERT_EQ(name.size(), 100u);
    Thread odd_class = Thread::Data("abc");
    odd_class.thread_class = 4;
    odd_class.thread_format = 6;
    odd_class.thread_crc = 0xABCD;
    Thread odd_data = Thread::Data("defg");
    odd_data.thread_format = 7;
    odd_data.thread_kind = 3;
    Thread odd_control = Thread::Data("");
    odd_control.thread_class = tarlo::kClassControl;
    odd_control.thread_format = 0xFFFF;
    odd_control.thread_kind = 0x1234;

    Record record = Entry(name, {odd_class, odd_data, odd_control});
    // 70 instead of 64 moves every thread six bytes later.
    record.attrib_count = 70;
    record.version_number = 0xABCD;
    // The high half of total_threads is set, yet the listing prints "total_threads: 3".
    record.total_threads_hi = 1;
    // File system 14 has no name, so access and file type print as bare numbers even though they
    // are $E3 and TXT.
    record.file_sys_id = 14;
    record.sep = ':';
    record.access = 0xE3;
    record.file_type = 0x04;
    // The full listing prints all 32 bits of extra_type.
    record.extra_type = 0xDEADBEEF;
    // Storage type 14 prints as "[ unknown ]", with no number.
    record.storage_type = 14;
    // Month 13 shows as "<invalid>".
    record.created = MakeTime(1993, 13, 1, 0, 0, 0);
    record.mod = Time{};
    // Seven arguments again print a weekday: "Saturday, 16-Jan-93  23:59:59".
    record.archived = MakeTime(1993, 1, 16, 23, 59, 59, 7);
    // Printed as lower-case hex, "beef".
    record.option_size = 0xBEEF;
    // The data adds 3 + 4 + 0 bytes to 266, which gives 273. The empty control thread sits at 273,
    // the end of the file.
    std::string bytes = fixture::Build(Demo({record}));
    // 48 + 70 + 100 + 3 * 16 = 266 is where the first thread's data starts.
    ASSERT_EQ(bytes.size(), 273u);

    ExpectRun(ListBytes("tz", bytes),
              FullHeader(bytes, "1    master_eof: 273") +
                  "\n"
                  "---> Information for record 0:\n"
                  "Filename: (100) '" + name + "'\n" +
                  "header ID: '" + kHeaderIdText + "'   version_number: $ABCD   header_crc: $" +
                  StoredHex16(bytes, 52) +
                  "\n"
                  "attrib_count: 70   total_threads: 3\n"
                  "file_sys_id: [ unknown ]   sep: ':'\n"
                  "access: $000000E3   file_type: $00000004\n"
                  "extra_type: $DEADBEEF   storage_type: [ unknown ]\n"
                  "created:    <invalid>      mod:    [No Date]   \n"
                  "archived: Saturday, 16-Jan-93  23:59:59\n"
                  "GS/OS option_size: beef\n"
                  "    --> Information for thread 0\n"
                  "    thread_class: [ unknown ]\n"
                  "    thread_format: [ unknown ]\n"
                  "    thread_kind: [ unknown ] ($00)\n"
                  "    thread_crc: $abcd\n"
                  "    thread_eof: 3   comp_thread_eof: 3\n"
                  "    * position within file: 266\n"
                  "    --> Information for thread 1\n"
                  "    thread_class: Data_thread\n"
                  "    thread_format: [ unknown ]\n"
                  "    thread_kind: [ unknown ] ($03)\n"
                  "    thread_crc: $0000\n"
                  "    thread_eof: 4   comp_thread_eof: 4\n"
                  "    * position within file: 269\n"
                  "    --> Information for thread 2\n"
                  "    thread_class: Control_thread\n"
                  "    thread_format: [ unknown ]\n"
                  "    thread_kind: [ unknown ] ($1234)\n"
                  "    thread_crc: $0000\n"
                  "    thread_eof: 0   comp_thread_eof: 0\n"
                  "    * position within file: 273\n"
                  "    * total thread_eof: 7   total comp_thread_eof: 7\n"
                  "\n"
                  "*** end of file position: 273\n");
}

// total_records of 65537 with one record: the reader counts the low 16 bits,
// the listing counts all 32 and stops short with a warning and no trailer,
// then names the damage and ends with status 255.
TEST(ListTest, FewerRecordsThanExpected) {
    Archive archive = Demo({Entry("ONLY", {Thread::Data("x")})});
    // 65537 is 0x10001, so its low 16 bits count 1.
    archive.total_records = 65537;
    std::string bytes = fixture::Build(archive);
    // 48 + 64 + 4 + 16 = 132 is where the single data byte sits, so the archive is 133 bytes.
    ASSERT_EQ(bytes.size(), 133u);
    const std::string full_record =
        "\n"
        "---> Information for record 0:\n"
        "Filename: (4) 'ONLY'\n"
        "header ID: '" + kHeaderIdText + "'   version_number: $0000   header_crc: $" + StoredHex16(bytes, 52) +
        "\n"
        "attrib_count: 64   total_threads: 1\n"
        "file_sys_id: ProDOS/SOS   sep: '/'\n"
        "access: Unlocked ($000000E3)   file_type: TXT ($00000004)\n"
        "extra_type: $00000000   storage_type: Standard file ($01)\n"
        "created:    [No Date]      mod: Thursday, 14-Jan-93  10:00:00\n"
        "archived: Friday, 15-Jan-93  14:05:09\n"
        "GS/OS option_size: 0000\n"
        "    --> Information for thread 0\n"
        "    thread_class: Data_thread\n"
        "    thread_format: Uncompressed\n"
        "    thread_kind: File data_fork ($00)\n"
        "    thread_crc: $0000\n"
        "    thread_eof: 1   comp_thread_eof: 1\n"
        "    * position within file: 132\n"
        "    * total thread_eof: 1   total comp_thread_eof: 1\n";
    struct Case {
        const char* word;
        std::string out;
    };
    // The verbose title shows the full count, 65537. ARC/ZOO stops after the record line with no
    // rule or totals, and the full listing has no end-of-file trailer.
    const Case cases[] = {
        {"t", "ONLY\n"},
        {"tv", kVerboseTitle + "65537\n\n" + kVerboseColumns +
                   " ONLY                  File  TXT  $0000  15-Jan-93  14:05  unc  100%        1\n"},
        {"ta", kArcHeader + "ONLY                             1  Uncompr     0%         1  14-Jan-93  10:00a\n"},
        {"tz", FullHeader(bytes, "65537    master_eof: 133") + full_record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        RunResult result = ListBytes(c.word, bytes);
        EXPECT_EQ(result.out, c.out);
        // Every listing reports the same two lines on stderr: the reader's warning and then the
        // damage message giving both counts.
        EXPECT_EQ(result.err, "WARNING: fewer records than expected\n"
                              "Tarlo: 'demo.shk' is damaged (its master header counts 65537 records; 1 was found)\n");
        // The listing output is still complete up to the short count, but the run fails.
        EXPECT_EQ(result.status, 255);
    }
}

// The ARC/ZOO totals are 32 bits wide: three lengths of 2^31 - 1 add up to
// 2^31 - 3 once the carry is lost.
TEST(ListTest, ArcZooTotalsWrapAt32Bits) {
    std::vector<Record> records;
    // Three records of 2^31 - 1 bytes each, stored in 1 byte.
    for (const char* name : {"BIG0", "BIG1", "BIG2"}) {
        // Sized fakes the 2147483647-byte length, so no data of that size is built.
        records.push_back(Entry(name, {Sized(tarlo::kFormatStored, 0x7FFFFFFF, 1)}));
    }
    // 3 * 2147483647 = 6442450941, and losing 2^32 leaves 2147483645. Each row saves 100%, since 1
    // * 100 / 2147483647 truncates to 0, and the totals do too. The ten-digit lengths overflow
    // their column.
    ExpectRun(List("ta", Demo(records)),
              kArcHeader +
                  "BIG0                      2147483647  Uncompr   100%         1  14-Jan-93  10:00a\n"
                  "BIG1                      2147483647  Uncompr   100%         1  14-Jan-93  10:00a\n"
                  "BIG2                      2147483647  Uncompr   100%         1  14-Jan-93  10:00a\n" +
                  kArcRule + "Total                  3  2147483645            100%         3\n");
}

}  // namespace

namespace {

// Control characters of stored names never reach the terminal: an escape,
// a title sequence, a bell, CR and BS, and 0x9B (ESC once its high bit is
// cleared) all show as '?', in every listing and in the integrity test.
TEST(ListTest, ControlCharactersOfNamesShowAsQuestionMarks) {
    // The hex escapes are split into separate literals because \x takes every hex digit that
    // follows: written as "\x07B", the B would join the escape.
    Record hostile = Entry("A\x1b[2J\x1b]0;x\x07" "B\r\bC\x7f" "D\x9b" "E", {Thread::Data("x")});
    const std::string bytes = fixture::Build(Demo({hostile}));
    // Each of the seven control bytes becomes one '?': two ESCs, BEL, CR, BS, DEL and 0x9B, while
    // every printable character is kept.
    const std::string shown = "A?[2J?]0;x?B??C?D?E";
    // "iv" covers the integrity test's listing as well as the four table-of-contents formats.
    for (const char* word : {"t", "tv", "ta", "tz", "iv"}) {
        SCOPED_TRACE(word);
        RunResult result = ListBytes(word, bytes);
        EXPECT_EQ(result.status, 0);
        // The whole name must appear in its shown form; printing the full output on failure shows
        // what happened to it.
        EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
        for (char c : result.out) {
            // The cast stops a signed char from making bytes such as 0x9B negative and so below
            // 0x20.
            const auto byte = static_cast<unsigned char>(c);
            // Newline is the only byte below 0x20 allowed in the output. DEL and 0x9B are checked
            // only through the find of shown above.
            EXPECT_FALSE(byte < 0x20 && c != '\n') << "control character " << int{byte} << " in " << result.out;
        }
    }
}

}  // namespace
