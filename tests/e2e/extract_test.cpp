// Extraction and printing end to end: files, directories, comments,
// selection, prompts, and names that try to leave the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;
using fixture::Tree;

// Builds three stored records: README, with CR line ends and a comment thread ahead of its data,
// and two members whose names differ from each other only in letter case. Selection, case handling
// and separate DOCS and docs directories are all checked against them.
fixture::Archive SampleArchive() {
    fixture::Record readme = fixture::StoredFile("README", "Hello\rWorld\r");
    // The comment thread goes before the data thread, so in verbose runs the comment is printed
    // ahead of the "Extracting" line for README.
    readme.threads.insert(readme.threads.begin(), fixture::Thread::Comment("Read\rme", 40));
    fixture::Record notes = fixture::StoredFile("DOCS/NOTES.TXT", "notes");
    fixture::Record other = fixture::StoredFile("docs/b", "bee");
    return {.records = {readme, notes, other}};
}

// Each test gets its own fresh TempDir. SetUp writes the sample archive as A.SHK, and tests that
// need other records overwrite archive_ in place. Run always executes the tool with out_ as its
// working directory, so every extracted path lands under out_.
class Extract : public ::testing::Test {
protected:
    // Tests that build their own records call WriteFile on archive_ afterwards, which replaces
    // these bytes.
    void SetUp() override { archive_ = dir_.Write("A.SHK", fixture::Build(SampleArchive())); }

    // The input string is fed to the run as its standard input, which is where overwrite prompts
    // read their answers. tarloopt carries comma-joined keys such as "nonverbose,noninteractive";
    // nullopt leaves that setting to RunTarlo.
    fixture::RunResult Run(std::vector<std::string> args, std::string input = "",
                           std::optional<std::string> tarloopt = std::nullopt) {
        // Many cases call remove_all(out_) between runs, so the directory is recreated here before
        // each run.
        fs::create_directories(out_);
        return RunTarlo(args, {.cwd = out_, .tarloopt = tarloopt, .input = input});
    }

    fixture::TempDir dir_;
    fs::path archive_;
    // This initialiser depends on dir_ being declared first, so that dir_ is already constructed
    // when out_ is built from it.
    fs::path out_ = dir_ / "out";
};

// With verbose output, the comment's CR is shown as CR LF, while the extracted file keeps its CRs.
// Tree lists directories with a trailing slash and files as name=contents, in byte order, so
// upper-case DOCS sorts before README and docs.
TEST_F(Extract, ExtractsEverythingWithDirectoriesAndComments) {
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "\n--- Comment for file 'README':\nRead\r\nme\n"
              "Extracting 'README' (data)...extracting...done.\n"
              "Extracting 'DOCS/NOTES.TXT' (data)...extracting...done.\n"
              "Extracting 'docs/b' (data)...extracting...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Tree(out_), "DOCS/\nDOCS/NOTES.TXT=notes\nREADME=Hello\rWorld\r\ndocs/\ndocs/b=bee\n");
}

// "e" with the nonverbose key writes the same tree as "x" but prints nothing at all, not even the
// comment.
TEST_F(Extract, QuietExtractionPrintsNothing) {
    fixture::RunResult result = Run({"e", archive_.string()}, "", "nonverbose");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Tree(out_), "DOCS/\nDOCS/NOTES.TXT=notes\nREADME=Hello\rWorld\r\ndocs/\ndocs/b=bee\n");
}

