// GetDefaults: defaults, TARLOOPT and the suboption letters; the long
// options before the option word.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

// Every test here works on the one global `settings` that GetDefaults writes. Resetting it after
// each test keeps fields set by one test, such as the directory or the image format, from reaching
// the next.
class Options : public ::testing::Test {
protected:
    void TearDown() override { settings = Settings{}; }
};

// verbose and diskData are set away from their defaults first, so the checks below prove that
// GetDefaults overwrites them. A null environment stands for an unset TARLOOPT.
TEST_F(Options, DefaultsWithoutEnvironment) {
    settings.verbose = 0;
    settings.diskData = 1;
    GetDefaults("t", nullptr);
    // With no letters after the option word and no TARLOOPT, the defaults are: verbose,
    // interactive, subdirectories and packing on, packMethod 2, both translation ends -1, and file
    // and aux type 0.
    EXPECT_EQ(settings.verbose, 1);
    EXPECT_EQ(settings.interact, 1);
    EXPECT_EQ(settings.doSubdir, 1);
    EXPECT_EQ(settings.dopack, 1);
    EXPECT_EQ(settings.doExpand, 0);
    EXPECT_EQ(settings.doMessages, 0);
    EXPECT_EQ(settings.packMethod, 2);
    EXPECT_EQ(settings.diskData, 0);
    EXPECT_EQ(settings.transfrom, -1);
    EXPECT_EQ(settings.transto, -1);
    EXPECT_EQ(settings.defFileType, 0u);
    EXPECT_EQ(settings.defAuxType, 0u);
}

// One row per command line: what it sets. Fields not named keep the defaults.
struct Expected {
    // These initializers repeat the defaults checked above. A row's designated initializers then
    // name only the fields that its command line changes.
    int verbose = 1, interact = 1, doSubdir = 1, dopack = 1, doExpand = 0, doMessages = 0;
    int packMethod = 2, diskData = 0, transfrom = -1;
    unsigned defFileType = 0, defAuxType = 0;
};

// How to read the rows. Letters after the first act as suboptions, and they are applied over
// TARLOOPT: "ac12v" keeps verbose 1 under "nonverbose", and "ac5" beats "compress=4". "c" with no
// digits gives packMethod 0. An unknown type name leaves type 0 but still sets the aux part, as in
// "afzzz/12". Unknown TARLOOPT values such as "type=xyz" or "aux=zz12" are ignored without error.
// "xcompress=4x" still reads 4, so the key is matched inside other text.
TEST_F(Options, EnvironmentAndSuboptions) {
    struct Case {
        const char* word;
        const char* env;
        Expected expected;
    } cases[] = {
        {"t", "nonverbose,noninteractive,type=SRC,aux=000a,compress=5",
         {.verbose = 0, .interact = 0, .packMethod = 5, .defFileType = 176, .defAuxType = 0x000A}},
        {"t", "verbose,interactive", {}},
        {"t", "type=txt", {.defFileType = 4}},
        {"t", "type=xyz", {}},
        {"t", "aux=zz12", {}},
        {"t", "compress= -3", {.packMethod = -3}},
        {"t", "xcompress=4x", {.packMethod = 4}},
        {"ac5", nullptr, {.dopack = 1, .packMethod = 5}},
        {"as3", nullptr, {.dopack = 0, .packMethod = 3}},
        {"au", nullptr, {.dopack = 0, .packMethod = 0}},
        {"ac", nullptr, {.dopack = 1, .packMethod = 0}},
        {"ac12v", "nonverbose", {.verbose = 1, .packMethod = 12}},
        {"xt", nullptr, {.transfrom = 0}},
        {"xt2", nullptr, {.transfrom = 2}},
        {"xt2+", nullptr, {.doExpand = 1, .transfrom = 2}},
        {"aftxt/1234", nullptr, {.defFileType = 4, .defAuxType = 0x1234}},
        {"afbin", nullptr, {.defFileType = 6}},
        {"afzzz/12", nullptr, {.defAuxType = 0x12}},
        {"afwp /1", nullptr, {.defFileType = 0xA0, .defAuxType = 1}},
        {"afsrc/1234v", "nonverbose", {.verbose = 1, .defFileType = 0xB0, .defAuxType = 0x1234}},
        {"ac5", "compress=4", {.packMethod = 5}},
        {"au", "compress=4", {.dopack = 0, .packMethod = 0}},
        {"xdimr", "noninteractive", {.doSubdir = 0, .doMessages = 1, .diskData = 1}},  // i wins
        {"t", "noninteractive", {.interact = 0}},
        {"tavznwx", nullptr, {}},
        {"", nullptr, {}},
    };
    // Settings are not reset between rows, since TearDown runs only after the whole test. Each row
    // therefore also shows that GetDefaults starts again from the defaults on every call.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " with TARLOOPT " + (c.env ? c.env : "(unset)"));
        // Stderr must stay empty. None of these rows, the ignored TARLOOPT values included, may
        // print a warning.
        testing::internal::CaptureStderr();
        GetDefaults(c.word, c.env);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const Expected& e = c.expected;
        EXPECT_EQ(settings.verbose, e.verbose);
        EXPECT_EQ(settings.interact, e.interact);
        EXPECT_EQ(settings.doSubdir, e.doSubdir);
        EXPECT_EQ(settings.dopack, e.dopack);
        EXPECT_EQ(settings.doExpand, e.doExpand);
        EXPECT_EQ(settings.doMessages, e.doMessages);
        EXPECT_EQ(settings.packMethod, e.packMethod);
        EXPECT_EQ(settings.diskData, e.diskData);
        EXPECT_EQ(settings.transfrom, e.transfrom);
        // No row sets transto, so it stays -1 throughout.
        EXPECT_EQ(settings.transto, -1);
        EXPECT_EQ(settings.defFileType, e.defFileType);
        EXPECT_EQ(settings.defAuxType, e.defAuxType);
    }
}

