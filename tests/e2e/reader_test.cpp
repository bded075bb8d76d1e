// End-to-end tests of the archive reader, seen through the plain listing
// (tarlo t) and the full listing's names and positions (tarlo tz).
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"
#include "tarlo/tarlo.h"

namespace {

using fixture::Archive;
using fixture::ExpectOnlyArchive;
using fixture::Record;
using fixture::RunResult;
using fixture::TempDir;
using fixture::Thread;

// Runs tarlo with no TARLOOPT settings, so each listing carries the default verbosity. Most tests
// leave the archive name at A.SHK; the others pass a missing path, a directory or a long nested
// path.
RunResult List(const TempDir& dir, const std::string& word, const std::string& archive = "A.SHK") {
    return fixture::RunTarlo({word, archive}, {.cwd = dir.path()});
}

// What the reader decided, as the full listing prints it: each record's name
// line, each thread's data position and the end of the last record.
std::vector<std::string> ReaderFacts(const std::string& listing) {
    // Keeps only the lines that begin with one of the three prefixes. rfind with a start of 0
    // tests for a prefix without scanning the rest of the line. Every other line of the full
    // listing is ignored, so these tests do not depend on the dates, sizes or formats it also
    // prints.
    std::vector<std::string> facts;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Filename: (", 0) == 0 || line.rfind("    * position within file: ", 0) == 0 ||
            line.rfind("*** end of file position: ", 0) == 0) {
            facts.push_back(line);
        }
    }
    return facts;
}

// These build the exact text ReaderFacts keeps. For example, Position(136) is "    * position
// within file: 136".
std::string Position(long offset) { return "    * position within file: " + std::to_string(offset); }
std::string EndPosition(long offset) { return "*** end of file position: " + std::to_string(offset); }

// A run ended by Fatal: the lines printed before the report, then the report.
// Its last line ends with the host's text for the last system error, which
// differs between hosts, so only its start is compared exactly.
void ExpectFatal(const RunResult& result, const std::string& before, const std::string& message,
                 const std::string& procedure) {
    // head ends just after "--- NuRead: ". What follows it must be one line that is not empty.
    const std::string head = before + "\nTarlo: fatal error: " + message + "\n--- " + procedure + ": ";
    EXPECT_EQ(result.status, 255);
    // The error must be at least two characters longer than head, so at least one character of
    // host text is followed by a newline. This is checked first so that the substr calls below
    // read a tail that is there.
    ASSERT_GT(result.err.size(), head.size() + 1) << result.err;
    EXPECT_EQ(result.err.substr(0, head.size()), head);
    const std::string error_text = result.err.substr(head.size());
    // The first newline after head has to be the last character. This rejects a second line, and
    // it also rejects a report with no host text at all.
    EXPECT_EQ(error_text.find('\n'), error_text.size() - 1) << error_text;
}

TEST(ReaderTest, MissingArchiveIsRefused) {
    TempDir dir;
    // No archive is made in the directory, so the name cannot be found. The run prints nothing to
    // stdout and ends with status 255.
    RunResult result = List(dir, "t", "NOPE.SHK");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Tarlo: can't find file 'NOPE.SHK'\n");
    EXPECT_EQ(result.status, 255);
}

TEST(ReaderTest, FileTooShortForAMasterHeader) {
    // A master header with no records is 48 bytes long. Taking its first 47 bytes gives a header
    // that is sound but one byte short.
    const std::string whole = fixture::Build(Archive{});
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"one byte", "N"},
        {"47 bytes of a sound master header", whole.substr(0, 47)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("A.SHK", c.bytes);
        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, "");
        // The empty file, the one-byte file and the 47-byte file all fail in the same way. The
        // reader cannot fill the master header block, so it warns that the file may not be NuFX
        // and the run ends fatally in NuRead.
        ExpectFatal(result, "File 'A.SHK' may not be a NuFX archive\n", "Unable to read Master Header Block",
                    "NuRead");
        ExpectOnlyArchive(dir, c.bytes);
    }
}

