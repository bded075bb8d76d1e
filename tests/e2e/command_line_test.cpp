// The command line around the option word: long options before it (--help,
// --version, the extension keys, -C DIR), an archive read from standard
// input, and the exit status of a command line with unknown letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/disk_images.h"
#include "support/envelopes.h"
#include "support/extract_fixtures.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;

const std::string kUsage = "Usage: tarlo [--long-option ...] option[suboptions] archive-name [filespec]\n";

std::string SimpleArchive() {
    return fixture::Build({.records = {fixture::StoredFile("ONE", "first\r"), fixture::StoredFile("TWO", "second")}});
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args, const std::string& tarloopt = "nonverbose",
              const std::string& input = "") {
    return RunTarlo(args, {.cwd = dir.path(), .tarloopt = tarloopt, .input = input});
}

void ExpectRun(const RunResult& result, const std::string& out, const std::string& err, int status) {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, status);
}

TEST(CommandLineTest, VersionAndHelp) {
    TempDir dir;
    const std::string version = "tarlo " TARLO_VERSION "\n";
    ExpectRun(RunIn(dir, {"--version"}), version, "", 0);
    // Acted on at once: what follows is not looked at.
    ExpectRun(RunIn(dir, {"--types", "--version", "t", "MISSING.SHK"}), version, "", 0);
    ExpectRun(RunIn(dir, {"--version", "--frob"}), version, "", 0);

    const RunResult help = RunIn(dir, {"--help"});
    ExpectRun(help, RunIn(dir, {"h"}).out, "", 0);
    EXPECT_NE(help.out.find("  --lossless        longnames, types and appledouble together\n"), std::string::npos);
    ExpectRun(RunIn(dir, {"--help", "x", "MISSING.SHK"}), help.out, "", 0);
}

// A long option the program does not know, or one given wrongly, runs
// nothing: a complaint and a usage line on standard error, status 255.
TEST(CommandLineTest, LongOptionsItCannotTakeFail) {
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    } cases[] = {
        {{"--frob", "t", "A.SHK"}, "unknown option '--frob'"},
        {{"--types", "--frob=1", "t", "A.SHK"}, "unknown option '--frob=1'"},
        {{"--json=yes", "t", "A.SHK"}, "option '--json' takes no value"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"--Types", "t", "A.SHK"}, "unknown option '--Types'"},
        {{"--type", "t", "A.SHK"}, "unknown option '--type'"},
        {{"--directory=", "x", "A.SHK"}, "option '--directory' needs a directory"},
        {{"--directory"}, "option '--directory' needs a directory"},
        {{"--image=dsk", "x", "A.SHK"}, "option '--image' needs po, 2mg or do"},
        {{"--image"}, "option '--image' needs po, 2mg or do"},
        {{"--lf=yes", "x", "A.SHK"}, "option '--lf' takes no value"},
        {{"-C"}, "option '-C' needs a directory"},
        {{"-C", ""}, "option '-C' needs a directory"},
        {{"--\x1B[2J", "t", "A.SHK"}, "unknown option '--?[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        TempDir dir;
        dir.Write("A.SHK", SimpleArchive());
        ExpectRun(RunIn(dir, c.args), "", "tarlo: " + c.complaint + "\n" + kUsage, 255);
        EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK"}));
    }
}

// "--" ends the long options; the option word after it is read as always.
TEST(CommandLineTest, LongOptionsComeBeforeTheOptionWord) {
    TempDir dir;
    dir.Write("A.SHK", SimpleArchive());
    ExpectRun(RunIn(dir, {"--", "t", "A.SHK"}), "ONE\nTWO\n", "", 0);
    ExpectRun(RunIn(dir, {"--types", "--", "-T", "A.SHK"}), "ONE\nTWO\n", "", 0);
    // Only long options: no option word, so the usage text.
    ExpectRun(RunIn(dir, {"--types"}), RunIn(dir, {}).out, "", 0);
    ExpectRun(RunIn(dir, {"--types", "t"}), RunIn(dir, {"t"}).out, "", 0);
    // After the option word a long option is a file name like any other.
    ExpectRun(RunIn(dir, {"t", "A.SHK", "--json"}), "ONE\nTWO\n", "", 0);
    EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK"}));
}

