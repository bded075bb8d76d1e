// End-to-end tests of damaged archives in the table of contents: with the
// extension key salvage the listing goes past the damage to the next record
// header that checks and ends with a report of the damaged bytes and status
// 255; without it a damaged archive is read as before, and ends with status
// 255 where its structure is damaged.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/damaged_archive.h"
#include "support/envelopes.h"
#include "support/quiet_run.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

using fixture::DamagedLayout;
using fixture::RunResult;
using fixture::TempDir;

RunResult List(const TempDir& dir, const std::string& word, bool salvage) {
    return fixture::RunTarlo({word, "A.SHK"},
                             {.cwd = dir.path(), .tarloopt = salvage ? std::optional<std::string>("salvage")
                                                                      : std::nullopt});
}

std::string Range(std::size_t first, std::size_t last) {
    return "bytes " + std::to_string(first) + " to " + std::to_string(last) + ": no record could be read\n";
}

std::string CutShort(std::size_t first, std::size_t last, const std::string& name, int whole, int threads) {
    return "bytes " + std::to_string(first) + " to " + std::to_string(last) + ": '" + name + "' is cut short after " +
           std::to_string(whole) + " of its " + std::to_string(threads) + " threads\n";
}

std::string Damaged(const std::string& reason) { return "Tarlo: 'A.SHK' is damaged (" + reason + ")\n"; }

std::string Counted(std::size_t counted, std::size_t found) {
    return Damaged("its master header counts " + std::to_string(counted) + " records; " + std::to_string(found) +
                   (found == 1 ? " was found" : " were found"));
}

std::string MasterEofWarning(std::size_t stored, std::size_t actual) {
    return "WARNING: master_eof (stored)=" + std::to_string(stored) + ", nextposn (actual)=" + std::to_string(actual) +
           "\n         (master_eof will be fixed if archive is changed)\n";
}

// The names of the records listed, all but those left out.
std::string NamesBut(const DamagedLayout& layout, std::size_t count, std::vector<std::size_t> left_out = {}) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::find(left_out.begin(), left_out.end(), k) == left_out.end()) names.push_back(layout.names[k]);
    }
    return fixture::Lines(names);
}

// Drops every line of text that starts with prefix.
std::string WithoutLinesStarting(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) kept += line + "\n";
    }
    return kept;
}

struct ListingCase {
    const char* label;
    std::string bytes;
    std::string out;
    std::string err;
};

// Lists each archive (t), with or without the key, and expects a damaged
// end: the output and report given, status 255, the archive unchanged.
void ExpectDamagedListings(const std::vector<ListingCase>& cases, bool salvage) {
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("A.SHK", c.bytes);
        RunResult result = List(dir, "t", salvage);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 255);
        fixture::ExpectOnlyArchive(dir, c.bytes);
    }
}