TEST(ReaderTest, DirectoryGivenAsArchive) {
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    // A directory passed as the archive gets the same fatal report as a file too short for a
    // master header.
    RunResult result = List(dir, "t", "SUB");
    EXPECT_EQ(result.out, "");
    ExpectFatal(result, "File 'SUB' may not be a NuFX archive\n", "Unable to read Master Header Block", "NuRead");
}

TEST(ReaderTest, ForeignFormatsAreNamed) {
    struct Case {
        const char* label;
        // The padding to 48 bytes makes a full master header block readable. The refusal then
        // comes from the signature check ("is not a NuFX archive") and not from the short-read
        // fatal that ReaderTest.FileTooShortForAMasterHeader shows.
        std::string start;  // the file's first bytes; zeros fill it to 48
        std::string lines;  // printed after the "is not a NuFX archive" line
    };
    std::string binary2("\x0A\x47\x4C", 3);
    // The start is three bytes, widened to 19 so that byte 18 can be set. The zero bytes in
    // between are kept.
    binary2.resize(19, '\0');
    binary2[18] = '\x02';
    std::string binary2_wrong_byte18 = binary2;
    // This copy differs from the Binary II start only at byte 18. Its case expects no hint, so the
    // hint depends on byte 18 as well as on the first three bytes.
    binary2_wrong_byte18[18] = '\x01';
    const Case cases[] = {
        {"Binary II", binary2, "File may be Binary II; try 'B' option\n"},
        {"Binary II start without byte 18", binary2_wrong_byte18, ""},
        {"packed", "\x1F\x1E", "File may be packed; try \"unpack\".\n"},
        {"compacted", "\xFF\x1F", "File may be compacted; try \"uncompact\".\n"},
        {"compressed", "\x1F\x9D", "File may be compressed; try \"uncompress\".\n"},
        {"SQueezed", "\x76\xFF", "File may be SQueezed; try \"usq\".\n"},
        {"ZIP", "PK\x03\x04", "File may be a ZIP archive; try \"UnZip\".\n"},
        {"ZIP without its version bytes", "PK\x05\x06", ""},
        {"ZOO", "ZOO 2.10 Archive.", "File may be a ZOO archive; try \"zoo\".\n"},
        {"ARC", "\x1A\x08", "File may be an ARC archive; try \"arc\".\n"},
        {"StuffIt", "SIT!", "File may be a StuffIt archive; try \"StuffIt (Macintosh)\".\n"},
        {"Sys V library", "<ar>", "File may be a library archive (Sys V); try \"ar\".\n"},
        {"library", "!<arch>\n", "File may be a library archive; try \"ar\".\n"},
        {"shar with a blank", "#! /bin/sh\n", "File may be a shar archive; try \"/bin/sh\".\n"},
        {"shar without a blank", "#!/bin/sh\n", "File may be a shar archive; try \"/bin/sh\".\n"},
        {"other script", "#!/bin/bash\n", ""},
        {"GIF87a", "GIF87a", "File may be a GIF picture; try \"?!?\".\n"},
        {"GIF89a", "GIF89a", ""},
        {"plain text", "Once upon a time there was an archive...", ""},
        {"master signature without high bits", "NuFile", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string bytes = c.start;
        // Starts longer than 48 bytes are written whole. None of the cases has one longer than 48.
        if (bytes.size() < 48) bytes.resize(48, '\0');
        dir.Write("A.SHK", bytes);
        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, "");
        // The refusal is written to stderr and begins with an empty line. A hint line follows only
        // when the start is one the reader names.
        EXPECT_EQ(result.err, "\nFile 'A.SHK' is not a NuFX archive\n" + c.lines);
        EXPECT_EQ(result.status, 255);
        ExpectOnlyArchive(dir, bytes);
    }
}