// A name that selects no member is reported by name, after every other
// member is out, and fails the run; "None selected" stays as it was.
TEST_F(Extract, SelectsByWholeOrPartialName) {
    // args[0] is the command word and the remaining entries are member names. Without +, a name
    // must match a whole member name, ignoring case: "readme" picks README, and "docs" picks
    // nothing. With +, a name also picks members whose names it begins, so "docs" picks both
    // DOCS/NOTES.TXT and docs/b. "docs/bee" is longer than every member name and picks none.
    struct Case {
        std::vector<std::string> args;
        std::string tree;
        std::string out;
        // An empty string means every name matched, so the run must exit 0 with nothing on stderr.
        std::string unmatched;  // the names that select nothing
    } cases[] = {
        {{"x", "readme"}, "README=Hello\rWorld\r\n", "", ""},
        {{"x", "docs"}, "", "", "docs"},
        {{"x+", "docs"}, "DOCS/\nDOCS/NOTES.TXT=notes\ndocs/\ndocs/b=bee\n", "", ""},
        {{"x+", "docs/bee"}, "", "", "docs/bee"},
        {{"x", "nothing", "DOCS/NOTES.TXT"}, "DOCS/\nDOCS/NOTES.TXT=notes\n", "", "nothing"},
        {{"x", "README", "readme"}, "README=Hello\rWorld\r\n", "", ""},
        {{"xv", "nothing"}, "", "None selected\n", "nothing"},
        {{"p", "nothing", "docs/b"}, "", "bee", "nothing"},
        {{"e", "nothing"}, "", "", "nothing"},
    };
    // The same name given twice ("README readme") still extracts README only once. "p" prints
    // docs/b's data even though the other name matches nothing.
    for (const Case& c : cases) {
        // Every case has at least one name, so args[1] exists.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        fs::remove_all(out_);
        // Member names follow the archive path on the command line, so the command word and
        // archive are placed first and the names are appended after them.
        std::vector<std::string> args = {c.args[0], archive_.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        fixture::RunResult result = Run(args, "", "nonverbose");
        EXPECT_EQ(result.out, c.out);
        // Only the unmatched name appears in the message. A failed selection ends the run with
        // status 255.
        EXPECT_EQ(result.err, c.unmatched.empty() ? "" : "Tarlo: '" + c.unmatched + "' selects no member\n");
        EXPECT_EQ(result.status, c.unmatched.empty() ? 0 : 255);
        EXPECT_EQ(Tree(out_), c.tree);
    }
}

// "m" shows each comment but writes no files, so the output tree stays empty.
TEST_F(Extract, MessagesOnlyShowsCommentsAndWritesNothing) {
    fixture::RunResult result = Run({"xm", archive_.string()});
    EXPECT_EQ(result.out, "\n--- Comment for file 'README':\nRead\r\nme\n");
    EXPECT_EQ(Tree(out_), "");
}

// Each printed member gets a "*****  name  *****" banner, with a blank line before the first one,
// and its data goes out unchanged with CRs kept. With "t0" and nonverbose, the banner is dropped
// and each CR becomes CR LF.
TEST_F(Extract, PrintsDataForksToStandardOutput) {
    fixture::RunResult result = Run({"p", archive_.string(), "README", "docs/b"});
    EXPECT_EQ(result.out, "\n*****  README  *****\nHello\rWorld\r\n*****  docs/b  *****\nbee");
    EXPECT_EQ(result.err, "");
    fixture::RunResult translated = Run({"pt0", archive_.string(), "README"}, "", "nonverbose");
    EXPECT_EQ(translated.out, "Hello\r\nWorld\r\n");
    EXPECT_EQ(Tree(out_), "");
}

// Only an answer whose first character is y or Y overwrites: "Yank" does, while " y" with a
// leading space, an empty line and end of input all keep "old". Refusing is not an error, so the
// status stays 0 in every case.
TEST_F(Extract, OverwritePromptTakesOnlyYes) {
    struct Case {
        std::string answer;
        std::string out;
        std::string contents;
    } cases[] = {
        {"y\n", "README exists, overwite (y/n)? ", "Hello\rWorld\r"},
        {"Yank\n", "README exists, overwite (y/n)? ", "Hello\rWorld\r"},
        {"n\n", "README exists, overwite (y/n)? ", "old"},
        {"\n", "README exists, overwite (y/n)? ", "old"},
        {" y\n", "README exists, overwite (y/n)? ", "old"},
        {"", "README exists, overwite (y/n)? ", "old"},
    };
    // out_ is not removed between cases. Each case rewrites README as "old", so every case starts
    // from the same existing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fs::create_directories(out_);
        fixture::WriteFile(out_ / "README", "old");
        fixture::RunResult result = Run({"x", archive_.string(), "README"}, c.answer, "nonverbose");
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(fixture::ReadFile(out_ / "README"), c.contents);
    }

    // The last loop case left README as "old". The verbose prompt has its own wording after
    // "Extracting ...", and the answer "n" keeps the file again.
    fixture::RunResult verbose = Run({"x", archive_.string(), "README"}, "n\n");
    EXPECT_EQ(verbose.out,
              "\n--- Comment for file 'README':\nRead\r\nme\n"
              "Extracting 'README' (data)...file exists, overwite (y/n)? ");
    // noninteractive overwrites without asking and reports "overwriting..."; the next check shows
    // the file really was replaced.
    fixture::RunResult quiet = Run({"x", archive_.string(), "README"}, "", "noninteractive");
    EXPECT_EQ(quiet.out,
              "\n--- Comment for file 'README':\nRead\r\nme\n"
              "Extracting 'README' (data)...overwriting...extracting...done.\n");
    EXPECT_EQ(fixture::ReadFile(out_ / "README"), "Hello\rWorld\r");
}

// README in out_ is a symbolic link to a file outside it. Extraction must replace the link with a
// regular file and leave the link's target holding "precious".
TEST_F(Extract, SymbolicLinkAtTargetIsReplacedNotWrittenThrough) {
    fs::create_directories(out_);
    fixture::WriteFile(dir_ / "victim", "precious");
    fs::create_symlink(dir_ / "victim", out_ / "README");
    fixture::RunResult result = Run({"x", archive_.string(), "README"}, "", "nonverbose,noninteractive");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixture::ReadFile(dir_ / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(out_ / "README"));
    EXPECT_EQ(fixture::ReadFile(out_ / "README"), "Hello\rWorld\r");
}

// Each case builds a one-record archive whose name uses the given separator. Traces from the
// table: each ".." component becomes "_.", so "../../ESCAPE" ends at _./_./ESCAPE. Leading,
// doubled and trailing separators and "." components are dropped. A name with no components left
// becomes UNNAMED. A component is cut to eight characters plus a three-character extension, so
// "verylongname.text" becomes "verylong.tex" and "SYSTEM.STARTUP" becomes "SYSTEM.STA".
TEST_F(Extract, StoredNamesNeverLeaveTheDirectory) {
    struct Case {
        std::string name;
        // With separator 0 the '/' is not a separator, so it is replaced by '_' and "A/B" becomes
        // the single file A_B.
        unsigned char sep;
        std::string tree;
    } cases[] = {
        {"../../ESCAPE", '/', "_./\n_./_./\n_./_./ESCAPE=x\n"},
        {"/ABS/PATH", '/', "ABS/\nABS/PATH=x\n"},
        {"A//B/", '/', "A/\nA/B=x\n"},
        {"./././C", '/', "C=x\n"},
        {"..:..:D", ':', "_./\n_./_./\n_./_./D=x\n"},
        {"A/B", 0, "A_B=x\n"},
        {"///", '/', "UNNAMED=x\n"},
        {"\xAE\xAE/\xAE/E", '/', "_./\n_./E=x\n"},
        {"verylongname.text/SYSTEM.STARTUP", '/', "verylong.tex/\nverylong.tex/SYSTEM.STA=x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_);
        fixture::Record record = fixture::StoredFile(c.name, "x");
        record.sep = c.sep;
        fixture::WriteFile(archive_, fixture::Build({.records = {record}}));
        fixture::RunResult result = Run({"x", archive_.string()}, "", "nonverbose");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Tree(out_), c.tree);
        // The same tree is read through dir_ / "out", and ESCAPE is checked for in dir_ itself, so
        // a name that climbed one level above out_ would be seen.
        EXPECT_EQ(Tree(dir_ / "out"), c.tree);
        EXPECT_FALSE(fs::exists(dir_ / "ESCAPE"));
    }
}