// Each extension key given as a long option does what the TARLOOPT key
// does, alongside what TARLOOPT sets; none of them is needed twice.
TEST(CommandLineTest, ExtensionKeysAsLongOptions) {
    fixture::UtcZone utc;
    const std::string data = fixture::RichText(700);
    const std::string fork = fixture::ForkBytes(300);
    const std::string gsos = fixture::Build(
        {.records = {fixture::GsosFile("SYSTEM:FINDER.DATA.FILE", data, fork, 0xB3, 0xDB07)}});
    fixture::Record floppy = fixture::StoredFile("FLOPPY", fixture::OtherOrder(fixture::Dos33Image()));
    floppy.threads[0].thread_kind = tarlo::kKindDiskImage;
    floppy.file_type = 0;
    floppy.storage_type = 512;
    floppy.extra_type = fixture::kFloppyBytes / 512;
    const std::string disk = fixture::Build({.records = {floppy}});
    // Cut inside its second record: read on with salvage, refused without.
    const std::string simple = SimpleArchive();
    const std::string cut = simple.substr(0, simple.size() - 10);
    // What a run leaves: the files below its directory, or the archive's records.
    using Probe = std::function<std::string(const TempDir&)>;
    const Probe tree = [](const TempDir& dir) { return fixture::Tree(dir.path()); };
    const Probe records = [](const TempDir& dir) {
        std::string text;
        for (const fixture::RecordBytes& record : fixture::Records(dir.Read("NEW.SHK"))) {
            text += record.name + " format " + std::to_string(fixture::Le16(record.threads.back(), 2)) + "\n";
        }
        return text;
    };
    struct Case {
        std::vector<std::string> options;
        std::string keys;  // the same through TARLOOPT
        std::vector<std::string> args;
        const Probe* probe;
        int status = 0;  // with the key
    } cases[] = {
        {{"--longnames"}, "longnames", {"x", "G.SHK"}, &tree},
        {{"--types"}, "types", {"x", "G.SHK"}, &tree},
        {{"--appledouble"}, "appledouble", {"x", "G.SHK"}, &tree},
        {{"--lossless"}, "longnames,types,appledouble", {"x", "G.SHK"}, &tree},
        {{"--longnames", "--types"}, "longnames,types", {"x", "G.SHK"}, &tree},
        {{"--prodos"}, "prodos", {"a", "NEW.SHK", "in/text"}, &records},
        {{"--lzw2"}, "lzw2", {"ac3", "NEW.SHK", "in/text"}, &records},
        {{"--salvage"}, "salvage", {"t", "CUT.SHK"}, &tree, 255},
        {{"--lf"}, "lf", {"xt0", "G.SHK"}, &tree},
        {{"--image=po"}, "image=po", {"x", "D.SHK"}, &tree},
        {{"--image", "2mg"}, "image=2mg", {"x", "D.SHK"}, &tree},
        {{"--image=do"}, "image=do", {"x", "D.SHK"}, &tree},
        // The marked sectors of the floppy make a catalog that leads nowhere.
        {{"--files"}, "files", {"t", "D.SHK"}, &tree, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " " + c.args[0]);
        std::string results[3];  // without the key, as long options, through TARLOOPT
        for (int way = 0; way < 3; ++way) {
            TempDir dir;
            dir.Write("G.SHK", gsos);
            dir.Write("D.SHK", disk);
            dir.Write("CUT.SHK", cut);
            fs::create_directory(dir / "in");
            dir.Write("in/text", data);
            std::vector<std::string> args = c.args;
            if (way == 1) args.insert(args.begin(), c.options.begin(), c.options.end());
            const RunResult result =
                RunIn(dir, args, way == 2 ? "nonverbose,noninteractive," + c.keys : "nonverbose,noninteractive");
            if (c.status == 0) {
                EXPECT_EQ(result.err, "");
            }
            EXPECT_EQ(result.status, way == 0 ? result.status : c.status);
            for (const char* archive : {"G.SHK", "D.SHK", "CUT.SHK"}) fs::remove(dir / archive);
            results[way] = result.out + result.err + (*c.probe)(dir);
        }
        EXPECT_NE(results[0], results[1]);
        EXPECT_EQ(results[1], results[2]);
    }
}

