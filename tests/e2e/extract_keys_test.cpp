// Extraction with the extension keys: whole names ("longnames"), type
// suffixes and resource fork files ("types"), AppleDouble sidecars
// ("appledouble"), stored dates, alone and combined, on an archive in the
// shapes GS/ShrinkIt writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/lzw2_test_encoder.h"
#include "support/extract_fixtures.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::ExpectedSidecar;
using fixture::ExpectedTree;
using fixture::RunTarlo;
using fixture::SidecarDate;
using fixture::Tree;

// The carriage return is part of the data fork; under every key set tested here, FINDER's data
// file must hold these exact bytes.
const std::string kFinderData = "finder data\r";
// The 10000-byte resource fork gives the sidecar's fork entry its length, and places the sidecar's
// total size at 148 + 10000.
const std::string kFinderFork = fixture::ForkBytes(10000);

// FINDER with both forks in LZW/2 and both dates; ONLYFORK, dateless, with a
// resource fork alone; a locked BASIC.SYSTEM; a disk image; two long names
// that meet once shortened.
fixture::Archive GsArchive() {
    // Arguments are name, data fork, resource fork, file type and aux type; 0xB3 and 0xDB07
    // reappear as the "#b3db07" suffix under types and inside the sidecar's Finder and ProDOS
    // info.
    fixture::Record finder = fixture::GsosFile("SYSTEM:FINDER", kFinderData, kFinderFork, 0xB3, 0xDB07);
    finder.created = fixture::kCreated;
    finder.mod = fixture::kModified;
    // std::nullopt gives ONLYFORK no data fork, yet types and appledouble still create an empty
    // data file beside its fork or sidecar; longnames alone writes nothing for it.
    fixture::Record only_fork = fixture::GsosFile("SYSTEM:ICONS:ONLYFORK", std::nullopt, "icons", 0xCA, 0);
    // This access byte is expected verbatim in ONLYFORK's sidecar, where the other records show
    // 0xE3.
    only_fork.access = 0xC3;
    fixture::Record system = fixture::StoredFile("BASIC.SYSTEM", "system");
    system.file_type = 0xFF;
    system.extra_type = 0x2000;
    // Access 0x21 lacks the ProDOS write bit, so the extracted file is expected as mode 0444 while
    // its sidecar stays 0644.
    system.access = 0x21;
    system.mod = fixture::kModified;
    fixture::Record disk = fixture::StoredFile("DISK", std::string(1024, 'd'));
    // Marking the thread as a disk image makes types name the file "DISK.po" instead of adding a
    // "#" suffix.
    disk.threads[0].thread_kind = tarlo::kKindDiskImage;
    disk.extra_type = 2;
    disk.mod = fixture::kModified;
    // Without longnames both names shorten to LONGFILE and collide, so the second becomes
    // LONGFIL1; with longnames they stay distinct and neither is renamed.
    return {.records = {finder, only_fork, system, disk, fixture::StoredFile("LONGFILENAME1", "1"),
                        fixture::StoredFile("LONGFILENAME2", "2")}};
}

class ExtractKeys : public ::testing::Test {
protected:
    // Runs before each test; tests that need other records overwrite archive_ in place, so the
    // path stays the same.
    void SetUp() override { archive_ = dir_.Write("A.SHK", fixture::Build(GsArchive())); }

    // args[0] is the command letter and the rest are member names; the archive path is spliced in
    // second, so args must not be empty. keys reach the tool as its option string, and input feeds
    // the overwrite prompts.
    fixture::RunResult Run(const std::vector<std::string>& args, const std::string& keys, std::string input = "") {
        // Output files land under out_ because it is the working directory, and tests that clear
        // it with remove_all rely on it being recreated here.
        fs::create_directories(out_);
        std::vector<std::string> all = {args[0], archive_.string()};
        all.insert(all.end(), args.begin() + 1, args.end());
        return RunTarlo(all, {.cwd = out_, .tarloopt = keys, .input = input});
    }