TEST(ReaderTest, MasterHeaderWarnings) {
    // One record of 64 + 5 + 16 + 3 bytes: the archive ends at 136.
    const std::string kCrc = "WARNING: Master Header block may be corrupted (bad CRC)\n";
    const std::string kVersion = "WARNING: unknown Master Header version, trying to continue\n";
    const std::string kFixed = "         (master_eof will be fixed if archive is changed)\n";
    // A master header that fails its CRC is damage: the run ends with status
    // 255 once the listing is out. The other warnings are about archives
    // real writers make, and change nothing else.
    const std::string kDamaged = "Tarlo: 'A.SHK' is damaged (its master header fails its CRC)\n";
    struct Case {
        const char* label;
        fixture::twobyt master_version;
        bool damage_crc;
        std::optional<fixture::fourbyt> master_eof;
        std::string out;
    };
    const Case cases[] = {
        {"sound", 2, false, {}, "HELLO\n"},
        {"bad master CRC", 2, true, {}, kCrc + "HELLO\n"},
        {"version 3", 3, false, {}, kVersion + "HELLO\n"},
        {"version 65535", 65535, false, {}, kVersion + "HELLO\n"},
        {"master_eof too large", 2, false, 1000,
         "WARNING: master_eof (stored)=1000, nextposn (actual)=136\n" + kFixed + "HELLO\n"},
        {"master_eof too small, version 1", 1, false, 48,
         "WARNING: master_eof (stored)=48, nextposn (actual)=136\n" + kFixed + "HELLO\n"},
        {"master_eof ignored in version 0", 0, false, 1000, "HELLO\n"},
        {"all three", 3, true, 0,
         kCrc + kVersion + "WARNING: master_eof (stored)=0, nextposn (actual)=136\n" + kFixed + "HELLO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Archive archive;
        archive.master_version = c.master_version;
        archive.master_eof = c.master_eof;
        archive.records.push_back(fixture::StoredFile("HELLO", "hi!"));
        std::string bytes = fixture::Build(archive);
        // Flipping one bit of byte 6 makes the stored master CRC fail, as the expected warning
        // shows. The record itself is left intact, so HELLO is still listed.
        if (c.damage_crc) bytes[6] = static_cast<char>(bytes[6] ^ 0x01);
        dir.Write("A.SHK", bytes);
        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, c.out);
        // Only the CRC case counts as damage. The version and master_eof warnings go to stdout,
        // and those runs still end with status 0.
        EXPECT_EQ(result.err, c.damage_crc ? kDamaged : "");
        EXPECT_EQ(result.status, c.damage_crc ? 255 : 0);
        ExpectOnlyArchive(dir, bytes);
    }
}

