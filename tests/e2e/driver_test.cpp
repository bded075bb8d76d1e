// The driver end to end: usage, help screens, the option word and dispatch.
#include <gtest/gtest.h>

#include <string>

#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace {

using fixture::RunTarlo;

// The banner starts every help screen. TARLO_VERSION is joined into the literal at compile time,
// so the expected text follows whatever version the build defines.
const std::string kBanner = "Tarlo v" TARLO_VERSION " - Apple II NuFX and Binary II archive tool\n";

// This is the screen printed after the banner for plain "h". It is also printed when an operation
// letter or an unknown help suboption is given without an archive name.
const std::string kMainScreen =
    "\nUsage: tarlo option[suboptions] archive-name [filespec]\n"
    "Option must be one of:\n"
    "  a[vucsrfd]  add to archive\n"
    "  b[xvti]     Binary II archive operations\n"
    "  c[vucsrfd]  create archive (add, but suppress 'create' message)\n"
    "  d[v+]       delete file from archive\n"
    "  f[vucsrfd]  freshen files in archive\n"
    "  h[snw]      show help screen (subopt/numbers/who's who)\n"
    "  i[v]        verify archive integrity\n"
    "  m[vucsrfd]  move files to archive (add, delete original)\n"
    "  p[vmt+]     print archived file to stdout\n"
    "  t[vaz]      display table of contents\n"
    "  u[vucsrfd]  update files in archive\n"
    "  v           verbose listing (ProDOS 8 ShrinkIt format)\n"
    "  x,e[vumti+] extract from archive\n"
    "\nLong options, before the option word:\n"
    "  --help            this screen\n"
    "  --version         the version number\n"
    "  --json            with t: the table of contents as JSON Lines\n"
    "  -C DIR            extract into DIR, or add the files named from DIR\n"
    "  --directory=DIR   the same as -C DIR\n"
    "  --longnames       extracted names keep their whole length (TARLOOPT key)\n"
    "  --types           '#' type suffixes on host names (TARLOOPT key)\n"
    "  --appledouble     AppleDouble sidecars ._NAME (TARLOOPT key)\n"
    "  --prodos          add directory trees under ProDOS names (TARLOOPT key)\n"
    "  --lzw2            method 3 packs LZW/2 (TARLOOPT key)\n"
    "  --salvage         read on past damaged records (TARLOOPT key)\n"
    "  --lf              this system's line end is LF, not CR LF (TARLOOPT key)\n"
    "  --image=FORMAT    disk images as FORMAT: po, 2mg or do (TARLOOPT key image=)\n"
    "  --files           the files inside disk images, and image files (TARLOOPT key)\n"
    "  --lossless        longnames, types and appledouble together\n"
    "An archive name of - reads the archive from standard input (t, v, i, x, e, p).\n";

// This is the screen printed when s is among the help suboptions, unless n is also present.
const std::string kSuboptionScreen =
    "\nUsual meaning of suboptions:\n"
    "  c  - compression type, followed by a number\n"
    "  f  - file/aux type to add, followed by file/aux type spec\n"
    "  d  - store the files, but mark them as disk images\n"
    "  i  - interactive; prompt before overwriting file\n"
    "  m  - messages (add/extract comments instead of data)\n"
    "  r  - don't recursively descend subdirectories\n"
    "  s  - storage type (store as compressed w/o compressing), followed by number\n"
    "  t  - text translation (CR<->LF), followed by conversion mode\n"
    "  u  - store as uncompressed (same as c0)\n"
    "  v  - verbose mode\n"
    "  x  - extract during Binary II operations\n"
    "  +  - match partial pathnames for extract and delete\n"
    "\nTable of contents suboptions:\n"
    "  v  - verbose output (same as V option)\n"
    "  a  - ARC/ZOO style format\n"
    "  z  - full output, prints all aspects of archive\n"
    "\nSample shell variable command (csh):\n"
    "  setenv TARLOOPT=verbose,interactive,type=SRC,aux=000a,compress=5\n"
    "  (default is non-verbose, non-interactive, type=NON, aux=0000, compress=2)\n";