    // Holds the process in UTC for the fixture's lifetime, so stored dates and mtimes compare as
    // fixed numbers.
    fixture::UtcZone utc_;
    fixture::TempDir dir_;
    fs::path archive_;
    // Initialised from dir_, which works only because dir_ is declared above; reordering the
    // members would read dir_ before it is built.
    fs::path out_ = dir_ / "out";
};

TEST_F(ExtractKeys, EveryKeyAloneAndCombined) {
    const std::string finder_sidecar = ExpectedSidecar(
        "FINDER", SidecarDate(fixture::kCreated), SidecarDate(fixture::kModified), 0xE3, 0xB3, 0xDB07, kFinderFork);
    const std::string only_fork_sidecar =
        ExpectedSidecar("ONLYFORK", fixture::kUnknownDate, fixture::kUnknownDate, 0xC3, 0xCA, 0, "icons");
    const std::string system_sidecar =
        ExpectedSidecar("BASIC.SYSTEM", fixture::kUnknownDate, SidecarDate(fixture::kModified), 0x21, 0xFF, 0x2000);
    const std::string disk_sidecar =
        ExpectedSidecar("DISK", fixture::kUnknownDate, SidecarDate(fixture::kModified), 0xE3, 0x04, 2);
    auto plain_sidecar = [](const std::string& name) {
        return ExpectedSidecar(name, fixture::kUnknownDate, fixture::kUnknownDate, 0xE3, 0x04, 0);
    };
    const std::string disk(1024, 'd');
    // Shared output for every key set that extracts resource forks: the fork line names FINDER in
    // host form with '/', and ONLYFORK shows only a fork line.
    const std::string forks_out =
        "Extracting 'SYSTEM:FINDER' (data)...unshrinking (II)...done.\n"
        "Extracting 'SYSTEM/FINDER' (resource fork)...unshrinking (II)...done.\n"
        "Extracting 'SYSTEM:ICONS:ONLYFORK' (resource fork)...unshrinking (II)...done.\n"
        "Extracting 'BASIC.SYSTEM' (data)...extracting...done.\n"
        "Extracting 'DISK' (disk image)...extracting...done.\n"
        "Extracting 'LONGFILENAME1' (data)...extracting...done.\n";
    const struct {
        const char* keys;
        // The test compares this against the whole of stdout, so it must include the FINDER and
        // ONLYFORK lines too.
        std::string last_lines;  // after the lines of FINDER and ONLYFORK
        std::map<std::string, std::string> files;
    } cases[] = {
        {"longnames",
         "Extracting 'SYSTEM:FINDER' (data)...unshrinking (II)...done.\n"
         "Found resource_fork (not extracted)\n"
         "Found resource_fork (not extracted)\n"
         "Extracting 'BASIC.SYSTEM' (data)...extracting...done.\n"
         "Extracting 'DISK' (disk image)...extracting...done.\n"
         "Extracting 'LONGFILENAME1' (data)...extracting...done.\n"
         "Extracting 'LONGFILENAME2' (data)...extracting...done.\n",
         {{"SYSTEM/FINDER", kFinderData}, {"BASIC.SYSTEM", "system"}, {"DISK", disk}, {"LONGFILENAME1", "1"},
          {"LONGFILENAME2", "2"}}},
        {"types", forks_out + "Extracting 'LONGFILENAME2' (data)...(as LONGFIL1#040000)...extracting...done.\n",
         {{"SYSTEM/FINDER#b3db07", kFinderData}, {"SYSTEM/FINDER#b3db07r", kFinderFork},
          {"SYSTEM/ICONS/ONLYFORK#ca0000", ""}, {"SYSTEM/ICONS/ONLYFORK#ca0000r", "icons"},
          {"BASIC.SYS#ff2000", "system"}, {"DISK.po", disk}, {"LONGFILE#040000", "1"}, {"LONGFIL1#040000", "2"}}},
        {"appledouble", forks_out + "Extracting 'LONGFILENAME2' (data)...(as LONGFIL1)...extracting...done.\n",
         {{"SYSTEM/FINDER", kFinderData}, {"SYSTEM/._FINDER", finder_sidecar}, {"SYSTEM/ICONS/ONLYFORK", ""},
          {"SYSTEM/ICONS/._ONLYFORK", only_fork_sidecar}, {"BASIC.SYS", "system"}, {"._BASIC.SYS", system_sidecar},
          {"DISK", disk}, {"._DISK", disk_sidecar}, {"LONGFILE", "1"}, {"._LONGFILE", plain_sidecar("LONGFILENAME1")},
          {"LONGFIL1", "2"}, {"._LONGFIL1", plain_sidecar("LONGFILENAME2")}}},
        {"types,appledouble",
         forks_out + "Extracting 'LONGFILENAME2' (data)...(as LONGFIL1#040000)...extracting...done.\n",
         {{"SYSTEM/FINDER#b3db07", kFinderData}, {"SYSTEM/._FINDER#b3db07", finder_sidecar},
          {"SYSTEM/ICONS/ONLYFORK#ca0000", ""}, {"SYSTEM/ICONS/._ONLYFORK#ca0000", only_fork_sidecar},
          {"BASIC.SYS#ff2000", "system"}, {"._BASIC.SYS#ff2000", system_sidecar}, {"DISK.po", disk},
          {"._DISK.po", disk_sidecar}, {"LONGFILE#040000", "1"}, {"._LONGFILE#040000", plain_sidecar("LONGFILENAME1")},
          {"LONGFIL1#040000", "2"}, {"._LONGFIL1#040000", plain_sidecar("LONGFILENAME2")}}},
        {"longnames,types,appledouble", forks_out + "Extracting 'LONGFILENAME2' (data)...extracting...done.\n",
         {{"SYSTEM/FINDER#b3db07", kFinderData}, {"SYSTEM/._FINDER#b3db07", finder_sidecar},
          {"SYSTEM/ICONS/ONLYFORK#ca0000", ""}, {"SYSTEM/ICONS/._ONLYFORK#ca0000", only_fork_sidecar},
          {"BASIC.SYSTEM#ff2000", "system"}, {"._BASIC.SYSTEM#ff2000", system_sidecar}, {"DISK.po", disk},
          {"._DISK.po", disk_sidecar}, {"LONGFILENAME1#040000", "1"},
          {"._LONGFILENAME1#040000", plain_sidecar("LONGFILENAME1")}, {"LONGFILENAME2#040000", "2"},
          {"._LONGFILENAME2#040000", plain_sidecar("LONGFILENAME2")}}},
    };
    // For example, under types BASIC.SYSTEM becomes BASIC.SYS with "#ff2000", from file type 0xFF
    // and aux type 0x2000, and LONGFILENAME1 becomes LONGFILE with "#040000".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Clearing between cases keeps one key set's files out of the next tree and avoids
        // overwrite prompts, which would hang with no input.
        fs::remove_all(out_);
        fixture::RunResult result = Run({"x"}, c.keys);
        EXPECT_EQ(result.out, c.last_lines);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Tree(out_), ExpectedTree(c.files));
    }
}