TEST(SalvageTest, ListsEveryRecordAroundTheDamage) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::vector<std::size_t>& at = layout.starts;
    const std::size_t size = layout.bytes.size();
    // FILE7: 64 + 5 bytes of header, two thread headers, 2,000 bytes of data fork.
    const std::size_t fork_data = at[7] + 101 + 2000;
    const std::string garbage = fixture::FalseHeaders();
    std::string first_and_last = fixture::WithBrokenCrc(layout, 0);
    first_and_last[at[9] + 22] ^= 0x01;
    ExpectDamagedListings({
        {"cut at 40,000 bytes, in the ninth record's data", layout.bytes.substr(0, 40000),
         MasterEofWarning(size, at[9]) + NamesBut(layout, 9),
         CutShort(at[8] + 85, at[9] - 1, "FILE8", 0, 1) + Counted(10, 9)},
        {"cut in the eighth record's resource fork", layout.bytes.substr(0, fork_data + 1000),
         MasterEofWarning(size, at[8]) + NamesBut(layout, 8),
         CutShort(fork_data, at[8] - 1, "FILE7", 1, 2) + Counted(10, 8)},
        {"cut in the eighth record's header", layout.bytes.substr(0, at[7] + 30),
         MasterEofWarning(size, at[7]) + NamesBut(layout, 7), Range(at[7], at[7] + 29) + Counted(10, 7)},
        {"cut in the eighth record's second thread header", layout.bytes.substr(0, at[7] + 64 + 5 + 20),
         MasterEofWarning(size, at[7]) + NamesBut(layout, 7), Range(at[7], at[7] + 88) + Counted(10, 7)},
        {"cut right behind the seventh record", layout.bytes.substr(0, at[7]),
         MasterEofWarning(size, at[7]) + NamesBut(layout, 7), Counted(10, 7)},
        {"cut in the last record's data", layout.bytes.substr(0, size - 100), NamesBut(layout, 10),
         CutShort(at[9] + 85, size - 1, "FILE9", 0, 1)},
        {"a header CRC broken in the fifth record", fixture::WithBrokenCrc(layout, 4), NamesBut(layout, 10, {4}),
         Range(at[4], at[5] - 1) + Counted(10, 9)},
        {"a signature broken in the fifth record", fixture::WithBrokenSignature(layout, 4),
         NamesBut(layout, 10, {4}), Range(at[4], at[5] - 1) + Counted(10, 9)},
        {"headers broken in the first and the last record", first_and_last,
         MasterEofWarning(size, at[9]) + NamesBut(layout, 9, {0}),
         Range(48, at[1] - 1) + Range(at[9], size - 1) + Counted(10, 8)},
        {"false headers behind the fifth record", fixture::WithGarbage(layout, 4, garbage), NamesBut(layout, 10),
         Range(at[5], at[5] + garbage.size() - 1)},
    }, true);
}

// The archive the issue tells of: cut at 40,000 bytes, its first eight
// records whole, and nothing came back.
TEST(SalvageTest, WithoutTheKeyDamageEndsTheReadAsBefore) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::vector<std::size_t>& at = layout.starts;
    const std::string short_header = "\nTarlo: fatal error: Bad RHblock read\n--- NuRead: unexpected end of file\n";
    ExpectDamagedListings({
        {"cut at 40,000 bytes", layout.bytes.substr(0, 40000), "",
         "Tarlo: error in record 9 (at EOF?)\n" + short_header},
        {"cut in the eighth record's header", layout.bytes.substr(0, at[7] + 30), "",
         "Tarlo: error in record 7 (at EOF?)\n" + short_header},
        {"cut in the eighth record's second thread header", layout.bytes.substr(0, at[7] + 64 + 5 + 20),
         "read size = 4, THsize = 16\n",
         "\nTarlo: fatal error: ReadThread (THblock)\n--- ReadThreads: unexpected end of file\n"},
        {"a signature broken in the fifth record", fixture::WithBrokenSignature(layout, 4), "",
         "Tarlo: Found bad record ID (#4) -- exiting\n"},
        {"garbage behind the fifth record", fixture::WithGarbage(layout, 4, fixture::FalseHeaders()), "",
         "Tarlo: Found bad record ID (#5) -- exiting\n"},
    }, false);
}

// Damage the reader reads past without the key: the listing is what it
// was, and a line on standard error names the damage.
TEST(SalvageTest, WithoutTheKeyDamagedStructureEndsWithStatus255) {
    const DamagedLayout layout = fixture::TenRecords();
    std::string bad_master_crc = layout.bytes;
    bad_master_crc[7] ^= 0x10;
    ExpectDamagedListings({
        {"a header CRC broken in the fifth record", fixture::WithBrokenCrc(layout, 4),
         "WARNING: Detected a bad record header CRC\n         Rec 4 in file 'FILE4'\n" + NamesBut(layout, 10),
         Damaged("record 4 fails its header CRC")},
        {"the master header's CRC broken", bad_master_crc,
         "WARNING: Master Header block may be corrupted (bad CRC)\n" + NamesBut(layout, 10),
         Damaged("its master header fails its CRC")},
        {"cut in the last record's data", layout.bytes.substr(0, layout.bytes.size() - 100), NamesBut(layout, 10),
         Damaged("record 9 runs past the end of the file")},
    }, false);
}