// FUTURE, whose record version_number is 4, is refused with one line, and the run goes on to F.
// Each thread that F does not extract is reported in stream order on stdout. Unknown kinds and
// classes are shown as four hex digits, so class 0x12 prints as "0012". The empty comment prints
// nothing.
TEST_F(Extract, ReportsThreadsItDoesNotExtract) {
    fixture::Record record = fixture::StoredFile("F", "data");
    fixture::Thread resource = fixture::Thread::Data("res");
    resource.thread_kind = 2;
    fixture::Thread unknown_data = fixture::Thread::Data("u");
    unknown_data.thread_kind = 7;
    fixture::Thread old_text = fixture::Thread::Comment("t", 1);
    old_text.thread_kind = 0;
    fixture::Thread icon = fixture::Thread::Comment("i", 1);
    icon.thread_kind = 2;
    fixture::Thread odd_message = fixture::Thread::Comment("o", 1);
    odd_message.thread_kind = 9;
    fixture::Thread directory = fixture::Thread::Data("");
    directory.thread_class = 1;
    fixture::Thread odd_control = fixture::Thread::Data("");
    odd_control.thread_class = 1;
    odd_control.thread_kind = 3;
    fixture::Thread odd_class = fixture::Thread::Data("");
    odd_class.thread_class = 0x12;
    fixture::Thread empty_comment = fixture::Thread::Comment("", 10);
    record.threads.insert(record.threads.end(), {resource, unknown_data, old_text, icon, odd_message, directory,
                                                 odd_control, odd_class, empty_comment});
    fixture::Record future = fixture::StoredFile("FUTURE", "f");
    future.version_number = 4;
    fixture::WriteFile(archive_, fixture::Build({.records = {future, record}}));

    // Verbose mode is used so that the report lines can be seen interleaved with the "Extracting"
    // line.
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Unable to extract 'FUTURE': unknown record version_number\n"
              "Extracting 'F' (data)...extracting...done.\n"
              "Found resource_fork (not extracted)\n"
              "Found unknown data_thread 0007 in 'F'\n"
              "Found obsolete ASCII text thread (ignored)\n"
              "Found Apple IIgs Icon thread (ignored)\n"
              "Found unknown message_thread 0009 in 'F'\n"
              "Found create directory control thread (ignored)\n"
              "Found unknown control_thread 0003 in 'F'\n"
              "Unknown thread_class 0012 for 'F'\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Tree(out_), "F=data\n");

    // When printing, the data "data" has no trailing newline, so the first report follows it on
    // the same line. The two data-class threads that are not the data fork (resource and unknown
    // kind 7) go to stderr as "Can't print non-data fork" instead of being reported on stdout.
    fixture::RunResult printed = Run({"p", archive_.string(), "F"}, "", "nonverbose");
    EXPECT_EQ(printed.out,
              "Unable to extract 'FUTURE': unknown record version_number\n"
              "dataFound obsolete ASCII text thread (ignored)\n"
              "Found Apple IIgs Icon thread (ignored)\n"
              "Found unknown message_thread 0009 in 'F'\n"
              "Found create directory control thread (ignored)\n"
              "Found unknown control_thread 0003 in 'F'\n"
              "Unknown thread_class 0012 for 'F'\n");
    EXPECT_EQ(printed.err, "Can't print non-data fork for 'F'.\nCan't print non-data fork for 'F'.\n");
}