TEST_F(ExtractKeys, SidecarFieldByField) {
    // Only FINDER is extracted, so its sidecar alone is parsed; nonverbose keeps progress lines
    // out of the way.
    ASSERT_EQ(Run({"x", "SYSTEM:FINDER"}, "nonverbose,appledouble").status, 0);
    const std::string sidecar = fixture::ReadFile(out_ / "SYSTEM" / "._FINDER");
    const fixture::BigEndian be{sidecar};
    EXPECT_EQ(be.U32(0), 0x00051607u);  // magic
    EXPECT_EQ(be.U32(4), 0x00020000u);  // version
    // The 26-byte header is 4 bytes of magic, 4 of version, 16 zero bytes and a 2-byte entry
    // count; descriptors start right after it.
    EXPECT_EQ(sidecar.substr(8, 16), std::string(16, '\0'));
    ASSERT_EQ(be.U16(24), 5u);  // entries
    // id, offset, length: the real name, dates, Finder info, ProDOS info, the fork last.
    const struct {
        std::uint32_t id, offset, length;
    } entries[] = {{3, 86, 6}, {8, 92, 16}, {9, 108, 32}, {11, 140, 8}, {2, 148, 10000}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(entries[i].id);
        EXPECT_EQ(be.U32(26 + 12 * i), entries[i].id);
        EXPECT_EQ(be.U32(30 + 12 * i), entries[i].offset);
        EXPECT_EQ(be.U32(34 + 12 * i), entries[i].length);
    }
    EXPECT_EQ(sidecar.substr(86, 6), "FINDER");
    // Seconds since 2000-01-01 00:00 UTC: created 15 January 1993 14:05:09,
    // modified 1 February 1994 10:00:00; backup and access unknown.
    EXPECT_EQ(static_cast<std::int32_t>(be.U32(92)), -219578091);
    EXPECT_EQ(static_cast<std::int32_t>(be.U32(96)), -186588000);
    EXPECT_EQ(be.U32(100), 0x80000000u);
    EXPECT_EQ(be.U32(104), 0x80000000u);
    // Finder info: type 'p', file type, aux type high byte first; creator pdos.
    EXPECT_EQ(sidecar.substr(108, 8), std::string("p\xB3\xDB\x07pdos", 8));
    // Only the first 8 of the 32 Finder info bytes carry data; the rest must be zero.
    EXPECT_EQ(sidecar.substr(116, 24), std::string(24, '\0'));
    // ProDOS info: access, file type, aux type.
    EXPECT_EQ(sidecar.substr(140, 8), std::string("\x00\xE3\x00\xB3\x00\x00\xDB\x07", 8));
    EXPECT_EQ(sidecar.substr(148), kFinderFork);
    // The fork runs to the end of the file, so any trailing byte would fail this check.
    EXPECT_EQ(sidecar.size(), 148u + 10000u);
}