// The verbose and ARC/ZOO style listings of the found records are those of
// the sound archive without the damaged record: the verbose header still
// shows the count the master header stores, the totals add up what was
// listed.
TEST(SalvageTest, VerboseAndArcZooListingsOfTheFoundRecords) {
    const DamagedLayout layout = fixture::TenRecords();
    fixture::Archive nine;
    for (std::size_t k = 0; k < fixture::kDamagedRecords; ++k) {
        if (k == 4) continue;
        fixture::Record record = fixture::StoredFile(layout.names[k], layout.data[k]);
        if (k == fixture::kForkedRecord) {
            fixture::Thread fork = fixture::Thread::Data(layout.resource);
            fork.thread_kind = tarlo::kKindResourceFork;
            record.threads.push_back(fork);
        }
        nine.records.push_back(record);
    }
    TempDir sound_dir;
    sound_dir.Write("A.SHK", layout.bytes);
    TempDir nine_dir;
    nine_dir.Write("A.SHK", fixture::Build(nine));
    TempDir dir;
    dir.Write("A.SHK", fixture::WithBrokenCrc(layout, 4));
    const std::string report = Range(layout.starts[4], layout.starts[5] - 1) + Counted(10, 9);

    RunResult verbose = List(dir, "tv", true);
    EXPECT_EQ(verbose.out, WithoutLinesStarting(List(sound_dir, "tv", false).out, " FILE4 "));
    EXPECT_EQ(verbose.err, report);
    EXPECT_EQ(verbose.status, 255);

    RunResult arc_zoo = List(dir, "ta", true);
    EXPECT_EQ(arc_zoo.out, List(nine_dir, "ta", false).out);
    EXPECT_EQ(arc_zoo.err, report);
    EXPECT_EQ(arc_zoo.status, 255);
}

// What the full listing shows of a salvaged archive: the records found,
// numbered as they are listed, the threads of a record cut short up to the
// first that is not whole, and the end of the last record found.
TEST(SalvageTest, FullListingOfARecordCutShort) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::vector<std::size_t>& at = layout.starts;
    const std::size_t length = at[7] + 101 + 2000 + 1000;
    TempDir dir;
    dir.Write("A.SHK", layout.bytes.substr(0, length));
    RunResult full = List(dir, "tz", true);
    EXPECT_EQ(full.err, "WARNING: fewer threads than expected\n" +
                            CutShort(at[7] + 101 + 2000, at[8] - 1, "FILE7", 1, 2) + Counted(10, 8));
    EXPECT_EQ(full.status, 255);
    std::vector<std::string> facts;
    std::istringstream lines(full.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("---> Information for record") || line.starts_with("Filename:") ||
            line.starts_with("    * ") || line.starts_with("*** ")) {
            facts.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < 8; ++k) {
        expected.push_back("---> Information for record " + std::to_string(k) + ":");
        expected.push_back("Filename: (5) 'FILE" + std::to_string(k) + "'");
        const std::size_t header = k == 7 ? 101 : 85;
        expected.push_back("    * position within file: " + std::to_string(at[k] + header));
        if (k == 7) continue;  // the second thread is gone, and the sums with it
        expected.push_back("    * total thread_eof: 4880   total comp_thread_eof: 4880");
    }
    expected.push_back("*** end of file position: " + std::to_string(at[8]));
    EXPECT_EQ(facts, expected);
}

