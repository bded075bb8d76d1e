// Binary II end to end: the listing, extraction with selection, prompts and
// safe names, squeezed members, line-end translation, and damaged archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/binary2_file.h"
#include "support/extract_fixtures.h"
#include "support/host_helpers.h"
#include "support/packed_threads.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;
using fixture::Tree;

using Member = fixture::Binary2Member;
using fixture::ProdosClock;
using fixture::ProdosDate;

// Every archive in these tests comes from here, so the member fields set below (name, types,
// dates, data, length, files to follow, blocks used) are the whole description of an archive,
// written in the order given.
std::string Build(const std::vector<Member>& members) { return fixture::Binary2File(members); }

// A squeezed file as a Binary II member stores it.
std::string Squeezed(const std::string& sq_name, const std::string& original) {
    // The name in the SQ header is the one extraction writes and reports as "(as NAME)"; the
    // Binary II member name only appears in the "Extracting" line.
    return fixture::SqFileHeader(sq_name, original) + fixture::Squeeze(original);
}

// Printed after the "Listing" line, with a blank line before and after it; every listing
// expectation joins it between that line and the member rows.
const char kListingHead[] =
    "\nFilename       Type Blocks   Modified        Created           Length  Subtype\n\n";

// Each test gets a fresh TempDir; out_ lies one level below it, so a test can check that nothing
// was written above out_.
class BinaryII : public ::testing::Test {
protected:
    // Runs tarlo in the directory out/, where the archive A.BNY is written.
    fixture::RunResult Run(const std::vector<Member>& members, std::vector<std::string> args, std::string input = "",
                           std::optional<std::string> tarloopt = std::nullopt) {
        // Builds the archive from members, then runs on its bytes exactly as RunRaw does.
        return RunRaw(Build(members), std::move(args), std::move(input), std::move(tarloopt));
    }

    // Takes archive bytes as they are, so damaged, cut or hand-edited archives can be run as well
    // as built ones.
    fixture::RunResult RunRaw(const std::string& archive, std::vector<std::string> args, std::string input = "",
                              std::optional<std::string> tarloopt = std::nullopt) {
        // Cases that remove_all(out_) between runs rely on this to make the directory again before
        // the archive is written.
        fs::create_directories(out_);
        fixture::WriteFile(out_ / "A.BNY", archive);
        // The archive name always goes right after the option word: {"bx", "README.TXT"} becomes
        // {"bx", "A.BNY", "README.TXT"}. args must hold at least the option word, and no long
        // option may come before it.
        args.insert(args.begin() + 1, "A.BNY");
        // input feeds standard input, which is where the answers to overwrite questions are read
        // from.
        return RunTarlo(args, {.cwd = out_, .tarloopt = tarloopt, .input = input});
    }

    // The files left beside the archive.
    std::string Files() {
        // The archive is removed first, so the tree holds only what extraction left. Entries
        // appear as NAME=contents lines and directories as NAME/, in the sorted order the
        // expectations use.
        fs::remove(out_ / "A.BNY");
        return Tree(out_);
    }

    fixture::TempDir dir_;
    // Kept below dir_, so the symlink test can point at files in dir_ and the safe-name test can
    // look at all of dir_.
    fs::path out_ = dir_ / "out";
};