TEST_F(ExtractKeys, FilesTakeTheStoredDatesAndModes) {
    // Captured before any run; dateless files must land within 5 seconds of it.
    const std::time_t now = std::time(nullptr);
    const std::time_t modified = fixture::UnixTime(fixture::kModified);
    const struct {
        const char* keys;
        const char* file;
        // ONLYFORK has no stored dates. Under longnames alone, mode is still set but no date is,
        // even for BASIC.SYSTEM, which has one.
        std::optional<std::time_t> mtime;  // none: the time of extraction
        mode_t mode;
    } cases[] = {
        {"types", "SYSTEM/FINDER#b3db07", modified, 0644},
        {"types", "SYSTEM/FINDER#b3db07r", modified, 0644},
        {"types", "SYSTEM/ICONS/ONLYFORK#ca0000", std::nullopt, 0644},
        {"types", "BASIC.SYS#ff2000", modified, 0444},
        {"types", "DISK.po", modified, 0644},
        {"appledouble", "BASIC.SYS", modified, 0444},
        {"appledouble", "._BASIC.SYS", modified, 0644},
        {"longnames", "BASIC.SYSTEM", std::nullopt, 0444},
        {"longnames", "DISK", std::nullopt, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + c.file);
        fs::remove_all(out_);
        ASSERT_EQ(Run({"x"}, std::string(c.keys) + ",nonverbose").status, 0);
        struct stat info;
        ASSERT_EQ(stat((out_ / c.file).c_str(), &info), 0);
        // Modes are compared after the test process's umask, because the tool's file creation is
        // subject to it.
        EXPECT_EQ(info.st_mode & 0777, c.mode & ~fixture::Umask());
        if (c.mtime) {
            EXPECT_EQ(info.st_mtime, *c.mtime);
        } else {
            EXPECT_LE(std::labs(info.st_mtime - now), 5);
        }
    }
}