// This is the screen printed when n is among the help suboptions. It wins over s whichever comes
// first, as the "hsn" and "hns" cases show.
const std::string kNumbersScreen =
    "\nCompression methods:\n"
    "  #  Name                        Abbr  Pack?  Unpack?\n"
    "  0: Uncompressed                unc     Y      Y\n"
    "  1: SQueezed (sq/usq)           squ     N      Y\n"
    "  2: Dynamic LZW-I (ShrinkIt)    shk     Y      Y\n"
    "  3: Dynamic LZW-II (ShrinkIt)   sh2     N      Y\n"
    "  4: UNIX 12-bit compress        u12     Y      Y\n"
    "  5: UNIX 16-bit compress        u16     Y      Y\n"
    "The default is #2\n"
    "\nText conversion methods (during extraction):\n"
    "  0: Convert from CR to this system (ProDOS files)\n"
    "  1: Convert from LF to this system (UNIX files)\n"
    "  2: Convert from CRLF to this system (MS-DOS files)\n";

// With no arguments, the short usage goes to stdout, not stderr, and the run succeeds. The
// invocation name is echoed exactly as argv0 was given, full path included.
TEST(Driver, NoArgumentsPrintsUsageWithInvocationName) {
    fixture::RunOptions options;
    options.argv0 = "/opt/bin/tarlo";
    fixture::RunResult result = RunTarlo({}, options);
    EXPECT_EQ(result.out,
              "Usage: /opt/bin/tarlo option[suboptions] archive-name [filespec]\n"
              "\nType \"/opt/bin/tarlo h\" for help.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// An option word with no archive name prints the banner and then one screen. The cases show that a
// leading dash and letter case are ignored ("HS", "-hs", "-HN"). Unknown help letters are skipped
// ("hz" gives the main screen, "hxs" the suboption screen).
TEST(Driver, OptionWordAloneShowsAHelpScreen) {
    struct Case {
        const char* word;
        const std::string* screen;
    } cases[] = {
        {"h", &kMainScreen},       {"t", &kMainScreen},       {"-X", &kMainScreen},
        {"hz", &kMainScreen},      {"HS", &kSuboptionScreen}, {"-hs", &kSuboptionScreen},
        {"hxs", &kSuboptionScreen}, {"hn", &kNumbersScreen},  {"hsn", &kNumbersScreen},
        {"hns", &kNumbersScreen},  {"-HN", &kNumbersScreen},
    };
    for (const Case& c : cases) {
        // This labels each failure with its word, so a single failing case can be told apart from
        // the rest.
        SCOPED_TRACE(c.word);
        fixture::RunResult result = RunTarlo({c.word});
        EXPECT_EQ(result.out, kBanner + *c.screen);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// w selects the credits screen. It starts with the banner and a blank line and has no usage text.
// Adding s changes nothing ("hws").
TEST(Driver, CreditsScreenWinsOverSuboptions) {
    fixture::RunResult credits = RunTarlo({"hw"});
    EXPECT_EQ(credits.status, 0);
    // rfind with start position 0 can only match at offset 0, so this is a starts-with check.
    EXPECT_EQ(credits.out.rfind(kBanner + "\n", 0), 0u);
    EXPECT_EQ(credits.out.find("Usage"), std::string::npos);
    EXPECT_NE(credits.out.find("compress version 4.3"), std::string::npos);
    EXPECT_EQ(RunTarlo({"hws"}).out, credits.out);
}

// An unknown letter runs nothing and fails the run.
TEST(Driver, UnknownOperationLettersFail) {
    // Given an archive name, "h" is an unknown operation. "-" leaves no letter once its dash is
    // dropped, so the reported letter is the NUL byte, built into the expected string with '\0'.
    // For "yq", the bad suboption is reported first, with a capitalised prefix, then the
    // operation.
    fixture::TempDir dir;
    struct Case {
        const char* word;
        std::string err;
    } cases[] = {
        {"h", "tarlo: unknown option 'h'\n"},
        {"y", "tarlo: unknown option 'y'\n"},
        {"9", "tarlo: unknown option '9'\n"},
        {"-", std::string("tarlo: unknown option '") + '\0' + "'\n"},
        {"yq", "Tarlo: unknown subopt 'q'\ntarlo: unknown option 'y'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The archive does not exist: these never open it.
        fixture::RunResult result = RunTarlo({c.word, "MISSING.SHK"}, {.cwd = dir.path()});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        // Each of these failures exits with status 255 and writes nothing to stdout.
        EXPECT_EQ(result.status, 255);
    }
}

TEST(Driver, OptionWordIsNormalisedBeforeDispatch) {
    fixture::TempDir dir;
    dir.Write("A.SHK", fixture::Build({.records = {fixture::StoredFile("ONE", "1")}}));
    // "-TV" must give exactly the output of "tv", so the dash and case are normalised before the
    // operation is chosen. "Un-Length" is checked to show the verbose listing really ran.
    fixture::RunResult verbose = RunTarlo({"-TV", "A.SHK"}, {.cwd = dir.path()});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, RunTarlo({"tv", "A.SHK"}, {.cwd = dir.path()}).out);
    EXPECT_NE(verbose.out.find("Un-Length"), std::string::npos);

    // Two dashes start a long option, and "--t" is none.
    fixture::RunResult dashes = RunTarlo({"--t", "A.SHK"}, {.cwd = dir.path()});
    EXPECT_EQ(dashes.out, "");
    // An unknown long option also prints the usage line in its long-option form, on stderr.
    EXPECT_EQ(dashes.err,
              "tarlo: unknown option '--t'\n"
              "Usage: tarlo [--long-option ...] option[suboptions] archive-name [filespec]\n");
    EXPECT_EQ(dashes.status, 255);

    // An unknown suboption is reported, the listing made, and the run fails.
    fixture::RunResult unknown_subopt = RunTarlo({"tq", "A.SHK"}, {.cwd = dir.path()});
    // Without v, t lists only the record names, one per line. So the listing still runs despite
    // the suboption error.
    EXPECT_EQ(unknown_subopt.out, "ONE\n");
    EXPECT_EQ(unknown_subopt.err, "Tarlo: unknown subopt 'q'\n");
    EXPECT_EQ(unknown_subopt.status, 255);
}

TEST(Driver, MalformedEnvironmentStopsBeforeTheOperation) {
    fixture::TempDir dir;
    // TARLOOPT is parsed before the operation starts. "compress=" with no number stops the run
    // with its own message, and MISSING.SHK is never reached.
    fixture::RunResult result = RunTarlo({"t", "MISSING.SHK"}, {.cwd = dir.path(), .tarloopt = "compress="});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error with 'compress=n' in TARLOOPT var\n");
    EXPECT_EQ(result.status, 255);
}

TEST(Driver, EnvironmentReachesTheOperation) {
    fixture::TempDir dir;
    // Build({}) writes an archive with no records.
    dir.Write("A.SHK", fixture::Build({}));
    // The "nonverbose" setting from TARLOOPT governs plain i, giving the one-line form.
    fixture::RunResult quiet = RunTarlo({"i", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
    EXPECT_EQ(quiet.out, "Testing A.SHK...done.\n");
    // The v suboption on the command line overrides "nonverbose" from TARLOOPT and adds the CRC
    // sum line. With no records the sum stays $00000000.
    fixture::RunResult loud = RunTarlo({"iv", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
    EXPECT_EQ(loud.out, "Testing A.SHK\nSum of CRCs = $00000000\ndone.\n");
}

}  // namespace