// A standard descriptor closed when tarlo starts is taken by nothing the
// run opens: with standard error closed, the warnings of --json do not reach
// its output, and with standard output closed, no progress text lands in the
// archive being written.
TEST(CommandLineTest, ClosedStandardDescriptorsStayClosedToFiles) {
    TempDir dir;
    const std::string simple = SimpleArchive();
    dir.Write("CUT.SHK", simple.substr(0, simple.size() - 10));
    const std::vector<std::string> args = {"--salvage", "--json", "t", "CUT.SHK"};
    const RunResult open = RunTarlo(args, {.cwd = dir.path()});
    EXPECT_NE(open.err, "");
    EXPECT_EQ(open.status, 255);
    const RunResult closed = RunTarlo(args, {.cwd = dir.path(), .closed = {2}});
    EXPECT_EQ(closed.out, open.out);
    EXPECT_EQ(closed.status, 255);

    dir.Write("text", fixture::RichText(3000));
    const RunResult added = RunTarlo({"a", "NEW.SHK", "text"}, {.cwd = dir.path(), .closed = {1}});
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(added.status, 0);
    ExpectRun(RunIn(dir, {"i", "NEW.SHK"}), "Testing NEW.SHK...done.\n", "", 0);
    EXPECT_EQ(fixture::Records(dir.Read("NEW.SHK")).size(), 1u);
}

// -C DIR: extraction writes below DIR, never through a link out of it.
TEST(CommandLineTest, DirectoryForExtraction) {
    const std::string archive = fixture::Build(
        {.records = {fixture::StoredFile("DOCS/README", "read me"), fixture::StoredFile("TOP", "top")}});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-C", "out"}, {"--directory=out"}, {"--directory", "out"}, {"-C", "out/"}}) {
        SCOPED_TRACE(options[0]);
        TempDir dir;
        dir.Write("A.SHK", archive);
        fs::create_directory(dir / "out");
        std::vector<std::string> args = options;
        args.insert(args.end(), {"x", "A.SHK"});
        ExpectRun(RunIn(dir, args), "", "", 0);
        EXPECT_EQ(fixture::Tree(dir / "out"), "DOCS/\nDOCS/README=read me\nTOP=top\n");
        EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK", "out"}));
    }

    TempDir dir;
    dir.Write("A.SHK", archive);
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink("../elsewhere", dir / "out" / "DOCS");
    ExpectRun(RunIn(dir, {"-C", "out", "x", "A.SHK"}), "",
              "Unable to extract 'DOCS/README': 'DOCS' is a symbolic link, not a directory\n", 255);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(dir.Read("out/TOP"), "top");
}