// A sound archive reads with the key as without it: bytes behind its last
// record (an envelope's padding, say), whatever its envelope holds after
// it, a second archive behind it, and records behind those its master
// header counts, as an add that was killed before it wrote the master
// header leaves them.
TEST(SalvageTest, SoundArchivesAreReadAsWithoutTheKey) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::string other =
        fixture::Build({.records = {fixture::StoredFile("OTHER1", "one"), fixture::StoredFile("OTHER2", "two")}});
    fixture::Archive counted;
    counted.total_records = 8;
    counted.master_eof = static_cast<tarlo::fourbyt>(layout.starts[8]);
    struct Case {
        std::string label;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"ten records", layout.bytes},
        {"zeros behind the last record", layout.bytes + std::string(77, '\0')},
        {"false headers behind the last record", layout.bytes + fixture::FalseHeaders()},
        {"no records", fixture::Build({})},
        {"a Binary II file of two archives",
         fixture::BinaryIIHeader("A.SHK", 0xE0, layout.bytes.size(), 1) + fixture::Padded(layout.bytes) +
             fixture::BinaryIIHeader("B.SHK", 0xE0, other.size(), 0) + fixture::Padded(other)},
        {"two archives one after the other", layout.bytes + other},
        {"records behind the counted ones", fixture::Build(counted).substr(0, 48) + layout.bytes.substr(48)},
        {"a Binary II member shorter than its archive",
         fixture::BinaryIIHeader("A.SHK", 0xE0, 10, 0) + fixture::Padded(layout.bytes)},
    };
    for (const fixture::Wrapped& wrapped : fixture::Envelopes(layout.bytes)) {
        cases.push_back({std::string("in an envelope: ") + wrapped.label, wrapped.bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("A.SHK", c.bytes);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"t", "A.SHK"}, {"tv", "A.SHK"},
                                                     {"ta", "A.SHK"}, {"tz", "A.SHK"}, {"i", "A.SHK"},
                                                     {"--json", "t", "A.SHK"}}) {
            SCOPED_TRACE(args[args.size() - 2]);
            RunResult plain = fixture::RunTarlo(args, {.cwd = dir.path()});
            RunResult salvaged = fixture::RunTarlo(args, {.cwd = dir.path(), .tarloopt = "salvage"});
            EXPECT_EQ(salvaged.out, plain.out);
            EXPECT_EQ(salvaged.err, "");
            EXPECT_EQ(salvaged.status, 0);
            EXPECT_EQ(plain.status, 0);
        }
    }
}

// Where records are missing, the scan looks for them only in the archive
// itself: up to the end of the Binary II member or MacBinary data fork that
// holds it, not in the next member or the resource fork.
TEST(SalvageTest, TheScanStaysInsideItsEnvelope) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::string damaged = fixture::WithBrokenCrc(layout, 9);
    const std::string other =
        fixture::Build({.records = {fixture::StoredFile("OTHER1", "one"), fixture::StoredFile("OTHER2", "two")}});
    const std::size_t size = layout.bytes.size();
    const std::string listed = MasterEofWarning(size, layout.starts[9]) + NamesBut(layout, 10, {9});
    const std::string report = Range(layout.starts[9], size - 1) + Counted(10, 9);
    ExpectDamagedListings({
        {"a Binary II file of two archives",
         fixture::BinaryIIHeader("A.SHK", 0xE0, size, 1) + fixture::Padded(damaged) +
             fixture::BinaryIIHeader("B.SHK", 0xE0, other.size(), 0) + fixture::Padded(other),
         listed, report},
        {"MacBinary with an archive in its resource fork",
         fixture::MacBinaryHeader("A.shk", size, other.size()) + fixture::Padded(damaged) + fixture::Padded(other),
         listed, report},
    }, true);
}