// A data thread of kind 1 is shown as "(disk image)" and keeps its 1,024 bytes. The same access
// value that makes LOCKED mode 0444 leaves DISK at 0644. These expected modes assume the test
// process's umask clears none of the bits in 0644.
TEST_F(Extract, DiskImagesAndAttributes) {
    fixture::Record disk = fixture::StoredFile("DISK", std::string(1024, 'd'));
    disk.threads[0].thread_kind = 1;
    disk.extra_type = 2;
    disk.access = 0x21;
    fixture::Record locked = fixture::StoredFile("LOCKED", "l");
    locked.access = 0x21;
    fixture::WriteFile(archive_, fixture::Build({.records = {disk, locked}}));
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Extracting 'DISK' (disk image)...extracting...done.\n"
              "Extracting 'LOCKED' (data)...extracting...done.\n");
    // ASSERT stops the test if the file is missing, so info is never read uninitialised.
    struct stat info;
    ASSERT_EQ(stat((out_ / "LOCKED").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    ASSERT_EQ(stat((out_ / "DISK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // a disk image keeps its attributes
    EXPECT_EQ(info.st_size, 1024);
}

// An unknown thread_format stops only that member: nothing is written for ODD, the next member is
// still extracted, and the run ends with status 255.
TEST_F(Extract, UnknownMethodWritesNothing) {
    fixture::Record record = fixture::StoredFile("ODD", "zzz");
    record.threads[0].thread_format = 7;
    fixture::Record after = fixture::StoredFile("AFTER", "a");
    fixture::WriteFile(archive_, fixture::Build({.records = {record, after}}));
    // This line closes both the extraction error and the repeat run further down; the printing run
    // ends in "not printed" instead.
    const std::string cannot = "Tarlo: 'ODD' (data fork) cannot be expanded: its compression method 7 is unknown; "
                               "not extracted\n";
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Extracting 'ODD' (data)...damaged.\n"
              "Extracting 'AFTER' (data)...extracting...done.\n");
    EXPECT_EQ(result.err, "Unknown uncompression method 7\n" + cannot);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Tree(out_), "AFTER=a\n");

    // With u the stored bytes are written as they are, whatever the method.
    fixture::RunResult raw = Run({"xu", archive_.string(), "ODD"}, "", "nonverbose");
    EXPECT_EQ(raw.err, "");
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(Tree(out_), "AFTER=a\nODD=zzz\n");

    // A file at the name stays as it was.
    fixture::RunResult again = Run({"x", archive_.string(), "ODD"}, "", "noninteractive");
    // Even after "overwriting..." is reported, the failed expansion leaves the existing ODD, which
    // was written by the "u" run, with its bytes unchanged.
    EXPECT_EQ(again.out, "Extracting 'ODD' (data)...overwriting...damaged.\n");
    EXPECT_EQ(again.err, "Unknown uncompression method 7\n" + cannot);
    EXPECT_EQ(again.status, 255);
    EXPECT_EQ(Tree(out_), "AFTER=a\nODD=zzz\n");

    // Printing, the member is named too.
    fixture::RunResult printed = Run({"p", archive_.string(), "ODD"}, "", "nonverbose");
    // When printing, the failure puts "Unpack failed." on stdout along with the two stderr lines.
    EXPECT_EQ(printed.out, "Unpack failed.\n");
    EXPECT_EQ(printed.err, "Unknown uncompression method 7\nTarlo: 'ODD' (data fork) cannot be expanded: its "
                           "compression method 7 is unknown; not printed\n");
    EXPECT_EQ(printed.status, 255);
}

// 4,096 zero bytes as ShrinkIt's LZW/1 stores them.
const std::string kZerosLzw1(
    "\x00\x00\x00\xDB\x30\x00\x01\xDB\x00\xFC\x0B\x38\x50\x20\xC1\x83\x06\x13\x16\x5C\x88\x90\xA1\x42\x82", 25);

// LZW/1 starts its table afresh in every chunk, so the one chunk repeats;
// the CRC of zeros from 0 stays 0.
std::string ZerosLzw1(std::size_t chunks) {
    std::string stream = kZerosLzw1;
    for (std::size_t i = 1; i < chunks; ++i) stream += kZerosLzw1.substr(4);
    return stream;
}

// thread_format 2 selects the "unshrinking (I)" path, and thread_eof gives the length to write.
TEST_F(Extract, ExpandsLzwThreadsAndWarnsAboutBadCrcs) {
    fixture::Record zeros = fixture::StoredFile("ZEROS", kZerosLzw1);
    zeros.threads[0].thread_format = 2;
    zeros.threads[0].thread_eof = 4096;
    // The copies share the stored stream; only their names and the field each case changes differ.
    fixture::Record short_zeros = zeros;
    short_zeros.name = "SHORT";
    // A shorter thread_eof simply truncates the output, with no warning and no error.
    short_zeros.threads[0].thread_eof = 1000;  // only the first 1,000 bytes are written
    fixture::Record damaged = zeros;
    damaged.name = "DAMAGED";
    damaged.threads[0].data[0] = '\x01';  // the stored CRC no longer matches
    // The records are in the order ZEROS, SHORT, DAMAGED, so the two clean ones are checked before
    // the damaged one changes the status.
    fixture::WriteFile(archive_, fixture::Build({.records = {zeros, short_zeros, damaged}}));

    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Extracting 'ZEROS' (data)...unshrinking (I)...done.\n"
              "Extracting 'SHORT' (data)...unshrinking (I)...done.\n"
              "Extracting 'DAMAGED' (data)...unshrinking (I)...damaged.\n");
    // A CRC mismatch still writes all 4,096 decoded bytes, but it sets status 255 and names the
    // member on stderr.
    EXPECT_EQ(result.err,
              "WARNING: CRC does not match...CRC is 0000 vs 0001\n"
              "Tarlo: 'DAMAGED' (data fork) is damaged: its CRC does not match; the file written holds what could "
              "be read\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(fixture::ReadFile(out_ / "ZEROS"), std::string(4096, '\0'));
    EXPECT_EQ(fixture::ReadFile(out_ / "SHORT"), std::string(1000, '\0'));
    EXPECT_EQ(fixture::ReadFile(out_ / "DAMAGED"), std::string(4096, '\0'));

    // When printing, the warning has different trailing text and the error says "data printed",
    // but the full data still reaches stdout.
    fixture::RunResult printed = Run({"p", archive_.string(), "DAMAGED"}, "", "nonverbose");
    EXPECT_EQ(printed.out, std::string(4096, '\0'));
    EXPECT_EQ(printed.err,
              "WARNING: CRC does not match...extract with V suboption to see filenames.\n"
              "Tarlo: 'DAMAGED' (data fork) is damaged: its CRC does not match; the data printed holds what could "
              "be read\n");
    EXPECT_EQ(printed.status, 255);

    // Without expansion the stored stream itself is written.
    fs::remove_all(out_);
    // "u" skips expansion, so the file holds exactly the 25 stored bytes.
    fixture::RunResult raw = Run({"xu", archive_.string(), "ZEROS"}, "", "nonverbose");
    EXPECT_EQ(raw.err, "");
    EXPECT_EQ(fixture::ReadFile(out_ / "ZEROS"), kZerosLzw1);
}

// The text has a run of newlines, a byte above 0x7F and a long run of 'a', all squeezed by the
// fixture's encoder. thread_eof is set to the original size, and the expansion must give back
// exactly that text.
TEST_F(Extract, ExpandsSqueezedThreads) {
    const std::string text = "Squeezed text\n\n\n\n\x90 and runs: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n";
    fixture::Record record = fixture::StoredFile("SQ.TXT", fixture::Squeeze(text));
    record.threads[0].thread_format = 1;
    record.threads[0].thread_eof = static_cast<fixture::fourbyt>(text.size());
    fixture::Record after = fixture::StoredFile("AFTER", "next");
    fixture::WriteFile(archive_, fixture::Build({.records = {record, after}}));
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Extracting 'SQ.TXT' (data)...unsqueezing...done.\n"
              "Extracting 'AFTER' (data)...extracting...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(fixture::ReadFile(out_ / "SQ.TXT"), text);
    EXPECT_EQ(fixture::ReadFile(out_ / "AFTER"), "next");
}

// The stream formats 5 and 4 both report "uncompressing".
TEST_F(Extract, CompressStreamsThatCannotBeExpanded) {
    fixture::Record wrong_magic = fixture::StoredFile("MAGIC", std::string("\x1F\x9E\x90\x41\x00", 5));
    wrong_magic.threads[0].thread_format = 5;
    fixture::Record after = fixture::StoredFile("AFTER", "a");
    // 'A', then code 300 while the next free code is 257.
    fixture::Record bad_code = fixture::StoredFile("BAD", std::string("\x1F\x9D\x90\x41\x58\x02", 6));
    bad_code.threads[0].thread_format = 4;
    fixture::WriteFile(archive_, fixture::Build({.records = {wrong_magic, after, bad_code}}));

    // A stream header that is not one writes nothing; a bad code ends the
    // member, which keeps the bytes before it, and the run goes on.
    fixture::Record last = fixture::StoredFile("LAST", "z");
    fixture::WriteFile(archive_, fixture::Build({.records = {wrong_magic, after, bad_code, last}}));
    // After the damaged members, AFTER and LAST are still extracted. BAD keeps the single byte "A"
    // that it decoded before the bad code, and MAGIC is not written at all.
    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "Extracting 'MAGIC' (data)...uncompressing...damaged.\n"
              "Extracting 'AFTER' (data)...extracting...done.\n"
              "Extracting 'BAD' (data)...uncompressing...damaged.\n"
              "Extracting 'LAST' (data)...extracting...done.\n");
    EXPECT_EQ(result.err,
              "decompress: not in compressed format\n"
              "Tarlo: 'MAGIC' (data fork) is damaged: its compressed data is broken; not extracted\n"
              "Tarlo: file token bad in 'BAD'.\n"
              "Tarlo: 'BAD' (data fork) is damaged: its compressed data is broken (1 of its 6 bytes); the file "
              "written holds what could be read\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Tree(out_), "AFTER=a\nBAD=A\nLAST=z\n");
}

// The stream holds 100 'a' bytes. LONG claims only 10, so output stops at 10 bytes with a warning
// on stdout (even with nonverbose) and status 255. EXACT claims 100 and passes silently.
TEST_F(Extract, CompressStreamsStopAtTheThreadLength) {
    // 100 bytes 'a' with 16-bit codes; the record claims 10 of them.
    const std::string hundred_a("\x1F\x9D\x90\x61\x02\x0A\x1C\x48\xB0\xA0\xC1\x83\x08\x13\x2A\x5C\xC8\x10\x21", 19);
    fixture::Record longer = fixture::StoredFile("LONG", hundred_a);
    longer.threads[0].thread_format = 5;
    longer.threads[0].thread_eof = 10;
    fixture::Record exact = fixture::StoredFile("EXACT", hundred_a);
    exact.threads[0].thread_format = 5;
    exact.threads[0].thread_eof = 100;
    fixture::WriteFile(archive_, fixture::Build({.records = {longer, exact}}));

    fixture::RunResult result = Run({"x", archive_.string()}, "", "nonverbose");
    EXPECT_EQ(result.out, "WARNING: 'LONG' expands past its length (10 bytes); the excess was not written\n");
    EXPECT_EQ(result.err,
              "Tarlo: 'LONG' (data fork) is damaged: it expands to more than its 10 bytes; the file written holds "
              "what could be read\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Tree(out_), "EXACT=" + std::string(100, 'a') + "\nLONG=" + std::string(10, 'a') + "\n");
}

// "t0" turns each CR into CR LF. "t1" turns LF into CR, and since the stored data has no LF, the
// printed data stays exactly as stored.
TEST_F(Extract, TranslatesLineEndsOfStoredAndCompressedData) {
    fixture::Record text = fixture::StoredFile("TEXT", "one\rtwo\r");
    fixture::WriteFile(archive_, fixture::Build({.records = {text}}));
    fixture::RunResult result = Run({"xt0", archive_.string()}, "", "nonverbose");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(fixture::ReadFile(out_ / "TEXT"), "one\r\ntwo\r\n");
    fixture::RunResult from_unix = Run({"pt1", archive_.string()}, "", "nonverbose");
    EXPECT_EQ(from_unix.out, "one\rtwo\r");
}

// With the key lf, this system's line end is LF: translated data, printed
// data and comments end their lines with LF, whatever the method.
TEST_F(Extract, LfKeyEndsLinesWithLf) {
    // The text mixes a lone CR, a CR LF pair and a lone LF, so each translation acts differently.
    // Traces: t0 gives "one\r\ntwo\r\n\nthree\n", because the existing LF after the CR stays and
    // makes a blank line. t0 with lf gives "one\ntwo\n\nthree\n". t2 with lf turns only the CR LF
    // pair into LF. t1 and a plain "x" leave the text unchanged. SHRUNK has no CR or LF, so it
    // stays 4,096 zeros under every translation.
    const std::string text = "one\rtwo\r\nthree\n";
    fixture::Record stored = fixture::StoredFile("TEXT", text);
    stored.threads.insert(stored.threads.begin(), fixture::Thread::Comment("Read\rme", 40));
    fixture::Record shrunk = fixture::StoredFile("SHRUNK", ZerosLzw1(1));
    shrunk.threads[0].thread_format = tarlo::kFormatLzw1;
    shrunk.threads[0].thread_eof = 4096;
    fixture::WriteFile(archive_, fixture::Build({.records = {stored, shrunk}}));
    struct Case {
        std::string word;
        std::string keys;
        std::string text;  // what TEXT becomes
    } cases[] = {
        {"xt0", "nonverbose", "one\r\ntwo\r\n\nthree\n"},
        {"xt0", "nonverbose,lf", "one\ntwo\n\nthree\n"},
        {"xt1", "nonverbose,lf", text},
        {"xt2", "nonverbose,lf", "one\rtwo\nthree\n"},
        {"x", "nonverbose,lf", text},
    };
    // The print word is built by swapping the first letter for p, so "xt0" becomes "pt0" and "x"
    // becomes "p". The printed text must match the extracted file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " " + c.keys);
        fs::remove_all(out_);
        fixture::RunResult result = Run({c.word, archive_.string()}, "", c.keys);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Tree(out_), "SHRUNK=" + std::string(4096, '\0') + "\nTEXT=" + c.text + "\n");
        fixture::RunResult printed = Run({"p" + c.word.substr(1), archive_.string(), "TEXT"}, "", c.keys);
        EXPECT_EQ(printed.out, c.text);
    }
    // A comment is ProDOS text, shown with this system's line ends.
    fixture::RunResult shown = Run({"xm", archive_.string()}, "", "lf");
    EXPECT_EQ(shown.out, "\n--- Comment for file 'TEXT':\nRead\nme\n");
}

// An unknown translation type is reported once per run and then taken as
// 0, however many threads follow, resource forks (never translated) among them.
TEST_F(Extract, AnUnknownTranslationIsReportedOnce) {
    const std::string warning =
        "Tarlo: unknown translation type 3\n"
        "Tarlo: assuming conversion 0 (from CR)\n";
    fixture::Archive plain;
    for (const char* name : {"A", "B", "C", "D", "E"}) plain.records.push_back(fixture::StoredFile(name, "x\ry\r"));
    fixture::Archive forked = plain;
    for (fixture::Record& record : forked.records) {
        fixture::Thread fork = fixture::Thread::Data("fork\r");
        fork.thread_kind = tarlo::kKindResourceFork;
        // The fork first: its guard must not bring the unknown type back.
        record.threads.insert(record.threads.begin(), fork);
    }
    // With the types key, E's data file carries the suffix shown in last_file. That file is read
    // to check that the fallback translation was applied.
    const struct {
        const char* label;
        fixture::Archive archive;
        const char* keys;
        const char* last_file;
    } cases[] = {
        {"data forks", plain, "nonverbose,noninteractive", "E"},
        {"with resource forks", forked, "nonverbose,noninteractive,types", "E#040000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out_);
        fixture::WriteFile(archive_, fixture::Build(c.archive));
        fixture::RunResult result = Run({"xt3", archive_.string()}, "", c.keys);
        EXPECT_EQ(result.err, warning);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(fixture::ReadFile(out_ / c.last_file), "x\r\ny\r\n");
    }
}

// In every case the bad name is refused with its reason, the member after it is still extracted,
// the run ends with status 255, and the directory named outside stays empty.
TEST_F(Extract, NeverFollowsWhatStandsOnThePath) {
    fs::create_directories(dir_ / "outside");
    const struct {
        const char* label;
        std::function<void()> setup;  // what stands in out/ before the run
        std::vector<std::string> names;
        std::optional<std::string> tarloopt;
        std::string out;
        std::string err;
        // Tree writes a symbolic link as name->target without following it.
        std::string tree;
    } cases[] = {
        {"a link to a directory outside", [&] { fs::create_directory_symlink("../outside", out_ / "DOCS"); },
         {"DOCS/README", "AFTER"}, "noninteractive",
         "Extracting 'DOCS/README' (data)...\nExtracting 'AFTER' (data)...extracting...done.\n",
         "Unable to extract 'DOCS/README': 'DOCS' is a symbolic link, not a directory\n",
         "AFTER=x\nDOCS->../outside\n"},
        {"a link further down",
         [&] {
             // The link sits one level down, so the check must apply to every directory on the
             // path, not only the first.
             fs::create_directories(out_ / "DOCS");
             fs::create_directory_symlink("../../outside", out_ / "DOCS" / "SUB");
         },
         {"DOCS/SUB/README", "AFTER"}, "nonverbose", "",
         "Unable to extract 'DOCS/SUB/README': 'DOCS/SUB' is a symbolic link, not a directory\n",
         "AFTER=x\nDOCS/\nDOCS/SUB->../../outside\n"},
        {"a plain file", [&] { fixture::WriteFile(out_ / "DOCS", "plain"); }, {"DOCS/README", "AFTER"},
         "nonverbose", "", "Unable to extract 'DOCS/README': 'DOCS' is not a directory\n", "AFTER=x\nDOCS=plain\n"},
        {"names that meet once shortened", [] {},
         {"VERYLONGNAME1", "VERYLONGNAME2/README", "LONGDIRNAME1/X", "LONGDIRNAME2"}, std::nullopt,
         "Extracting 'VERYLONGNAME1' (data)...extracting...done.\n"
         "Extracting 'VERYLONGNAME2/README' (data)...\n"
         "Extracting 'LONGDIRNAME1/X' (data)...extracting...done.\n"
         "Extracting 'LONGDIRNAME2' (data)...\n",
         "Unable to extract 'VERYLONGNAME2/README': 'VERYLONG' is not a directory\n"
         "Unable to extract 'LONGDIRNAME2': 'LONGDIRN' is a directory\n",
         "LONGDIRN/\nLONGDIRN/X=x\nVERYLONG=x\n"},
    };
    // out_ is recreated empty before setup, so each case sees only what its own setup function
    // made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out_);
        fs::create_directories(out_);
        c.setup();
        fixture::Archive archive;
        // Every record stores "x" under the case's name, in the given order.
        for (const std::string& name : c.names) archive.records.push_back(fixture::StoredFile(name, "x"));
        fixture::WriteFile(archive_, fixture::Build(archive));
        fixture::RunResult result = Run({"x", archive_.string()}, "", c.tarloopt);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(Tree(out_), c.tree);
        EXPECT_EQ(Tree(dir_ / "outside"), "");
    }
}

// Traces from the expected output: ANET.DOC exists and is overwritten. ANET.DOC2 shortens to
// ANET.DOC, which the earlier record wrote, so it becomes ANET1.DOC. ANET.DOC3 skips ANET1 (taken
// by the earlier record) and ANET2.DOC (on disk holding "keep"), so it becomes ANET3.DOC.
// LONGNAME.TXTX meets LONGNAME.TXT and becomes LONGNAM1.TXT, where the digit replaces the last
// character so the name stays within eight.
TEST_F(Extract, NamesThatMeetOnceShortenedAreNumbered) {
    fixture::Record twice = fixture::StoredFile("DOCS:TWICE", "first");
    twice.sep = ':';
    // The second data thread goes to the same path as the first. It is reported under the '/' form
    // of the name and overwrites the first, so DOCS/TWICE ends up as "second".
    twice.threads.push_back(fixture::Thread::Data("second"));
    fixture::WriteFile(archive_, fixture::Build({.records = {
        fixture::StoredFile("ANET.DOC", "1"), fixture::StoredFile("ANET.DOC2", "2"),
        fixture::StoredFile("ANET.DOC3", "3"), fixture::StoredFile("DOCS/LONGNAME.TXT", "a"),
        fixture::StoredFile("DOCS/LONGNAME.TXTX", "b"), twice}}));

    // Files there before the run follow the overwrite rules; a later record
    // never replaces what an earlier one wrote, and its number skips files
    // on disk. Two data threads of one record still meet, whatever its
    // separator.
    fs::create_directories(out_);
    fixture::WriteFile(out_ / "ANET.DOC", "old");
    fixture::WriteFile(out_ / "ANET2.DOC", "keep");
    fixture::RunResult result = Run({"x", archive_.string()}, "", "noninteractive");
    EXPECT_EQ(result.out,
              "Extracting 'ANET.DOC' (data)...overwriting...extracting...done.\n"
              "Extracting 'ANET.DOC2' (data)...(as ANET1.DOC)...extracting...done.\n"
              "Extracting 'ANET.DOC3' (data)...(as ANET3.DOC)...extracting...done.\n"
              "Extracting 'DOCS/LONGNAME.TXT' (data)...extracting...done.\n"
              "Extracting 'DOCS/LONGNAME.TXTX' (data)...(as DOCS/LONGNAM1.TXT)...extracting...done.\n"
              "Extracting 'DOCS:TWICE' (data)...extracting...done.\n"
              "Extracting 'DOCS/TWICE' (data)...overwriting...extracting...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string tree =
        "ANET.DOC=1\nANET1.DOC=2\nANET2.DOC=keep\nANET3.DOC=3\nDOCS/\nDOCS/LONGNAM1.TXT=b\nDOCS/LONGNAME.TXT=a\n"
        "DOCS/TWICE=second\n";
    EXPECT_EQ(Tree(out_), tree);

    // Asking before overwriting changes nothing for the numbered names.
    fs::remove_all(out_);
    fs::create_directories(out_);
    fixture::WriteFile(out_ / "ANET2.DOC", "keep");
    // Without ANET.DOC on disk, only the second thread of the TWICE record meets an existing file.
    // So exactly one prompt appears, and the answer "y" gives the same tree as before.
    fixture::RunResult asked = Run({"x", archive_.string()}, "y\n", "nonverbose");
    EXPECT_EQ(asked.out, "DOCS/TWICE exists, overwite (y/n)? ");
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(Tree(out_), tree);
}

// RunTarlo is called directly with a relative archive name so that the archive sits in the working
// directory. No noninteractive key is given, yet no prompt appears.
TEST_F(Extract, NeverReplacesTheArchiveItReads) {
    // The archive lies in the extraction directory under a member's name; it
    // is refused without a question.
    fs::create_directories(out_);
    const std::string bytes =
        fixture::Build({.records = {fixture::StoredFile("A.SHK", "tiny!"), fixture::StoredFile("B", "b")}});
    fixture::WriteFile(out_ / "A.SHK", bytes);
    fixture::RunResult result = RunTarlo({"x", "A.SHK"}, {.cwd = out_});
    EXPECT_EQ(result.out, "Extracting 'A.SHK' (data)...\nExtracting 'B' (data)...extracting...done.\n");
    EXPECT_EQ(result.err, "Unable to extract 'A.SHK': 'A.SHK' is the archive being read\n");
    EXPECT_EQ(result.status, 255);
    // The archive file still holds its full original bytes after the run.
    EXPECT_EQ(Tree(out_), "A.SHK=" + bytes + "\nB=b\n");
}

// The name has 10,000 components, so it is 19,999 characters long. It must be refused whole: not
// one directory A may be created, while AFTER is still extracted.
TEST_F(Extract, RefusesAPathTooLongBeforeCreatingAnything) {
    std::string deep = "A";
    for (int i = 1; i < 10000; ++i) deep += "/A";
    // A default-constructed record gets its name only from the filename thread listed first.
    fixture::Record record;  // named by a filename thread, which may be far longer than a header's name
    record.threads = {fixture::Thread::Filename(deep, static_cast<fixture::fourbyt>(deep.size())),
                      fixture::Thread::Data("x")};
    fixture::WriteFile(archive_, fixture::Build({.records = {record, fixture::StoredFile("AFTER", "a")}}));
    fixture::RunResult result = Run({"x", archive_.string()}, "", "nonverbose");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unable to extract '" + deep + "': the path is too long\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Tree(out_), "AFTER=a\n");
}

// 32,768 chunks × 4,096 bytes = 134,217,728 bytes, from a stored stream of only about 680 KB. The
// old BIG must survive both an interrupted write and a refused one.
TEST_F(Extract, InterruptedOrFailedWritesLeaveTheOldFile) {
    // 128 MB to write: time enough to be interrupted.
    const std::size_t chunks = 32768;
    fixture::Record big = fixture::StoredFile("BIG", ZerosLzw1(chunks));
    big.threads[0].thread_format = 2;
    big.threads[0].thread_eof = static_cast<fixture::fourbyt>(chunks * 4096);
    fixture::WriteFile(archive_, fixture::Build({.records = {big}}));
    fs::create_directories(out_);
    fixture::WriteFile(out_ / "BIG", "old");

    bool interrupted = false;
    // while_running receives the child's process id. It polls until out_ lists more than BIG, for
    // at most 100,000 rounds of 100 µs each, which is about 10 seconds. SIGTERM is sent in either
    // case, and interrupted records whether the extra file was ever seen.
    fixture::RunResult result = RunTarlo(
        {"x", archive_.string()},
        {.cwd = out_, .tarloopt = "nonverbose,noninteractive", .while_running = [&](int pid) {
             // The temporary file shows that the writing has begun.
             for (int wait = 0; wait < 100000 && !interrupted; ++wait) {
                 interrupted = fixture::Listing(out_).size() > 1;
                 if (!interrupted) usleep(100);
             }
             kill(pid, SIGTERM);
         }});
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Tree(out_), "BIG=old\n");

    // A write refused for the file size, as a full disk refuses it.
    fixture::WriteFile(archive_, fixture::Build({.records = {fixture::StoredFile("BIG", std::string(100000, 'b'))}}));
    // file_size_limit caps the size of the files the run may write at 10,000 bytes, so writing
    // 100,000 bytes fails. That failure is fatal, and BIG keeps "old".
    fixture::RunResult refused =
        RunTarlo({"x", archive_.string()}, {.cwd = out_, .tarloopt = "nonverbose,noninteractive",
                                            .file_size_limit = 10000});
    EXPECT_EQ(refused.err, "\nTarlo: fatal error: Dest write failed (c)\n--- FCopy: File too large\n");
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(Tree(out_), "BIG=old\n");
}