// Each unknown letter gets its own line, in the order it stands in the word. Parsing goes on past
// it rather than stopping.
TEST_F(Options, UnknownSuboptionsAreReportedOneByOne) {
    testing::internal::CaptureStderr();
    GetDefaults("tq9v", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tarlo: unknown subopt 'q'\nTarlo: unknown subopt '9'\n");
    EXPECT_EQ(settings.verbose, 1);
}

// A malformed TARLOOPT value prints one message and throws QuitRequest with status -1. Compare
// these with the tolerated cases: "type=TX" is rejected while "type=xyz" is ignored, and "aux=12"
// is rejected while "aux=zz12" is ignored.
TEST_F(Options, MalformedEnvironmentEndsTheRun) {
    struct Case {
        const char* env;
        const char* message;
    } cases[] = {
        {"compress=", "Error with 'compress=n' in TARLOOPT var\n"},
        {"nonverbose,type=TX", "Error with 'type=xxx' in TARLOOPT var\n"},
        {"aux=12", "Error with 'aux=$xxxx' in TARLOOPT var\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        testing::internal::CaptureStderr();
        try {
            GetDefaults("t", c.env);
            // If GetDefaults returns at all, the row fails. The stderr check below runs either
            // way.
            ADD_FAILURE() << "no failure";
        } catch (const QuitRequest& quit) {
            EXPECT_EQ(quit.status(), -1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// OptNum reads leading decimal digits and reports how many it read. It reads no sign, so "-5"
// gives 0. Its result is 16-bit: 65537 wraps to 65537 - 65536 = 1.
TEST_F(Options, OptNumAndStrPos) {
    int digits = -1;
    EXPECT_EQ(OptNum("123abc", &digits), 123);
    EXPECT_EQ(digits, 3);
    EXPECT_EQ(OptNum("abc", &digits), 0);
    EXPECT_EQ(digits, 0);
    EXPECT_EQ(OptNum("-5"), 0);
    EXPECT_EQ(OptNum("65537"), 1);  // a 16-bit number
    // StrPos gives the index of the first occurrence, here 3 in "nonverbose", or -1 when there is
    // none. The match is case-sensitive.
    EXPECT_EQ(StrPos("nonverbose", "verbose"), 3);
    EXPECT_EQ(StrPos("abc", "abcd"), -1);
    EXPECT_EQ(StrPos("Verbose", "verbose"), -1);
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

// Extension keys count only as whole comma-separated words, so that
// "nolongnames" is not "longnames"; the classic keys still count wherever
// their text stands, and "type=" is not "types".
TEST_F(Options, ExtensionKeys) {
    // Snapshots the eight extension flags in a fixed order, so a whole row can be compared at
    // once.
    auto keys = [] {
        return std::vector<bool>{settings.longNames, settings.typeSuffixes, settings.appleDouble,
                                 settings.prodosNames, settings.packLzw2,   settings.salvage,
                                 settings.lfLineEnds,  settings.volumeFiles};
    };
    const std::vector<bool> none(8, false);
    const std::vector<bool> all(8, true);
    // In these rows "lzw2x", "self", "salvaged" and "filesx" set nothing, because only whole words
    // count. A colon is no separator, so "nonverbose:types" sets no flag, while a trailing comma
    // is harmless.
    const struct {
        const char* value;
        std::vector<bool> expected;
    } cases[] = {
        {"type=BIN,aux=0000", none},
        {"longnames,types,appledouble,prodos,lzw2,salvage,lf,files", all},
        {"nolongnames,notypes,noappledouble,lzw2x,self,salvaged,nofiles,filesx", none},
        {"nonverbose:types", none},
        {"types", {false, true, false, false, false, false, false, false}},
        {"noninteractive,lf,", {false, false, false, false, false, false, true, false}},
        {"files,lf", {false, false, false, false, false, false, true, true}},
    };
    // The row expecting none after the row expecting all shows that each GetDefaults call clears
    // these flags again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        GetDefaults("x", c.value);
        EXPECT_EQ(keys(), c.expected);
    }
    // "nonverbose" is a classic key, so it still counts with other text on both sides.
    GetDefaults("x", "xnonverbosex");
    EXPECT_EQ(settings.verbose, 0);
}

// The long options: where the option word is found, and what they set on
// top of TARLOOPT and the suboptions.
TEST_F(Options, LongOptions) {
    // The program name is put at index 0 and a null entry at the end, as in a real argv. The words
    // are a by-value copy, so data() yields the writable char* that argv needs.
    auto parse = [](std::vector<std::string> words) {
        words.insert(words.begin(), "tarlo");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        return ParseLongOptions(static_cast<int>(words.size()), argv.data());
    };
    auto keys = [] {
        return std::vector<bool>{settings.longNames, settings.typeSuffixes, settings.appleDouble,
                                 settings.prodosNames, settings.packLzw2,   settings.salvage,
                                 settings.lfLineEnds,  settings.jsonListing};
    };
    const std::vector<bool> prodos = {false, false, false, true, false, false, false, false};
    // `next` is the argv index of the option word, counting the program name as 0. "--" is
    // consumed, so "--json" after it is the word. "--directory=a=b" splits at the first '='. A
    // bare "--directory" or "-C" takes the next word whatever it looks like. "-c" and "-Cv" are
    // not "-C", so they end the options. "--lossless" sets the first four flags, and of several
    // "--image" options the last one given wins.
    const struct {
        std::vector<std::string> words;
        int next;
        std::vector<bool> expected;  // as keys() lists them, with TARLOOPT prodos
        std::string directory;
        ImageFormat image = ImageFormat::kDosOrder;  // TARLOOPT's image=do unless given
        bool files = false;
    } cases[] = {
        {{"t", "A.SHK"}, 1, prodos, ""},
        {{"--longnames", "t"}, 2, {true, false, false, true, false, false, false, false}, ""},
        {{"--types", "--appledouble", "--lzw2", "--salvage", "--lf", "--json", "-tv"}, 7,
         {false, true, true, true, true, true, true, true}, ""},
        {{"--lossless", "x"}, 2, {true, true, true, true, false, false, false, false}, ""},
        {{"--files", "--json", "t"}, 3, {false, false, false, true, false, false, false, true}, "", ImageFormat::kDosOrder,
         true},
        {{"--prodos", "--", "--json"}, 3, prodos, ""},
        {{"-C", "out", "x"}, 3, prodos, "out"},
        {{"--directory=a=b", "x"}, 2, prodos, "a=b"},
        {{"--directory", "-C", "-C", "--json", "x"}, 5, prodos, "--json"},
        {{"-c", "A.SHK"}, 1, prodos, ""},
        {{"-Cv", "A.SHK"}, 1, prodos, ""},
        {{"--image=po", "x"}, 2, prodos, "", ImageFormat::kProdosOrder},
        {{"--image", "2mg", "--image=do", "--image", "2mg", "x"}, 6, prodos, "", ImageFormat::kTwoImg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const LongOptionsParse result = parse(c.words);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.next, c.next);
        // TARLOOPT is applied after parsing and the long options are laid over it. That is why
        // prodos is set in every row and the image stays kDosOrder unless "--image" is given.
        GetDefaults("x", "prodos,image=do");
        ApplyLongOptions(result.options);
        EXPECT_EQ(keys(), c.expected);
        EXPECT_EQ(settings.directory, c.directory);
        EXPECT_EQ(settings.diskImages, c.image);
        EXPECT_EQ(settings.volumeFiles, c.files);
    }
    // "--version" ends parsing, so "--frob" after it is never looked at. In the other order
    // "--frob" is reported first, and after "--" nothing is parsed as an option.
    EXPECT_EQ(parse({"--version", "--frob"}).error, "");
    EXPECT_TRUE(parse({"--version", "--frob"}).options.version);
    EXPECT_EQ(parse({"--frob", "--version"}).error, "unknown option '--frob'");
    EXPECT_EQ(parse({"--", "--frob"}).error, "");
    // Only po, 2mg and do are accepted, in lower case. A bare "--image" takes the next word as its
    // value, so "--image x" fails on "x".
    for (std::vector<std::string> words : {std::vector<std::string>{"--image"}, {"--image=", "x"}, {"--image=dsk", "x"},
                                           {"--image", "x", "A.SHK"}, {"--image=PO", "x"}}) {
        SCOPED_TRACE(words[0]);
        EXPECT_EQ(parse(words).error, "option '--image' needs po, 2mg or do");
    }
    // Flag options reject any "=value" attached to them.
    EXPECT_EQ(parse({"--lf=1", "x"}).error, "option '--lf' takes no value");
    EXPECT_EQ(parse({"--files=yes", "t"}).error, "option '--files' takes no value");
}

// GetDefaults returns the number of unknown suboption letters: 0 for "tvaz", and 2 for "tq9v" (q
// and 9). Stderr is captured only to keep those warnings out of the test log.
TEST_F(Options, GetDefaultsCountsUnknownSuboptions) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetDefaults("tvaz", nullptr), 0);
    EXPECT_EQ(GetDefaults("tq9v", nullptr), 2);
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tarlo