// A record header found inside a damaged record's data claims a thread
// that runs far past the end of the file. The scan goes on behind its
// headers, and the records after it are read.
TEST(SalvageTest, AFalseHeaderThatClaimsTooMuchHidesNoRecords) {
    const DamagedLayout layout = fixture::TenRecords();
    fixture::Record claim = fixture::StoredFile("FALSE", "");
    claim.threads[0].comp_thread_eof = 1000000;
    const std::string header = fixture::BuildRecord(claim);
    std::string bytes = fixture::WithBrokenCrc(layout, 4);
    const std::size_t at = layout.starts[4] + 85 + 100;
    bytes.replace(at, header.size(), header);
    std::vector<std::string> names(layout.names.begin(), layout.names.begin() + 4);
    names.push_back("FALSE");
    names.insert(names.end(), layout.names.begin() + 5, layout.names.end());
    ExpectDamagedListings({{"a false header in the fifth record's data", bytes, fixture::Lines(names),
                            Range(layout.starts[4], at - 1) +
                                CutShort(at + header.size(), at + header.size() + 1000000 - 1, "FALSE", 0, 1)}},
                          true);
}

// The scan looks for record headers only in bytes no record claims: a whole
// archive stored as a record's data is passed over, not listed.
TEST(SalvageTest, ArchivesStoredAsDataAreNotSearched) {
    const std::string inner = fixture::Build({.records = {fixture::StoredFile("INNER", "inner data")}});
    fixture::Archive outer;
    outer.records = {fixture::StoredFile("FIRST", "one"), fixture::StoredFile("SECOND", "two"),
                     fixture::StoredFile("ARCHIVE.SHK", inner), fixture::StoredFile("LAST", "end")};
    std::string bytes = fixture::Build(outer);
    const std::size_t second = 48 + fixture::BuildRecord(outer.records[0]).size();
    bytes[second + 22] ^= 0x01;
    TempDir dir;
    dir.Write("A.SHK", bytes);
    RunResult result = List(dir, "t", true);
    EXPECT_EQ(result.out, "FIRST\nARCHIVE.SHK\nLAST\n");
    EXPECT_EQ(result.err, Range(second, second + fixture::BuildRecord(outer.records[1]).size() - 1) + Counted(4, 3));
    EXPECT_EQ(result.status, 255);
}

// In an envelope the damaged bytes count from the archive's own start, as
// every other offset of the listings does.
TEST(SalvageTest, OffsetsInsideAnEnvelopeCountFromTheArchive) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::string archive = fixture::WithBrokenCrc(layout, 4);
    std::string header(128, '\0');
    header.replace(0, 3, "\x0A\x47\x4C");
    header[4] = static_cast<char>(0xE0);
    header[18] = 0x02;
    for (int i = 0; i < 3; ++i) header[20 + i] = static_cast<char>(archive.size() >> (8 * i));
    header[23] = 5;
    header.replace(24, 5, "A.SHK");
    std::string padded = archive;
    padded.resize((archive.size() + 127) / 128 * 128, '\0');
    TempDir dir;
    dir.Write("A.SHK", header + padded);
    RunResult result = List(dir, "t", true);
    EXPECT_EQ(result.out, NamesBut(layout, 10, {4}));
    EXPECT_EQ(result.err, Range(layout.starts[4], layout.starts[5] - 1) + Counted(10, 9));
    EXPECT_EQ(result.status, 255);
}

// A stretch full of signatures, each claiming a header of a megabyte whose
// CRC fails, is scanned once: the run ends (the time limit only catches a
// hang).
TEST(SalvageTest, ManyFalseHeadersAreScannedOnce) {
    const DamagedLayout layout = fixture::TenRecords();
    std::string claim = fixture::BuildRecord(fixture::StoredFile("X", "")).substr(0, 64 + 1);
    claim[10] = claim[11] = static_cast<char>(0xFF);  // 65,535 thread headers
    claim[4] ^= 0x55;
    std::string garbage;
    while (garbage.size() < 3000000) garbage += claim;
    TempDir dir;
    const std::string bytes = fixture::WithGarbage(layout, 4, garbage);
    dir.Write("A.SHK", bytes);
    RunResult result =
        fixture::RunTarlo({"t", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "salvage", .timeout_seconds = 60});
    EXPECT_EQ(result.out, NamesBut(layout, 10));
    EXPECT_EQ(result.err, Range(layout.starts[5], layout.starts[5] + garbage.size() - 1));
    EXPECT_EQ(result.status, 255);
}

}  // namespace