TEST(ReaderTest, ArchiveWithoutRecords) {
    struct Case {
        const char* label;
        fixture::twobyt master_version;
        std::optional<fixture::fourbyt> master_eof;
        std::string warning;
    };
    const Case cases[] = {
        {"master_eof 48", 2, {}, ""},
        {"master_eof 0", 2, 0,
         "WARNING: master_eof (stored)=0, nextposn (actual)=48\n"
         "         (master_eof will be fixed if archive is changed)\n"},
        {"master_eof 0 in version 0", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Archive archive;
        archive.master_version = c.master_version;
        archive.master_eof = c.master_eof;
        dir.Write("A.SHK", fixture::Build(archive));

        RunResult plain = List(dir, "t");
        // With no records the real end is 48. A stored master_eof of 0 is warned about in version
        // 2 but not in version 0, which matches the version 0 case of
        // ReaderTest.MasterHeaderWarnings.
        EXPECT_EQ(plain.out, c.warning);
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(plain.status, 0);

        RunResult full = List(dir, "tz");
        // The full listing prints the same warning first. After it, the only fact left is the end
        // position 48, because there is no record name or thread.
        EXPECT_EQ(full.out.substr(0, c.warning.size()), c.warning);
        EXPECT_EQ(ReaderFacts(full.out), std::vector<std::string>{EndPosition(48)});
        EXPECT_EQ(full.status, 0);
    }
}

TEST(ReaderTest, BadRecordIdEndsTheRun) {
    TempDir dir;
    Archive archive;
    archive.records.push_back(fixture::StoredFile("FIRST", "one"));
    archive.records.push_back(fixture::StoredFile("SECOND", "two"));
    std::string bytes = fixture::Build(archive);
    // The offset of the second record is the 48-byte master header plus the first record: a
    // 64-byte header, the name FIRST, one 16-byte thread header and 3 data bytes. That gives 136.
    const std::size_t second = 48 + 64 + 5 + 16 + 3;
    bytes[second + 3] = 'X';  // "NuFX" loses its last letter
    dir.Write("A.SHK", bytes);
    RunResult result = List(dir, "t");
    EXPECT_EQ(result.out, "");
    // Records are numbered from 0, so the second one is #1. The reader stops there and does not
    // list FIRST either, because stdout stays empty.
    EXPECT_EQ(result.err, "Tarlo: Found bad record ID (#1) -- exiting\n");
    EXPECT_EQ(result.status, 255);
    ExpectOnlyArchive(dir, bytes);
}

TEST(ReaderTest, RecordHeaderSizesThatAreAccepted) {
    // The name length lies in the last two bytes of the record header, but
    // never before offset 58: a shorter attrib_count still reads it there.
    const std::string longest(1024, 'N');
    struct Case {
        const char* label;
        fixture::twobyt attrib_count;
        std::string name;
    };
    const Case cases[] = {
        {"attrib_count 0", 0, "NAME.TXT"},
        {"attrib_count 58", 58, "NAME.TXT"},
        {"attrib_count 59", 59, "NAME.TXT"},
        {"attrib_count 60", 60, "NAME.TXT"},
        {"attrib_count 61", 61, "NAME.TXT"},
        {"attrib_count 64", 64, "NAME.TXT"},
        {"attrib_count 316, 256 further bytes", 316, "NAME.TXT"},
        {"namelen 1024", 64, longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Record record = fixture::StoredFile(c.name, "abc");
        record.attrib_count = c.attrib_count;
        dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));

        RunResult plain = List(dir, "t");
        // The plain listing cuts a name to 79 characters. The 1024-character name shows only its
        // first 79, while the full listing below prints it whole.
        EXPECT_EQ(plain.out, c.name.substr(0, 79) + "\n");
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(plain.status, 0);

        // The record header is attrib_count bytes, but never fewer than 60, because the name
        // length sits at offset 58. For attrib_count 61 and NAME.TXT the data starts at 48 + 61 +
        // 8 + 16 = 133 and ends at 136. For attrib_count 0 through 60 it starts at 48 + 60 + 8 +
        // 16 = 132.
        const long header = std::max<long>(c.attrib_count, 60);
        const long data = 48 + header + static_cast<long>(c.name.size()) + 16;
        RunResult full = List(dir, "tz");
        EXPECT_EQ(ReaderFacts(full.out),
                  (std::vector<std::string>{"Filename: (" + std::to_string(c.name.size()) + ") '" + c.name + "'",
                                            Position(data), EndPosition(data + 3)}));
        EXPECT_EQ(full.err, "");
        EXPECT_EQ(full.status, 0);
    }
}

TEST(ReaderTest, RecordHeaderSizesThatAreRefused) {
    struct Case {
        const char* label;
        fixture::twobyt attrib_count;
        std::string name;
        std::string err;
    };
    const Case cases[] = {
        {"attrib_count 317, 257 further bytes", 317, "A", "ERROR: attrib_count > RECBUFSIZ\n"},
        {"attrib_count 65535", 65535, "A", "ERROR: attrib_count > RECBUFSIZ\n"},
        {"namelen 1025", 64, std::string(1025, 'N'), "ERROR: namelen > MAXFILENAME\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Record record = fixture::StoredFile(c.name, "abc");
        record.attrib_count = c.attrib_count;
        const std::string bytes = fixture::Build(Archive{.records = {record}});
        dir.Write("A.SHK", bytes);
        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, "");
        // These errors are written as plain lines to stderr, not as a fatal report, but the run
        // still ends with status 255.
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 255);
        ExpectOnlyArchive(dir, bytes);
    }
}