TEST_F(BinaryII, ListsEveryMember) {
    // Fields left out take the builder's defaults: type TXT, modified 25-Dec-89 13:05, created
    // 02-Jan-88 09:30, as the rows show. Lengths print with a growing number of hex digits: 255 is
    // $ff, 256 is $0100, and 70000 is $011170. The 19-character name is cut to its first 15, and
    // zero dates print as <invalid>.
    std::vector<Member> members = {
        {.name = "README", .aux_type = 0x2000, .data = std::string(255, 'r'), .blocks_used = 42},
        {.name = "GAMES", .file_type = 0x0F, .blocks = 2, .mod_date = ProdosDate(101, 7, 4), .mod_time = ProdosClock(0, 0)},
        {.name = "Program.Source.Text", .file_type = 0x06, .aux_type = 0x0803, .blocks = 3,
         .mod_time = ProdosClock(23, 59), .data = std::string(256, 'p')},
        {.name = "ZERO.DATE", .file_type = 0xB3, .blocks = 140, .mod_date = 0, .create_date = 0,
         .data = std::string(70000, 'z')},
    };
    // Only the first member's blocks_used (42) reaches the "Blocks used" field of the heading.
    fixture::RunResult result = Run(members, {"b"});
    EXPECT_EQ(result.out,
              std::string("Listing A.BNY                                     Blocks used: 42   Files: 4\n") +
                  kListingHead +
                  "README          TXT      1  25-Dec-89  13:05 02-Jan-88  09:30     $ff    $2000\n"
                  "GAMES           DIR      2  04-Jul-101  00:0 02-Jan-88  09:30     $00    $0000\n"
                  "Program.Source. BIN      3  25-Dec-89  23:59 02-Jan-88  09:30   $0100    $0803\n"
                  "ZERO.DATE       S16    140     <invalid>        <invalid>     $011170    $0000\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Listing writes no files.
    EXPECT_EQ(Files(), "");
}

TEST_F(BinaryII, ListingHeaderFields) {
    // A 40-character cut of the archive name, all four bytes of blocks used,
    // and byte 127 plus one (the walk then meets the end of the file).
    const std::string name = "a-very-long-archive-name-that-goes-past-forty.bny";
    fs::create_directories(out_);
    // One member while files_to_follow says 255 more: the count shows as 256, and the walk stops
    // at the end of the file with no error.
    fixture::WriteFile(out_ / name, Build({{.name = "A", .data = "a", .files_to_follow = 255,
                                            .blocks_used = 0xFFFFFFFF}}));
    // Run always names the archive A.BNY, so this test calls RunTarlo itself to use the long name.
    fixture::RunResult result = RunTarlo({"b", name}, {.cwd = out_});
    EXPECT_EQ(result.out,
              std::string("Listing a-very-long-archive-name-that-goes-past-  Blocks used: 4294967295Files: 256\n") +
                  kListingHead + "A               TXT      1  25-Dec-89  13:05 02-Jan-88  09:30     $01    $0000\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(BinaryII, ListsDateFieldsThroughTheirBits) {
    // A's month 13 and day 0 make both of its dates <invalid>. B's creation hour of 25 does the
    // same for its created field.
    std::vector<Member> members = {
        {.name = "A", .mod_date = ProdosDate(90, 13, 1), .create_date = ProdosDate(90, 1, 0), .data = "a"},
        // Only bits 0 to 4 of the hour byte and 0 to 5 of the minute byte count.
        {.name = "B", .file_type = 0x00, .blocks = 0, .mod_time = 0xE145, .create_time = ProdosClock(25, 0)},
    };
    fixture::RunResult result = Run(members, {"b"});
    EXPECT_EQ(result.out,
              std::string("Listing A.BNY                                     Blocks used: 0    Files: 2\n") +
                  kListingHead +
                  "A               TXT      1     <invalid>        <invalid>         $01    $0000\n"
                  "B               NON      0  25-Dec-89  01:05    <invalid>         $00    $0000\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(BinaryII, ListsOnlyTheNamedMembers) {
    // Names are matched whole and without regard to case: "README.TXT" selects readme.txt but not
    // README. "missing" matches nothing and is not reported. The heading still counts all three
    // members.
    std::vector<Member> members = {
        {.name = "readme.txt", .data = "r"},
        {.name = "OTHER", .data = std::string(256, 'o')},
        {.name = "README", .data = "no partial matches"},
    };
    fixture::RunResult result = Run(members, {"b", "README.TXT", "missing"});
    EXPECT_EQ(result.out,
              std::string("Listing A.BNY                                     Blocks used: 0    Files: 3\n") +
                  kListingHead +
                  "readme.txt      TXT      1  25-Dec-89  13:05 02-Jan-88  09:30     $01    $0000\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(BinaryII, ExtractsPlainSqueezedAndDirectoryMembers) {
    // Holds a run of 300 equal bytes and two 0x90 bytes, so the squeezed round trip must carry
    // both repeats and literal 0x90 bytes through.
    const std::string squeezed_text = "squeezed text\r" + std::string(300, '=') + "\r\x90\x90 done\r";
    std::vector<Member> members = {
        {.name = "README", .data = "Hello\rWorld\r"},
        {.name = "GAMES", .file_type = 0x0F},
        {.name = "PACKED.SQ", .data = Squeezed("FILE.TXT", squeezed_text)},
        {.name = "DOCS/LETTER", .data = std::string(256, 'L')},
        {.name = "EMPTY"},
        {.name = "LAST", .data = "end"},
    };
    // The directory member gets only a notice and leaves nothing on disk. DOCS/LETTER is written
    // as DOCS_LET: the slash becomes an underscore and the name is cut to 8 characters. CR bytes
    // pass through untranslated, and a member with no data gives an empty file.
    fixture::RunResult result = Run(members, {"bx"});
    EXPECT_EQ(result.out,
              "Extracting README...done.\n"
              "Extracting GAMES...[ need [other] subdir create for UnBNY ]\ndone.\n"
              "Extracting PACKED.SQ...(as FILE.TXT)...unsqueezing...done.\n"
              "Extracting DOCS/LETTER...done.\n"
              "Extracting EMPTY...done.\n"
              "Extracting LAST...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "DOCS_LET=" + std::string(256, 'L') + "\nEMPTY=\nFILE.TXT=" + squeezed_text +
                           "\nLAST=end\nREADME=Hello\rWorld\r\n");
}

TEST_F(BinaryII, QuietExtractionStillReportsDirectories) {
    std::vector<Member> members = {
        {.name = "GAMES", .file_type = 0x0F},
        {.name = "PACKED", .data = Squeezed("FILE.TXT", "abc")},
        {.name = "B", .data = "b"},
    };
    // With nonverbose the progress lines go away, but the directory notice is still printed.
    fixture::RunResult result = Run(members, {"bx"}, "", "nonverbose");
    EXPECT_EQ(result.out, "[ need [other] subdir create for UnBNY ]\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "B=b\nFILE.TXT=abc\n");
}

TEST_F(BinaryII, ExtractsOnlyTheNamedMembers) {
    std::vector<Member> members = {
        {.name = "readme.txt", .data = "r"},
        {.name = "OTHER", .data = std::string(256, 'o')},
        {.name = "SUBDIR", .file_type = 0x0F},
        {.name = "PACKED", .data = Squeezed("P.TXT", std::string(500, 'p'))},
        {.name = "Last", .data = "l"},
        {.name = "READ", .data = "no partial matches"},
    };
    // Unselected members produce nothing, not even the directory notice for SUBDIR or an unsqueeze
    // for PACKED.
    fixture::RunResult result = Run(members, {"bx", "README.TXT", "last"});
    EXPECT_EQ(result.out, "Extracting readme.txt...done.\nExtracting Last...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "Last=l\nreadme.txt=r\n");
}

// -C DIR: bx writes its members below DIR, as x does.
TEST_F(BinaryII, ExtractsIntoTheDirectoryOfTheOptionC) {
    fs::create_directories(out_ / "into");
    fixture::WriteFile(out_ / "A.BNY", Build({{.name = "readme.txt", .data = "r"}, {.name = "Last", .data = "l"}}));
    // -C comes before the option word, which Run's insertion after the first argument cannot
    // express, so the run is built by hand.
    fixture::RunResult result = RunTarlo({"-C", "into", "bx", "A.BNY"}, {.cwd = out_, .tarloopt = "nonverbose"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixture::Tree(out_ / "into"), "Last=l\nreadme.txt=r\n");
}

TEST_F(BinaryII, AsksBeforeOverwriting) {
    // Both existing members span two blocks, so a declined one must still be
    // skipped exactly to reach the next header.
    const std::string plain(256, 'n');
    const std::string squeezed(2000, 's');
    std::vector<Member> members = {
        {.name = "README", .data = plain},
        {.name = "PACKED", .data = Squeezed("FILE.TXT", squeezed)},
        {.name = "NEXT", .data = "next"},
    };
    const std::string replaced = "FILE.TXT=" + squeezed + "\nNEXT=next\nREADME=" + plain + "\n";
    const std::string kept = "FILE.TXT=old sq\nNEXT=next\nREADME=old\n";
    const struct {
        const char* label;
        std::optional<std::string> tarloopt;
        std::string input;
        std::string out;
        std::string files;
    } cases[] = {
        {"yes", std::nullopt, "y\nyes\n",
         "Extracting README...file exists, overwite (y/n)? overwriting...done.\n"
         "Extracting PACKED...(as FILE.TXT)...file exists, overwite (y/n)? overwriting...unsqueezing...done.\n"
         "Extracting NEXT...done.\n",
         replaced},
        {"no", std::nullopt, "n\nY no\n",
         "Extracting README...file exists, overwite (y/n)? done.\n"
         "Extracting PACKED...(as FILE.TXT)...file exists, overwite (y/n)? overwriting...unsqueezing...done.\n"
         "Extracting NEXT...done.\n",
         "FILE.TXT=" + squeezed + "\nNEXT=next\nREADME=old\n"},
        {"end of input is no", std::nullopt, "",
         "Extracting README...file exists, overwite (y/n)? done.\n"
         "Extracting PACKED...(as FILE.TXT)...file exists, overwite (y/n)? done.\n"
         "Extracting NEXT...done.\n",
         kept},
        {"quiet questions name the file", "nonverbose", "y\n n\n",
         "README exists, overwite (y/n)? FILE.TXT exists, overwite (y/n)? ", "FILE.TXT=old sq\nNEXT=next\nREADME=" +
         plain + "\n"},
        {"noninteractive overwrites", "noninteractive", "",
         "Extracting README...overwriting...done.\n"
         "Extracting PACKED...(as FILE.TXT)...overwriting...unsqueezing...done.\n"
         "Extracting NEXT...done.\n",
         replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the same state: the archive is rebuilt and both old files are
        // written anew.
        fs::remove_all(out_);
        fs::create_directories(out_);
        fixture::WriteFile(out_ / "README", "old");
        fixture::WriteFile(out_ / "FILE.TXT", "old sq");
        // The noninteractive case has no input and overwrites without printing a question.
        fixture::RunResult result = Run(members, {"bx"}, c.input, c.tarloopt);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Files(), c.files);
    }
}

TEST_F(BinaryII, NamesThatMeetAreNumbered) {
    // All three names shorten to DOCS_LET. The first member takes that name; the later ones are
    // renamed without any question. DOCS_LE1 was already on disk and is left as it was, so they go
    // to DOCS_LE2 and DOCS_LE3.
    std::vector<Member> members = {
        {.name = "DOCS/LETTER1", .data = "1"},
        {.name = "DOCS/LETTER2", .data = "2"},
        {.name = "PACKED", .data = Squeezed("DOCS/LETTER3", "3")},
    };
    fs::create_directories(out_);
    fixture::WriteFile(out_ / "DOCS_LE1", "there before");
    fixture::RunResult result = Run(members, {"bx"});
    EXPECT_EQ(result.out,
              "Extracting DOCS/LETTER1...done.\n"
              "Extracting DOCS/LETTER2...(as DOCS_LE2)...done.\n"
              "Extracting PACKED...(as DOCS_LE3)...unsqueezing...done.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "DOCS_LE1=there before\nDOCS_LE2=2\nDOCS_LE3=3\nDOCS_LET=1\n");
}

TEST_F(BinaryII, ExtensionKeysKeepNamesTypesDatesAndAccess) {
    // Pins the time zone so stored ProdoS dates map to the fixed times below.
    fixture::UtcZone utc;
    const std::vector<Member> members = {
        {.name = "DOCS/LETTER", .file_type = 0x06, .aux_type = 0x2000, .data = "letter", .access = 0x21},
        {.name = "PACKED", .mod_date = ProdosDate(5, 3, 4), .create_date = 0, .create_time = 0,
         .data = Squeezed("FILE.TEXT", "sq")},
    };
    // The builder's default dates, as the listings show them.
    const tarlo::Time letter_mod = fixture::MakeTime(1989, 12, 25, 13, 5, 0);
    const tarlo::Time letter_created = fixture::MakeTime(1988, 1, 2, 9, 30, 0);
    // PACKED's year 5 is read as 2005.
    const tarlo::Time packed_mod = fixture::MakeTime(2005, 3, 4, 13, 5, 0);
    const std::string letter_sidecar = fixture::ExpectedSidecar(
        "LETTER", fixture::SidecarDate(letter_created), fixture::SidecarDate(letter_mod), 0x21, 0x06, 0x2000);
    // PACKED has creation date and time of 0, so its sidecar carries the unknown date. Its type
    // 0x04 and access 0xE3 are the builder's defaults.
    const std::string packed_sidecar = fixture::ExpectedSidecar("FILE.TEXT", fixture::kUnknownDate,
                                                                fixture::SidecarDate(packed_mod), 0xE3, 0x04, 0);
    const struct {
        const char* keys;
        std::string letter_as;
        std::string packed_as;
        std::map<std::string, std::string> files;
        bool stored_dates;
    } cases[] = {
        {"longnames", "DOCS_LETTER", "FILE.TEXT", {{"DOCS_LETTER", "letter"}, {"FILE.TEXT", "sq"}}, false},
        {"types", "DOCS_LET#062000", "FILE.TEX#040000",
         {{"DOCS_LET#062000", "letter"}, {"FILE.TEX#040000", "sq"}}, true},
        {"appledouble", "DOCS_LET", "FILE.TEX",
         {{"DOCS_LET", "letter"}, {"._DOCS_LET", letter_sidecar}, {"FILE.TEX", "sq"}, {"._FILE.TEX", packed_sidecar}},
         true},
        {"longnames,types,appledouble", "DOCS_LETTER#062000", "FILE.TEXT#040000",
         {{"DOCS_LETTER#062000", "letter"}, {"._DOCS_LETTER#062000", letter_sidecar}, {"FILE.TEXT#040000", "sq"},
          {"._FILE.TEXT#040000", packed_sidecar}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(out_);
        fixture::RunResult result = Run(members, {"bx"}, "", c.keys);
        EXPECT_EQ(result.out, "Extracting DOCS/LETTER...done.\nExtracting PACKED...(as " + c.packed_as +
                                  ")...unsqueezing...done.\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Files(), fixture::ExpectedTree(c.files));
        // Binary II sets no attributes: the access lives in the sidecar only.
        struct stat info;
        ASSERT_EQ(stat((out_ / c.letter_as).c_str(), &info), 0);
        // Access 0x21 does not reach the mode bits; the file gets 0644 less the umask.
        EXPECT_EQ(info.st_mode & 0777, 0644 & ~fixture::Umask());
        if (c.stored_dates) {
            EXPECT_EQ(info.st_mtime, fixture::UnixTime(letter_mod));
            ASSERT_EQ(stat((out_ / c.packed_as).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtime, fixture::UnixTime(packed_mod));
        } else {
            // With longnames alone the file keeps the time it was written, checked to within 5
            // seconds.
            EXPECT_LE(std::labs(info.st_mtime - std::time(nullptr)), 5);
        }
    }
}

TEST_F(BinaryII, ReplacesSymbolicLinksInsteadOfWritingThroughThem) {
    fs::create_directories(out_);
    fixture::WriteFile(dir_ / "outside.txt", "secret");
    // README is a link to a file above out_; FILE.TXT is a link to a path that does not exist.
    fs::create_symlink("../outside.txt", out_ / "README");
    fs::create_symlink("../created", out_ / "FILE.TXT");
    std::vector<Member> members = {
        {.name = "README", .data = "mine"},
        {.name = "PACKED", .data = Squeezed("FILE.TXT", "squeezed")},
    };
    // noninteractive, so both links count as existing files and are overwritten without a
    // question.
    fixture::RunResult result = Run(members, {"bx"}, "", "noninteractive");
    EXPECT_EQ(result.out,
              "Extracting README...overwriting...done.\n"
              "Extracting PACKED...(as FILE.TXT)...overwriting...unsqueezing...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "FILE.TXT=squeezed\nREADME=mine\n");
    // The link itself was replaced: its target keeps its old contents, and the dangling link's
    // target is never created.
    EXPECT_EQ(fixture::ReadFile(dir_ / "outside.txt"), "secret");
    EXPECT_FALSE(fs::exists(dir_ / "created"));
}

TEST_F(BinaryII, MakesSafeNamesInTheCurrentDirectory) {
    const std::string long_name = std::string(64, 'A') + std::string(40, 'B');
    const struct {
        const char* label;
        std::string name;
        std::optional<int> name_length;
        std::string shown;  // the name in the progress line
        std::string file;
    } cases[] = {
        {"slashes become underscores", "DOCS/LETTER", std::nullopt, "DOCS/LETTER", "DOCS_LET"},
        {"no way up", "../../ESCAPE", std::nullopt, "../../ESCAPE", "____._ES"},
        {"a lone slash", "/", std::nullopt, "/", "_"},
        {"dot", ".", std::nullopt, ".", "UNNAMED"},
        {"dot dot", "..", std::nullopt, "..", "_."},
        {"empty", "", std::nullopt, "", "UNNAMED"},
        {"high bits cleared", "\xC1\xC2.\xD4", std::nullopt, "AB.T", "AB.T"},
        {"control characters", "\x1B[2J\x9B", std::nullopt, "?[2J?", "_[2J_"},
        {"a length byte above 64 is cut to 64", long_name, 200, std::string(64, 'A'), "AAAAAAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out_);
        std::vector<Member> members = {{.name = c.name, .data = "data", .name_length = c.name_length}};
        fixture::RunResult result = Run(members, {"bx"});
        EXPECT_EQ(result.out, "Extracting " + c.shown + "...done.\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Files(), c.file + "=data\n");
        // The whole temporary tree holds only out/ and the one file, so no name wrote above out_.
        EXPECT_EQ(Tree(dir_.path()), "out/\nout/" + c.file + "=data\n");
    }
}

// A member whose stream cannot be expanded whole is still written, ends its
// line with "damaged." and is reported by name; the run goes on and fails.
TEST_F(BinaryII, SqueezedMemberHeaders) {
    // The four bytes that open each hand-made SQ header below.
    const std::string sq_magic("\x76\xFF\x12\x34", 4);
    const std::string invalid_tree = "Tarlo: usq: archived file has invalid decode tree\n";
    // Builds the error line for a member named PACKED, given the reason it reports.
    auto damaged = [](const std::string& what) {
        return "Tarlo: 'PACKED' (data fork) is damaged: " + what + "; the file written holds what could be read\n";
    };
    const struct {
        const char* label;
        std::string data;
        std::string out;
        std::string err;
        std::string files;
    } cases[] = {
        {"the SQ name is converted", Squeezed("SUB/VERYLONGNAME.TEXT", "x"), "(as SUB_VERY.TEX)...unsqueezing...", "",
         "NEXT=next\nSUB_VERY.TEX=x\n"},
        {"an empty SQ name", Squeezed("", "x"), "(as UNNAMED)...unsqueezing...", "", "NEXT=next\nUNNAMED=x\n"},
        {"an SQ name without its 0 byte is cut to 64", sq_magic + std::string(100, 'B'),
         "(as BBBBBBBB)...unsqueezing...", invalid_tree + damaged("its compressed data is broken"),
         "BBBBBBBB=\nNEXT=next\n"},
        {"an invalid tree", sq_magic + "T.TXT" + std::string(1, '\0') + fixture::SqWord(257),
         "(as T.TXT)...unsqueezing...", invalid_tree + damaged("its compressed data is broken"),
         "NEXT=next\nT.TXT=\n"},
        {"a stream without its end", sq_magic + "T.TXT" + std::string(1, '\0') + fixture::SqWord(1) +
         fixture::SqWord(-'a' - 1) + fixture::SqWord(-'b' - 1) + "\x0F", "(as T.TXT)...unsqueezing...",
         damaged("its compressed data ends early"),
         // The stream runs on into the zeros that fill the member's block.
         "NEXT=next\nT.TXT=bbbbaaaa" + std::string(8 * (128 - 4 - 6 - 6 - 1), 'a') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out_);
        std::vector<Member> members = {{.name = "PACKED", .data = c.data}, {.name = "NEXT", .data = "next"}};
        fixture::RunResult result = Run(members, {"bx"});
        // An empty error text marks an intact case. A damaged member is still written, and the run
        // then exits with 255.
        const bool intact = c.err.empty();
        EXPECT_EQ(result.out,
                  "Extracting PACKED..." + c.out + (intact ? "done." : "damaged.") + "\nExtracting NEXT...done.\n");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, intact ? 0 : 255);
        EXPECT_EQ(Files(), c.files);
    }
}

// A squeezed member with a flipped byte in its codes fails the checksum of
// its SQ header: it is still written, named in every mode, and the run goes
// on to the next member and fails.
TEST_F(BinaryII, DamagedSqueezedMemberIsNamedAndKept) {
    const std::string text = fixture::Prose(600);
    std::string packed = Squeezed("TEXT.TXT", text);
    // Flips one byte 40 from the end, inside the squeezed codes.
    packed = fixture::Flipped(packed, packed.size() - 40);
    const std::vector<Member> members = {{.name = "PACKED", .data = packed}, {.name = "NEXT", .data = "next"}};
    const std::string line =
        "Tarlo: 'PACKED' (data fork) is damaged: its checksum does not match; the file written holds what could "
        "be read\n";
    // The error line appears in both modes; only the progress lines depend on verbosity.
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        fs::remove_all(out_);
        fixture::RunResult result = Run(members, {"bx"}, "", verbose ? "" : "nonverbose");
        EXPECT_EQ(result.out, verbose ? "Extracting PACKED...(as TEXT.TXT)...unsqueezing...damaged.\n"
                                        "Extracting NEXT...done.\n"
                                      : "");
        EXPECT_EQ(result.err, line);
        EXPECT_EQ(result.status, 255);
        // The damaged codes reach the end symbol early: 535 of the 600
        // bytes come out, the first 400 of them whole.
        const std::string written = fixture::ReadFile(out_ / "TEXT.TXT");
        EXPECT_EQ(written.size(), 535u);
        EXPECT_EQ(written.substr(0, 400), text.substr(0, 400));
        EXPECT_EQ(fixture::ReadFile(out_ / "NEXT"), "next");
    }
}

TEST_F(BinaryII, RunsRepeatTheLastByteOfTheRunSoFar) {
    // The first stream of a run starts with a run of the byte 0; the second
    // repeats the last byte of the first.
    std::vector<Member> members = {
        {.name = "ONE",
         .data = fixture::SqFileHeader("ONE", std::string("\0\0Q", 3)) + fixture::SqueezeSymbols({0x90, 3, 'Q'})},
        {.name = "TWO", .data = fixture::SqFileHeader("TWO", "QQQ") + fixture::SqueezeSymbols({0x90, 4})},
    };
    fixture::RunResult result = Run(members, {"bx"}, "", "nonverbose");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), std::string("ONE=\0\0Q\nTWO=QQQ\n", 16));
}

TEST_F(BinaryII, TranslatesLineEnds) {
    // The CR LF pair of the plain member is split across its two blocks.
    const std::string plain = std::string(126, '-') + "a\r\nb\rc\nd\r";
    const std::string squeezed = "a\r\nb\rc\nd\r";
    // With the key lf this system's line end is LF.
    const struct {
        const char* word;
        std::string plain;
        std::string squeezed;
        std::string keys = "nonverbose";
    } cases[] = {
        {"bx", plain, squeezed},
        {"bxt0", std::string(126, '-') + "a\r\n\nb\r\nc\nd\r\n", squeezed},
        {"bxt1", std::string(126, '-') + "a\r\r\nb\rc\r\nd\r", "a\r\rb\rc\rd\r"},
        {"bxt2", plain, "a\r\rb\rc\rd\r"},
        {"bx", plain, squeezed, "nonverbose,lf"},
        {"bxt0", std::string(126, '-') + "a\n\nb\nc\nd\n", squeezed, "nonverbose,lf"},
        {"bxt2", std::string(126, '-') + "a\nb\rc\nd\r", "a\r\rb\rc\rd\r", "nonverbose,lf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.keys);
        fs::remove_all(out_);
        std::vector<Member> members = {
            {.name = "PLAIN", .data = plain},
            {.name = "PACKED", .data = Squeezed("SQ", squeezed)},
        };
        fixture::RunResult result = Run(members, {c.word}, "", c.keys);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Files(), "PLAIN=" + c.plain + "\nSQ=" + c.squeezed + "\n");
    }
}

TEST_F(BinaryII, UnknownTranslationWarns) {
    // The squeezed member warns and leaves the setting alone; the plain one
    // warns and corrects it, so a later squeezed member no longer warns.
    std::vector<Member> members = {
        {.name = "PACKED", .data = Squeezed("SQ", "c\nd")},
        {.name = "PLAIN", .data = "a\rb"},
        {.name = "PACKED2", .data = Squeezed("TWO", "e\nf")},
    };
    fixture::RunResult result = Run(members, {"bxt7"}, "", "nonverbose");
    EXPECT_EQ(result.out, "");
    // The first pair of lines comes from PACKED and the second from PLAIN. PLAIN's "a\rb" becomes
    // "a\r\nb", and PACKED2 adds no further warning.
    EXPECT_EQ(result.err,
              "Tarlo: unknown translation type 7\nTarlo: assuming conversion from CR\n"
              "Tarlo: unknown translation type 7\nTarlo: assuming conversion 0 (from CR)\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), "PLAIN=a\r\nb\nSQ=c\nd\nTWO=e\nf\n");
}

TEST_F(BinaryII, DamagedArchives) {
    const std::string good = Build({{.name = "A", .data = "a"}});
    std::string bad_second_id = good;
    // Edits the good archive in place, in the bytes its labels name.
    bad_second_id[18] = 0x01;
    std::string bad_magic = good;
    bad_magic[1] = 'g';
    const struct {
        const char* label;
        std::string archive;
        std::string word;
        std::string out;
        std::string err;
        int status;
        std::string files;
    } cases[] = {
        {"an empty file", "", "b", "", "", 0, ""},
        {"a file of 100 bytes", std::string(100, '\x0A'), "b", "", "UnBNY: A.BNY file size is broken\n", 255, ""},
        {"byte 18 is 1", bad_second_id, "b", "", "UnBNY: A.BNY not a Binary II file or bad record\n", 255, ""},
        {"wrong identification", bad_magic, "bx", "", "UnBNY: A.BNY not a Binary II file or bad record\n", 255, ""},
        {"a short second header", Build({{.name = "A", .data = "a", .files_to_follow = 1}}) + "tail", "bx",
         "Extracting A...done.\n", "UnBNY: A.BNY file size is broken\n", 255, "A=a\n"},
        {"a bad second header", Build({{.name = "A", .data = "a", .files_to_follow = 1}}) + std::string(128, 'x'),
         "b", std::string("Listing A.BNY                                     Blocks used: 0    Files: 2\n") +
         kListingHead + "A               TXT      1  25-Dec-89  13:05 02-Jan-88  09:30     $01    $0000\n",
         "UnBNY: A.BNY not a Binary II file or bad record\n", 255, ""},
        {"more files promised than present", Build({{.name = "A", .data = "a", .files_to_follow = 3}}), "bx",
         "Extracting A...done.\n", "", 0, "A=a\n"},
        {"byte 127 of 0 ends the walk", Build({{.name = "A", .data = "a", .files_to_follow = 0}}) + "garbage", "bx",
         "Extracting A...done.\n", "", 0, "A=a\n"},
        {"data cut short while extracting", Build({{.name = "A", .data = std::string(128, 'a'), .length = 300}}),
         "bx", "Extracting A...", "Extract_BNY: A.BNY file size broken\n", 255, ""},
        {"data cut short while listing", Build({{.name = "A", .data = "a", .length = 300}}), "b",
         std::string("Listing A.BNY                                     Blocks used: 0    Files: 1\n") +
         kListingHead + "A               TXT      1  25-Dec-89  13:05 02-Jan-88  09:30   $012c    $0000\n",
         "", 0, ""},
        {"a squeezed member cut inside its tree", Build({{.name = "A", .data = Squeezed("S", "abc"),
                                                        .length = 200}}).substr(0, 128 + 9),
         "bx", "Extracting A...(as S)...unsqueezing...damaged.\n",
         "Tarlo: usq: archived file has invalid decode tree\n"
         "Tarlo: 'A' (data fork) is damaged: its compressed data is broken; the file written holds what could be "
         "read\n",
         255, "S=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out_);
        // Each case runs on its raw bytes; a built archive would repair the damage.
        fixture::RunResult result = RunRaw(c.archive, {c.word});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Files(), c.files);
    }
}

TEST_F(BinaryII, ArchivesThatCannotBeRead) {
    fs::create_directories(out_);
    fixture::RunResult missing = RunTarlo({"b", "NONE.BNY"}, {.cwd = out_});
    EXPECT_EQ(missing.out, "");
    // A missing archive is a fatal error with status 255. A directory in its place only prints a
    // message, with no newline, and exits 0.
    EXPECT_EQ(missing.err,
              "\nTarlo: fatal error: Unable to open Binary II archive\n--- NuBNY: No such file or directory\n");
    EXPECT_EQ(missing.status, 255);

    fs::create_directories(out_ / "DIR.BNY");
    fixture::RunResult directory = RunTarlo({"bx", "DIR.BNY"}, {.cwd = out_});
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "UnBNY: Not a Binary II file");
    EXPECT_EQ(directory.status, 0);
}

TEST_F(BinaryII, ADirectoryInTheWayIsRefusedWithoutAQuestion) {
    fs::create_directories(out_ / "A");
    // "y" is offered on input, but a directory is refused without a question. The next member is
    // still extracted and the run fails.
    fixture::RunResult result = Run({{.name = "A", .data = "a"}, {.name = "B", .data = "b"}}, {"bx"}, "y\n");
    EXPECT_EQ(result.out, "Extracting A...\nExtracting B...done.\n");
    EXPECT_EQ(result.err, "Unable to extract 'A': 'A' is a directory\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Files(), "A/\nB=b\n");
}

TEST_F(BinaryII, NeverReplacesTheArchiveItReads) {
    const std::vector<Member> members = {
        {.name = "A.BNY", .data = "tiny!"},
        {.name = "PACKED", .data = Squeezed("A.BNY", "squeezed")},
        {.name = "B", .data = "b"},
    };
    fixture::RunResult result = Run(members, {"bx"});
    // Neither a member named like the archive nor a squeezed member whose SQ name matches it may
    // write over it. The archive's bytes stay exactly as built, and B is still extracted.
    EXPECT_EQ(result.out, "Extracting A.BNY...\nExtracting PACKED...(as A.BNY)...\nExtracting B...done.\n");
    EXPECT_EQ(result.err,
              "Unable to extract 'A.BNY': 'A.BNY' is the archive being read\n"
              "Unable to extract 'PACKED': 'A.BNY' is the archive being read\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(fixture::ReadFile(out_ / "A.BNY"), Build(members));
    EXPECT_EQ(Files(), "B=b\n");
}

TEST_F(BinaryII, ListsControlCharactersAsQuestionMarks) {
    // ESC and 0x9B print as '?' in the name column.
    fixture::RunResult result = Run({{.name = "\x1B[2J\x9B", .data = "x"}}, {"b"});
    EXPECT_EQ(result.out,
              std::string("Listing A.BNY                                     Blocks used: 0    Files: 1\n") +
                  kListingHead + "?[2J?           TXT      1  25-Dec-89  13:05 02-Jan-88  09:30     $01    $0000\n");
}

TEST_F(BinaryII, AFailedWriteLeavesTheOldFile) {
    fs::create_directories(out_);
    fixture::WriteFile(out_ / "BIG", "old");
    fixture::WriteFile(out_ / "A.BNY", Build({{.name = "BIG", .data = std::string(100000, 'b')}}));
    // The 10000-byte file size limit makes the 100000-byte member fail to write, a fatal error
    // with status 255.
    fixture::RunResult result =
        RunTarlo({"bx", "A.BNY"}, {.cwd = out_, .tarloopt = "nonverbose,noninteractive", .file_size_limit = 10000});
    EXPECT_EQ(result.err, "\nTarlo: fatal error: Bad write\n--- extract_file: File too large\n");
    EXPECT_EQ(result.status, 255);
    // BIG still reads "old", so the failed write did not replace or cut the existing file.
    EXPECT_EQ(Files(), "BIG=old\n");
}

}  // namespace