TEST_F(ExtractKeys, ForksExpandByEveryMethodAndTheSidecarTellsTheirTrueLength) {
    // A stored fork, one in LZW/1 and one whose LZW/2 stream is damaged.
    fixture::Record stored = fixture::GsosFile("STORED", "s", "plain fork", 0x06, 0);
    // Replacing thread 2 with an uncompressed thread, with its own CRC, makes this fork report
    // "extracting" instead of a method.
    stored.threads[2] = fixture::Thread::Data("plain fork");
    stored.threads[2].thread_kind = tarlo::kKindResourceFork;
    stored.threads[2].thread_crc = fixture::ThreadCrc("plain fork");
    fixture::Record lzw1 = fixture::GsosFile("LZW1", "l", "", 0x06, 0);
    const std::string fork = fixture::ForkBytes(5000);
    const tarlo::lzwtest::Bytes packed = tarlo::lzwtest::EncodeLzw1({fork.begin(), fork.end()});
    lzw1.threads[2].thread_format = tarlo::kFormatLzw1;
    // thread_eof holds the expanded length while data holds the packed bytes; the CRC covers the
    // expanded fork.
    lzw1.threads[2].thread_eof = 5000;
    lzw1.threads[2].thread_crc = fixture::ThreadCrc(fork);
    lzw1.threads[2].data.assign(packed.begin(), packed.end());
    fixture::Record damaged = fixture::GsosFile("DAMAGED", "d", fork, 0x06, 0);
    // Flipping one bit of the stored CRC leaves the LZW/2 stream intact, so the fork still expands
    // fully: the file equals fork, and only the CRC check fails.
    damaged.threads[2].thread_crc ^= 1;
    fixture::WriteFile(archive_, fixture::Build({.records = {stored, lzw1, damaged}}));

    fixture::RunResult result = Run({"x"}, "types");
    EXPECT_EQ(result.out,
              "Extracting 'STORED' (data)...unshrinking (II)...done.\n"
              "Extracting 'STORED' (resource fork)...extracting...done.\n"
              "Extracting 'LZW1' (data)...unshrinking (II)...done.\n"
              "Extracting 'LZW1' (resource fork)...unshrinking (I)...done.\n"
              "Extracting 'DAMAGED' (data)...unshrinking (II)...done.\n"
              "Extracting 'DAMAGED' (resource fork)...unshrinking (II)...damaged.\n");
    // The warning shows the computed CRC first and the stored, flipped one second.
    EXPECT_EQ(result.err, "WARNING: CRC does not match...CRC is " + fixture::Hex4(fixture::ThreadCrc(fork)) +
                              " vs " + fixture::Hex4(fixture::ThreadCrc(fork) ^ 1) +
                              "\nTarlo: 'DAMAGED' (resource fork) is damaged: its CRC does not match; the file "
                              "written holds what could be read\n");
    // A CRC mismatch makes the run fail with 255 even though every file was written.
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(fixture::ReadFile(out_ / "STORED#060000r"), "plain fork");
    EXPECT_EQ(fixture::ReadFile(out_ / "LZW1#060000r"), fork);
    EXPECT_EQ(fixture::ReadFile(out_ / "DAMAGED#060000r"), fork);

    // With u the stored stream is written: the sidecar's fork entry gives
    // its length, not the length the fork would expand to.
    fs::remove_all(out_);
    // With u the packed LZW/1 stream is copied without expanding, so the sidecar must carry
    // packed.size() bytes, not 5000.
    ASSERT_EQ(Run({"xu", "LZW1"}, "appledouble,nonverbose").status, 0);
    const std::string sidecar = fixture::ReadFile(out_ / "._LZW1");
    const fixture::BigEndian be{sidecar};
    // Descriptor index 4 is the fifth entry, the fork (id 2), placed last as in the field-by-field
    // layout.
    EXPECT_EQ(be.U32(26 + 12 * 4), 2u);
    EXPECT_EQ(be.U32(34 + 12 * 4), packed.size());
    EXPECT_EQ(sidecar.substr(be.U32(30 + 12 * 4)), std::string(packed.begin(), packed.end()));
}