// In printed names and comments, control bytes show as '?', while tab, CR (shown as CR LF) and the
// byte 0xA0 pass through. On disk the name's control bytes become '_' and the name is cut to eight
// characters. The stored data is written and printed byte for byte.
TEST_F(Extract, ControlCharactersNeverReachTheTerminal) {
    // ESC [ 2 J clears a terminal, and so does 0x9B [ 2 J; a stored name loses
    // its high bits, so its 0x9B is an ESC as well. The data stays as it is.
    fixture::Record record = fixture::StoredFile("\x1B[2J\x9B" "EVIL", "raw\x1B\x9B");
    record.threads.insert(record.threads.begin(), fixture::Thread::Comment("Hi\x1B[2J\x9B\r\tok\x07\xA0", 40));
    fixture::Thread odd = fixture::Thread::Data("");
    odd.thread_kind = 7;
    record.threads.push_back(odd);
    fixture::WriteFile(archive_, fixture::Build({.records = {record}}));

    fixture::RunResult result = Run({"x", archive_.string()});
    EXPECT_EQ(result.out,
              "\n--- Comment for file '?[2J?EVIL':\nHi?[2J?\r\n\tok?\xA0\n"
              "Extracting '?[2J?EVIL' (data)...extracting...done.\n"
              "Found unknown data_thread 0007 in '?[2J?EVIL'\n");
    EXPECT_EQ(Tree(out_), "_[2J_EVI=raw\x1B\x9B\n");
    // Printing also puts the '?' form into the banner and into the stderr line for the unknown
    // data thread.
    fixture::RunResult printed = Run({"p", archive_.string()});
    EXPECT_EQ(printed.out, "\n*****  ?[2J?EVIL  *****\nraw\x1B\x9B");
    EXPECT_EQ(printed.err, "Can't print non-data fork for '?[2J?EVIL'.\n");
}