TEST(ReaderTest, NameLengthLargerThanTheFile) {
    // namelen 65535 stands in a tiny file: refused before any read of the name.
    TempDir dir;
    Record record = fixture::StoredFile("A", "abc");
    // The stored name is still "A". Only the length field claims 65535, which is far more than the
    // file holds.
    record.namelen = 65535;
    dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));
    RunResult result = List(dir, "t");
    EXPECT_EQ(result.out, "");
    // The error is the same one that namelen 1025 gets, so the length limit is checked before the
    // reader tries to fill the name.
    EXPECT_EQ(result.err, "ERROR: namelen > MAXFILENAME\n");
    EXPECT_EQ(result.status, 255);
}

TEST(ReaderTest, HighBitsOfTheStoredNameAreCleared) {
    TempDir dir;
    Record record = fixture::StoredFile("DOCS/NOTES.TXT", "abc");
    // The builder writes the name with every high bit set. The listing prints plain ASCII, so the
    // reader clears bit 7 of each byte.
    record.set_high_bits = true;
    dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));
    RunResult plain = List(dir, "t");
    EXPECT_EQ(plain.out, "DOCS/NOTES.TXT\n");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
}

TEST(ReaderTest, NameFromAFilenameThread) {
    // The filename thread stores 12 name bytes in 32; the data thread follows
    // the whole 32 bytes, whatever the name's length.
    auto with_high_bits = [](std::string text) {
        // This sets bit 7 of each character. It is used to check that a thread name is cleared the
        // same way a header name is.
        for (char& ch : text) ch = static_cast<char>(ch | 0x80);
        return text;
    };
    struct Case {
        const char* label;
        std::string header_name;
        std::string thread_bytes;  // thread_eof is 12 in every case
        std::string listed;
    };
    const Case cases[] = {
        {"name only in the thread", "", "DOCS/READ.ME", "DOCS/READ.ME"},
        {"high bits set in the thread", "", with_high_bits("DOCS/READ.ME"), "DOCS/READ.ME"},
        {"thread replaces the header name", "OLD", "DOCS/READ.ME", "DOCS/READ.ME"},
        {"name ends at a NUL", "", std::string("DOCS\0READ.ME", 12), "DOCS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Record record;
        record.name = c.header_name;
        // The thread stores 12 bytes in a 32-byte space, so the data thread begins 32 bytes after
        // the first one does, whatever the name's length.
        Thread name_thread = Thread::Filename(c.thread_bytes, 32);
        record.threads = {name_thread, Thread::Data("hello")};
        dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));

        RunResult plain = List(dir, "t");
        EXPECT_EQ(plain.out, c.listed + "\n");
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(plain.status, 0);

        // Data begins after the master header, the 64-byte record header, the name in the header
        // and the two 16-byte thread headers. With no header name that is 48 + 64 + 32 = 144. The
        // name thread then runs to 176, and "hello" ends at 181.
        const long first = 48 + 64 + static_cast<long>(c.header_name.size()) + 2 * 16;
        RunResult full = List(dir, "tz");
        EXPECT_EQ(ReaderFacts(full.out),
                  (std::vector<std::string>{
                      "Filename: (" + std::to_string(c.header_name.size()) + ") '" + c.listed + "'",
                      Position(first), Position(first + 32), EndPosition(first + 32 + 5)}));
        EXPECT_EQ(full.err, "");
        EXPECT_EQ(full.status, 0);
    }
}