TEST_F(ExtractKeys, CompanionsFollowTheAnswerForTheirFile) {
    // A first extraction creates the pair whose replacement is tested; before records its tree.
    ASSERT_EQ(Run({"x", "SYSTEM:FINDER"}, "types,appledouble,nonverbose").status, 0);
    const std::string before = Tree(out_);
    const fs::path data = out_ / "SYSTEM" / "FINDER#b3db07";
    const fs::path sidecar = out_ / "SYSTEM" / "._FINDER#b3db07";
    const std::string new_sidecar = fixture::ReadFile(sidecar);
    const struct {
        const char* label;
        std::string input;
        std::string data;
        std::string sidecar;
    } cases[] = {
        {"declined, and the sidecar kept", "n\n", "old data", "old sidecar"},
        {"replaced, and the sidecar with it", "y\n", kFinderData, new_sidecar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::WriteFile(data, "old data");
        fixture::WriteFile(sidecar, "old sidecar");
        // The prompt names only the data file, and its answer decides both files: "n" keeps both
        // old contents, "y" rewrites both.
        fixture::RunResult result = Run({"x", "SYSTEM:FINDER"}, "types,appledouble,nonverbose", c.input);
        EXPECT_EQ(result.out, "SYSTEM/FINDER#b3db07 exists, overwite (y/n)? ");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(fixture::ReadFile(data), c.data);
        EXPECT_EQ(fixture::ReadFile(sidecar), c.sidecar);
    }
    // Declining must create no renamed copies, so the tree matches the first extraction.
    EXPECT_EQ(Tree(out_), before);

    // A sidecar that stood there alone is asked about by its own name.
    fs::remove(data);
    fixture::WriteFile(sidecar, "old sidecar");
    // With no data file present, the data fork is written without asking; the sidecar then prompts
    // under its own name, and "n" leaves it untouched.
    fixture::RunResult alone = Run({"x", "SYSTEM:FINDER"}, "types,appledouble", "n\n");
    EXPECT_EQ(alone.out,
              "Extracting 'SYSTEM:FINDER' (data)...unshrinking (II)...done.\n"
              "Extracting 'SYSTEM/FINDER' (resource fork)...SYSTEM/._FINDER#b3db07 exists, overwite (y/n)? ");
    EXPECT_EQ(fixture::ReadFile(sidecar), "old sidecar");
}

TEST_F(ExtractKeys, ARenamedRecordShowsEveryFileItWrites) {
    fixture::Record finder = fixture::GsosFile("SYSTEM:FINDER", "one", "fork one", 0xB3, 0xDB07);
    fixture::Record again = fixture::GsosFile("SYSTEM:FINDER", "two", "fork two", 0xB3, 0xDB07);
    // The third record repeats the name with only a resource fork, so each record after the first
    // is renamed with a digit before its suffix.
    fixture::Record only_fork = fixture::GsosFile("SYSTEM:FINDER", std::nullopt, "fork three", 0xB3, 0xDB07);
    fixture::WriteFile(archive_, fixture::Build({.records = {finder, again, only_fork}}));
    const std::string first =
        "Extracting 'SYSTEM:FINDER' (data)...unshrinking (II)...done.\n"
        "Extracting 'SYSTEM/FINDER' (resource fork)...unshrinking (II)...done.\n"
        "Extracting 'SYSTEM:FINDER' (data)...";
    const struct {
        const char* keys;
        std::string out;
        std::vector<std::string> files;
    } cases[] = {
        {"types",
         first + "(as SYSTEM/FINDER1#b3db07)...unshrinking (II)...done.\n"
                 "Extracting 'SYSTEM/FINDER' (resource fork)...(as SYSTEM/FINDER1#b3db07r)...unshrinking (II)...done.\n"
                 "Extracting 'SYSTEM:FINDER' (resource fork)...(as SYSTEM/FINDER2#b3db07)...(as "
                 "SYSTEM/FINDER2#b3db07r)...unshrinking (II)...done.\n",
         {"FINDER#b3db07", "FINDER#b3db07r", "FINDER1#b3db07", "FINDER1#b3db07r", "FINDER2#b3db07",
          "FINDER2#b3db07r"}},
        {"appledouble",
         first + "(as SYSTEM/FINDER1)...unshrinking (II)...done.\n"
                 "Extracting 'SYSTEM/FINDER' (resource fork)...(as SYSTEM/._FINDER1)...unshrinking (II)...done.\n"
                 "Extracting 'SYSTEM:FINDER' (resource fork)...(as SYSTEM/FINDER2)...(as "
                 "SYSTEM/._FINDER2)...unshrinking (II)...done.\n",
         {"._FINDER", "._FINDER1", "._FINDER2", "FINDER", "FINDER1", "FINDER2"}},
    };
    // Under types the fork-only record still gets an empty data file, and both of its files are
    // announced with "(as ...)".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(out_);
        fixture::RunResult result = Run({"x"}, c.keys);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(fixture::Listing(out_ / "SYSTEM"), std::set<std::string>(c.files.begin(), c.files.end()));
    }
    // These reads run after the loop, so they check the last case, appledouble: the second
    // record's data and the fork-only record's empty data file.
    EXPECT_EQ(fixture::ReadFile(out_ / "SYSTEM" / "FINDER1"), "two");
    EXPECT_EQ(fixture::ReadFile(out_ / "SYSTEM" / "FINDER2"), "");
}