// With umask 077, every mode loses its group and other bits: the three open files and the disk
// image get 0600, and LOCKED gets 0400.
TEST_F(Extract, ModesTakeTheUmask) {
    fixture::Record open = fixture::StoredFile("OPEN", "o");
    fixture::Record locked = fixture::StoredFile("LOCKED", "l");
    locked.access = 0x21;
    fixture::Record other = fixture::StoredFile("OTHER", "x");
    other.access = 0x03;
    fixture::Record disk = fixture::StoredFile("DISK", std::string(512, 'd'));
    disk.threads[0].thread_kind = 1;
    disk.extra_type = 1;
    fixture::WriteFile(archive_, fixture::Build({.records = {open, locked, other, disk}}));
    // The umask is set before the run and restored straight after it, before any ASSERT can return
    // early. This way a failing check cannot leave 077 in place for later tests.
    const mode_t saved = umask(077);
    fixture::RunResult result = Run({"x", archive_.string()}, "", "nonverbose");
    umask(saved);
    EXPECT_EQ(result.status, 0);
    for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"OPEN", 0600}, {"LOCKED", 0400},
                                     {"OTHER", 0600}, {"DISK", 0600}}) {
        SCOPED_TRACE(name);
        struct stat info;
        ASSERT_EQ(stat((out_ / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode);
    }
}

// The relative name is looked up from out_, which is the run's working directory. The reader
// reports the missing file with status 255 and prints nothing on stdout.
TEST_F(Extract, MissingArchiveIsReportedByTheReader) {
    fixture::RunResult result = Run({"x", "NOPE.SHK"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Tarlo: can't find file 'NOPE.SHK'\n");
    EXPECT_EQ(result.status, 255);
}

}  // namespace