// A filename thread whose thread_eof claims more than the bytes it stores:
// the name is those bytes in the listings, the JSON listing, the names x
// writes and the library's entries, never the next thread's data and the
// next record's header. A comment is never longer than its bytes either.
TEST(ReaderTest, ANameIsNeverLongerThanItsStoredBytes) {
    Thread name_thread = Thread::Filename("NAMED", 5);
    // The thread claims 65535 name bytes but stores only five. A larger value would reach into the
    // data thread and the record after it.
    name_thread.thread_eof = 0xFFFF;
    Thread comment = Thread::Comment("NOTE", 4);
    comment.thread_eof = 0xFFFF;
    Record named;
    named.threads = {name_thread, Thread::Data("hello"), comment};
    const std::string bytes = fixture::Build(Archive{.records = {named, fixture::StoredFile("NEXT", "next")}});
    TempDir dir;
    dir.Write("A.SHK", bytes);

    EXPECT_EQ(List(dir, "t").out, "NAMED\nNEXT\n");
    // The header name is empty, so the count is 0, yet the quoted name is the five stored bytes.
    EXPECT_EQ(ReaderFacts(List(dir, "tz").out)[0], "Filename: (0) 'NAMED'");
    const RunResult json = fixture::RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path()});
    ASSERT_EQ(json.status, 0);
    std::istringstream lines(json.out);
    std::string archive_line, record_line;
    // The JSON output is one object per line: the archive comes first, then each record in order,
    // so the second line is NAMED.
    std::getline(lines, archive_line);
    std::getline(lines, record_line);
    const nlohmann::json record = nlohmann::json::parse(record_line);
    EXPECT_EQ(record["name"], "NAMED");
    // This is the hex of exactly the five bytes of NAMED. It shows that nothing past the stored
    // bytes leaks into name_hex.
    EXPECT_EQ(record["name_hex"], "4e414d4544");
    EXPECT_EQ(record["comment"], "NOTE");

    const RunResult extract = fixture::RunTarlo({"x", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
    EXPECT_EQ(extract.err, "");
    EXPECT_EQ(extract.status, 0);
    // Extraction makes only NAMED and NEXT. A longer name would have produced a different file
    // name.
    EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK", "NAMED", "NEXT"}));
    EXPECT_EQ(dir.Read("NAMED"), "hello");

    tarlo_archive* archive = nullptr;
    // The library reads the same bytes from memory, and entry 0 must report a five-byte name too.
    ASSERT_EQ(tarlo_open_memory(bytes.data(), bytes.size(), &archive), TARLO_OK);
    tarlo_entry entry;
    ASSERT_EQ(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
    EXPECT_EQ(std::string(entry.name, entry.name_length), "NAMED");
    // The archive from tarlo_open_memory is closed once entry 0 has been checked.
    tarlo_close(archive);
}

TEST(ReaderTest, RecordWithoutAName) {
    TempDir dir;
    dir.Write("A.SHK", fixture::Build(Archive{.records = {fixture::StoredFile("", "data")}}));
    RunResult plain = List(dir, "t");
    // An empty name is listed as "<No Filename>", both here and in the full listing below.
    EXPECT_EQ(plain.out, "<No Filename>\n");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);

    RunResult full = List(dir, "tz");
    EXPECT_EQ(ReaderFacts(full.out),
              (std::vector<std::string>{"Filename: (0) '<No Filename>'", Position(48 + 64 + 16),
                                        EndPosition(48 + 64 + 16 + 4)}));
}

TEST(ReaderTest, BadRecordHeaderCrcIsAWarningAndDamage) {
    // The damaged record is the second; the warning numbers it 1 and shows
    // its name as it stands after the thread headers, cut to 60 characters.
    // The listing goes on; the run ends with the damage named and status 255.
    const std::string long_name = std::string(60, 'L') + "-TRUNCATED";
    struct Case {
        const char* label;
        Record damaged;
        std::string warned_name;
        std::string listed_name;
    };
    Record named = fixture::StoredFile(long_name, "data");
    Record thread_named;
    thread_named.threads = {Thread::Filename("FROM/THREAD", 16), Thread::Data("data")};
    const Case cases[] = {
        {"name in the header", named, std::string(60, 'L'), long_name},
        {"name in a filename thread", thread_named, "FROM/THREAD", "FROM/THREAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // This record is built only for its size, so the damaged record's offset can be found. It
        // matches the first record that Build writes.
        const std::string first = fixture::BuildRecord(fixture::StoredFile("FIRST", "one"));
        std::string bytes = fixture::Build(Archive{.records = {fixture::StoredFile("FIRST", "one"), c.damaged}});
        // Change the thread_crc field of the damaged record's first thread header.
        const std::size_t thread_header = 48 + first.size() + 64 + c.damaged.name.size();
        // Flipping one bit of thread_crc changes no name or size, yet the record header CRC fails.
        // This shows that CRC covers the thread headers as well.
        bytes[thread_header + 6] = static_cast<char>(bytes[thread_header + 6] ^ 0x40);
        dir.Write("A.SHK", bytes);

        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, "WARNING: Detected a bad record header CRC\n"
                              "         Rec 1 in file '" +
                                  c.warned_name + "'\nFIRST\n" + c.listed_name + "\n");
        EXPECT_EQ(result.err, "Tarlo: 'A.SHK' is damaged (record 1 fails its header CRC)\n");
        EXPECT_EQ(result.status, 255);
    }
}

TEST(ReaderTest, StoredHeaderCrcOverrideIsAWarningAndDamage) {
    TempDir dir;
    Record record = fixture::StoredFile("HELLO", "hi");
    // Setting header_crc to 0 makes Build store 0 in place of the CRC it would compute. With the
    // record itself unchanged, the mismatch is reported for record 0.
    record.header_crc = 0;
    dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));
    RunResult result = List(dir, "t");
    EXPECT_EQ(result.out,
              "WARNING: Detected a bad record header CRC\n"
              "         Rec 0 in file 'HELLO'\n"
              "HELLO\n");
    EXPECT_EQ(result.err, "Tarlo: 'A.SHK' is damaged (record 0 fails its header CRC)\n");
    EXPECT_EQ(result.status, 255);
}