TEST_F(ExtractKeys, WholeNamesStillStayInside) {
    const struct {
        std::string name;
        unsigned char sep;
        std::string tree;
    } cases[] = {
        {"../../ESCAPE.TEXT", '/', "_./\n_./_./\n_./_./ESCAPE.TEXT=x\n"},
        {"..:...:D", ':', "_./\n_./.../\n_./.../D=x\n"},
        {"/ABS//./PATH.NAME.TXT/", '/', "ABS/\nABS/PATH.NAME.TXT=x\n"},
        {"A/B:C\\D!E", ':', "A_B/\nA_B/C\\D!E=x\n"},
        {"\xAE\xAE/\x1B[2J\xE5\xF6\xE9\xEC", '/', "_./\n_./_[2Jevil=x\n"},
    };
    // Each case rebuilds the archive with one record whose name uses sep as its path separator.
    // ".." becomes "_.", empty and "." parts are dropped, a leading separator is dropped, and a
    // foreign separator inside a part becomes '_'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_);
        fixture::Record record = fixture::StoredFile(c.name, "x");
        record.sep = c.sep;
        fixture::WriteFile(archive_, fixture::Build({.records = {record}}));
        fixture::RunResult result = Run({"x"}, "longnames,nonverbose");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Tree(out_), c.tree);
        // Nothing may be written beside the archive or above out_, whatever the name holds.
        EXPECT_EQ(fixture::Listing(dir_.path()), (std::set<std::string>{"A.SHK", "out"}));
    }
}

TEST_F(ExtractKeys, PrintingShowsDataForksOnly) {
    // p sends data forks to stdout; ONLYFORK has no data fork, so stdout holds FINDER's data
    // alone, and each record with a resource fork is reported on stderr.
    fixture::RunResult result = Run({"p", "SYSTEM:FINDER", "SYSTEM:ICONS:ONLYFORK"}, "types,appledouble,nonverbose");
    EXPECT_EQ(result.out, kFinderData);
    EXPECT_EQ(result.err,
              "Can't print non-data fork for 'SYSTEM:FINDER'.\n"
              "Can't print non-data fork for 'SYSTEM:ICONS:ONLYFORK'.\n");
    // Printing writes no files, even with types and appledouble set; out_ exists only because Run
    // creates it.
    EXPECT_EQ(Tree(out_), "");
}

}  // namespace