// -C DIR for adding: the named files are read from DIR and stored under
// the names given; the archive's name stays relative to where tarlo runs.
TEST(CommandLineTest, DirectoryForAdding) {
    struct Case {
        std::vector<std::string> args;
        std::string tarloopt;
        std::vector<std::string> names;
        std::string left;  // the tree of src after the run
    } cases[] = {
        {{"a", "ARC.SHK", "A", "sub/B"}, "nonverbose", {"A", "sub/B"}, "A=a\nsub/\nsub/B=b\n"},
        {{"m", "ARC.SHK", "A", "sub/B"}, "nonverbose", {"A", "sub/B"}, "sub/\n"},
        {{"a", "ARC.SHK", "sub"}, "nonverbose,prodos", {"SUB/B"}, "A=a\nsub/\nsub/B=b\n"},
        {{"a", "ARC.SHK", "."}, "nonverbose,prodos", {"A", "SUB/B"}, "A=a\nsub/\nsub/B=b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + c.tarloopt);
        TempDir dir;
        fs::create_directories(dir / "src" / "sub");
        dir.Write("src/A", "a");
        dir.Write("src/sub/B", "b");
        std::vector<std::string> args = {"-C", "src"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ExpectRun(RunIn(dir, args, c.tarloopt), "Archive does not exist; creating archive file...\n", "", 0);
        std::vector<std::string> names;
        for (const fixture::RecordBytes& record : fixture::Records(dir.Read("ARC.SHK"))) names.push_back(record.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(fixture::Tree(dir / "src"), c.left);
    }

    // Update reads the files from DIR too, and refuses by their path there.
    TempDir dir;
    fs::create_directory(dir / "src");
    fixture::Record old = fixture::StoredFile("A", "old");
    old.mod = fixture::MakeTime(1990, 1, 1, 0, 0, 0);
    dir.Write("ARC.SHK", fixture::Build({.records = {old}}));
    dir.Write("src/A", "new");
    dir.Write("A", "not this one");
    ExpectRun(RunIn(dir, {"-C", "src", "u", "ARC.SHK", "A", "NOPE"}), "",
              "Tarlo: 'src/NOPE' does not exist; not added\n", 255);
    EXPECT_EQ(fixture::Records(dir.Read("ARC.SHK"))[0].data, "new");
}

// The directory must be there for the operations that use it; the others
// do not look at it.
TEST(CommandLineTest, DirectoryThatIsNotThereRunsNothing) {
    struct Case {
        const char* word;
        const char* directory;
        std::string err;
    } cases[] = {
        {"x", "nope", "Tarlo: directory 'nope' does not exist\n"},
        {"a", "nope", "Tarlo: directory 'nope' does not exist\n"},
        {"u", "FILE", "Tarlo: 'FILE' is not a directory\n"},
        {"e", "FILE/x", "Tarlo: directory 'FILE/x' does not exist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        TempDir dir;
        const std::string archive = SimpleArchive();
        dir.Write("A.SHK", archive);
        dir.Write("FILE", "f");
        ExpectRun(RunIn(dir, {"-C", c.directory, c.word, "A.SHK", "FILE"}), "", c.err, 255);
        EXPECT_EQ(dir.Read("A.SHK"), archive);
        EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK", "FILE"}));
    }
    TempDir dir;
    dir.Write("A.SHK", SimpleArchive());
    ExpectRun(RunIn(dir, {"-C", "nope", "t", "A.SHK"}), "ONE\nTWO\n", "", 0);
    ExpectRun(RunIn(dir, {"-C", "nope", "p", "A.SHK", "TWO"}), "second", "", 0);
}

// "-" reads the archive from standard input, a pipe, spooled whole first.
TEST(CommandLineTest, ArchiveFromStandardInput) {
    fixture::UtcZone utc;
    const std::string big = fixture::RichText(300000);  // several times what a pipe holds
    const std::string archive = fixture::Build(
        {.created = fixture::MakeTime(1993, 1, 15, 14, 5, 9, 6),
         .records = {fixture::StoredFile("ONE", "first\r"), fixture::StoredFile("BIG", big)}});
    struct Case {
        std::vector<std::string> args;
        std::string shown_file;   // how the output shows the archive A.SHK
        std::string shown_input;  // and how it shows standard input
    } cases[] = {
        {{"t", "-"}, "", ""},
        {{"tv", "-"}, " A.SHK           ", " -               "},
        {{"v", "-"}, " A.SHK           ", " -               "},
        {{"tz", "-"}, "archive 'A.SHK'", "archive '-'"},
        {{"--json", "t", "-"}, "\"path\":\"A.SHK\"", "\"path\":\"-\""},
        {{"iv", "-"}, "Testing A.SHK", "Testing -"},
        {{"p", "-", "BIG"}, "", ""},
        {{"pt0", "-", "ONE"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        const RunResult piped = RunIn(dir, c.args, "", archive);
        EXPECT_TRUE(fixture::Listing(dir.path()).empty());

        // The same run on the archive as a file, its name shown otherwise.
        dir.Write("A.SHK", archive);
        std::vector<std::string> named = c.args;
        for (std::string& arg : named) {
            if (arg == "-") arg = "A.SHK";
        }
        RunResult expected = RunIn(dir, named, "");
        if (!c.shown_file.empty()) {
            const std::size_t at = expected.out.find(c.shown_file);
            ASSERT_NE(at, std::string::npos);
            expected.out.replace(at, c.shown_file.size(), c.shown_input);
        }
        ExpectRun(piped, expected.out, expected.err, 0);
    }

    for (const char* word : {"x", "e"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        ExpectRun(RunIn(dir, {word, "-"}, "nonverbose", archive), "", "", 0);
        EXPECT_EQ(dir.Read("ONE"), "first\r");
        EXPECT_EQ(dir.Read("BIG"), big);
        // Standard input held the archive: a question finds no answer, and
        // the file stays.
        dir.Write("ONE", "mine");
        ExpectRun(RunIn(dir, {word, "-", "ONE"}, "", archive),
                  "Extracting 'ONE' (data)...file exists, overwite (y/n)? ", "", 0);
        EXPECT_EQ(dir.Read("ONE"), "mine");
    }

    // Nothing on standard input is no archive.
    TempDir dir;
    const RunResult empty = RunIn(dir, {"t", "-"}, "");
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.status, 255);
    EXPECT_NE(empty.err, "");
}

// Standard input is spooled only while it may be an archive: input that
// fills its first MiB without an archive's signature is refused there, an
// endless stream of zeros among it, while an archive longer than that in
// any envelope reads as it does from a file.
TEST(CommandLineTest, StandardInputThatShowsNoArchiveIsRefused) {
    const std::string refused =
        "Tarlo: standard input shows no NuFX or Binary II archive in its first MiB; not read\n";
    TempDir dir;
    ExpectRun(RunIn(dir, {"t", "-"}, "nonverbose", std::string(2 << 20, '\0')), "", refused, 255);
    // A run that spooled the zeros would fail at the file size limit instead.
    ExpectRun(RunTarlo({"t", "-"}, {.cwd = dir.path(), .input_file = "/dev/zero", .timeout_seconds = 20,
                                    .file_size_limit = 4 << 20}),
              "", refused, 255);
    EXPECT_TRUE(fixture::Listing(dir.path()).empty());

    const std::string archive = fixture::Build(
        {.records = {fixture::StoredFile("BIG", std::string(1200000, 'b')), fixture::StoredFile("LAST", "end")}});
    for (const fixture::Wrapped& wrapped : fixture::Envelopes(archive)) {
        SCOPED_TRACE(wrapped.label);
        ExpectRun(RunIn(dir, {"t", "-"}, "nonverbose", wrapped.bytes), "BIG\nLAST\n", "", 0);
    }
}

// An unknown option or suboption letter is reported, the rest of the run
// is done, and the run fails.
TEST(CommandLineTest, UnknownLettersFailTheRun) {
    TempDir dir;
    dir.Write("A.SHK", SimpleArchive());
    ExpectRun(RunIn(dir, {"q", "foo.shk"}), "", "tarlo: unknown option 'q'\n", 255);
    ExpectRun(RunIn(dir, {"tq", "A.SHK"}), "ONE\nTWO\n", "Tarlo: unknown subopt 'q'\n", 255);
    ExpectRun(RunIn(dir, {"xq", "A.SHK"}), "", "Tarlo: unknown subopt 'q'\n", 255);
    EXPECT_EQ(dir.Read("TWO"), "second");
    // An operation that ends early with nothing to do fails all the same.
    ExpectRun(RunIn(dir, {"aq", "A.SHK"}, ""), "No files selected.\n", "Tarlo: unknown subopt 'q'\n", 255);
}

}  // namespace