TEST(ReaderTest, OversizedThreadSanityCheck) {
    // The data is not there: the reader skips past the end of the file, and
    // the end it reaches differs from the stored master_eof (48 + 83). A
    // record that runs past the end of the file is damage: status 255.
    struct Case {
        const char* label;
        fixture::fourbyt comp_thread_eof;
        std::string err;
    };
    const Case cases[] = {
        {"exactly 2 MB", 2097152, ""},
        {"one byte over 2 MB", 2097153, "Sanity check: found comp_thread_eof > 2MB\n"},
        {"largest 32-bit size", 0xFFFFFFFF, "Sanity check: found comp_thread_eof > 2MB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Record record = fixture::StoredFile("BIG", "");
        record.threads[0].comp_thread_eof = c.comp_thread_eof;
        dir.Write("A.SHK", fixture::Build(Archive{.records = {record}}));
        RunResult result = List(dir, "t");
        // 131 is where the stored record ends: 48 + 64 + "BIG" + 16, with no data. The reader's
        // end is 131 plus the claimed size. For 0xFFFFFFFF that is 4294967426, which is more than
        // 32 bits can hold, so long long is used here.
        const long long nextposn = 48 + 64 + 3 + 16 + static_cast<long long>(c.comp_thread_eof);
        EXPECT_EQ(result.out, "WARNING: master_eof (stored)=131, nextposn (actual)=" + std::to_string(nextposn) +
                                  "\n         (master_eof will be fixed if archive is changed)\nBIG\n");
        // Exactly 2 MB passes the sanity check, and one byte more is reported. Every case is still
        // damage, because each claimed size runs past the file.
        EXPECT_EQ(result.err, c.err + "Tarlo: 'A.SHK' is damaged (record 0 runs past the end of the file)\n");
        EXPECT_EQ(result.status, 255);
    }
}

TEST(ReaderTest, TruncatedArchiveIsFatal) {
    // One record "NAME" with two threads: its header ends at 48 + 64 + 4 + 32
    // = 148, and five bytes of data follow.
    Record record;
    record.name = "NAME";
    record.threads = {Thread::Data("abc"), Thread::Data("de")};
    const std::string whole = fixture::Build(Archive{.records = {record}});
    // The 153 bytes are the 148-byte header and "abc" plus "de". The cases cut the file at the
    // named points inside that header.
    ASSERT_EQ(whole.size(), 153u);
    struct Case {
        const char* label;
        std::size_t length;
        std::string out;
        std::string before;
        std::string message;
        std::string procedure;
    };
    const Case cases[] = {
        {"no record header", 48, "", "Tarlo: error in record 0 (at EOF?)\n", "Bad RHblock read", "NuRead"},
        {"inside the fixed part", 48 + 57, "", "Tarlo: error in record 0 (at EOF?)\n", "Bad RHblock read", "NuRead"},
        {"before the further attributes", 48 + 58, "", "", "Bad xtra attr read", "NuRead"},
        {"inside the further attributes", 48 + 61, "", "", "Bad xtra attr read", "NuRead"},
        {"before the name length", 48 + 62, "", "", "Bad namelen read", "NuRead"},
        {"inside the name length", 48 + 63, "", "", "Bad namelen read", "NuRead"},
        {"inside the name", 48 + 66, "", "", "Bad namebuf read", "NuRead"},
        {"before the thread headers", 48 + 68, "read size = 0, THsize = 16\n", "", "ReadThread (THblock)",
         "ReadThreads"},
        {"inside the first thread header", 48 + 68 + 5, "read size = 5, THsize = 16\n", "",
         "ReadThread (THblock)", "ReadThreads"},
        {"inside the second thread header", 48 + 68 + 16 + 15, "read size = 15, THsize = 16\n", "",
         "ReadThread (THblock)", "ReadThreads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string bytes = whole.substr(0, c.length);
        dir.Write("A.SHK", bytes);
        RunResult result = List(dir, "t");
        EXPECT_EQ(result.out, c.out);
        ExpectFatal(result, c.before, c.message, c.procedure);
        // The host has no error to tell: the report names the real cause.
        EXPECT_TRUE(result.err.ends_with(": unexpected end of file\n")) << result.err;
        ExpectOnlyArchive(dir, bytes);
    }
}

TEST(ReaderTest, MoreRecordsCountedThanStored) {
    TempDir dir;
    Archive archive;
    archive.total_records = 2;
    archive.records.push_back(fixture::StoredFile("ONLY", "x"));
    dir.Write("A.SHK", fixture::Build(archive));
    RunResult result = List(dir, "t");
    EXPECT_EQ(result.out, "");
    // The master header counts two records but stores one. The reader looks for record 1 at the
    // end of the file and gets the fatal that a file cut before a record header gets.
    ExpectFatal(result, "Tarlo: error in record 1 (at EOF?)\n", "Bad RHblock read", "NuRead");
}

TEST(ReaderTest, ArchiveNameLongerThan1023Characters) {
    TempDir dir;
    std::string path;
    for (int level = 0; level < 6; ++level) {
        // Each of the six levels adds 201 characters, so the path reaches 1211 characters with
        // A.SHK. That is past 1023, so a name cut at that length would name a different file.
        path += std::string(200, static_cast<char>('a' + level)) + "/";
        std::filesystem::create_directory(dir / path);
    }
    path += "A.SHK";
    ASSERT_GT(path.size(), 1023u);
    fixture::WriteFile(dir / path, fixture::Build(Archive{.records = {fixture::StoredFile("HELLO", "hi")}}));

    RunResult found = List(dir, "t", path);
    EXPECT_EQ(found.out, "HELLO\n");
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.status, 0);

    // The same path with B.SHK, which is not there. The error must quote all of it, uncut.
    const std::string missing = path.substr(0, path.size() - 5) + "B.SHK";
    RunResult not_found = List(dir, "t", missing);
    EXPECT_EQ(not_found.out, "");
    EXPECT_EQ(not_found.err, "Tarlo: can't find file '" + missing + "'\n");
    EXPECT_EQ(not_found.status, 255);
}

}  // namespace
