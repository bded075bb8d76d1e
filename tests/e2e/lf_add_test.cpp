// Adding with the key lf: this system's line end is LF, so adding with t0
// turns LF into CR, and the data of every method is translated before it is
// packed, thread_eof its translated length. A resource fork is never
// translated. Text added and extracted with one translation comes back as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/archive_bytes.h"
#include "support/packed_threads.h"
#include "support/run_tarlo.h"

namespace {

using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;

TEST(LfAddTest, EveryMethodPacksTheTranslatedText) {
    const std::string text = fixture::NumberedLines(300, '\n');
    const std::string translated = fixture::NumberedLines(300, '\r');
    struct Case {
        const char* word;
        const char* keys;
        std::string stored;  // the data the record holds
    } cases[] = {
        {"at0", "nonverbose,lf", translated},       {"ac0t0", "nonverbose,lf", translated},
        {"ac2t0", "nonverbose,lf", translated},     {"ac4t0", "nonverbose,lf", translated},
        {"ac5t0", "nonverbose,lf", translated},     {"ac2t0", "nonverbose", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.keys);
        TempDir dir;
        dir.Write("NOTES", text);
        RunResult added = RunTarlo({c.word, "A.SHK", "NOTES"}, {.cwd = dir.path(), .tarloopt = c.keys});
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.status, 0);
        const std::vector<fixture::RecordBytes> records = fixture::Records(dir.Read("A.SHK"));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(fixture::Le32(records[0].threads[0], 8), c.stored.size());  // thread_eof
        RunResult printed = RunTarlo({"p", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_TRUE(printed.out == c.stored);
        RunResult tested = RunTarlo({"i", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "nonverbose"});
        EXPECT_EQ(tested.out, "Testing A.SHK...done.\n");
        EXPECT_EQ(tested.status, 0);
    }
}

// A resource fork is not text: adding with a translation leaves its bytes
// as they are, by every method, with the key lf or without it.
TEST(LfAddTest, ResourceForksAreNeverTranslated) {
    const std::string data = "a\r\nb\r\n";
    const std::string fork = "R\r\nS\n\rT\r";
    for (const char* word : {"ac0t0", "ac2t0", "ac5t0"}) {
        for (const char* keys : {"types,nonverbose", "types,nonverbose,lf"}) {
            SCOPED_TRACE(std::string(word) + " " + keys);
            TempDir dir;
            dir.Write("F#040000", data);
            dir.Write("F#040000r", fork);
            RunResult added = RunTarlo({word, "A.SHK", "F#040000", "F#040000r"}, {.cwd = dir.path(), .tarloopt = keys});
            EXPECT_EQ(added.err, "");
            EXPECT_EQ(added.status, 0);
            dir.Write("F#040000r", "");
            RunResult extracted = RunTarlo({"x", "A.SHK"}, {.cwd = dir.path(), .tarloopt = "types,nonverbose,noninteractive"});
            EXPECT_EQ(extracted.status, 0);
            EXPECT_EQ(dir.Read("F#040000r"), fork);
        }
    }
}

// Every occurrence of from in text made to.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A method as the option word asks for it.
struct MethodCase {
    const char* label;
    const char* letters;  // behind the a
    const char* key;      // added to TARLOOPT for the adding run
    // Without lf the stream is packed from the bytes as they are, and
    // extraction translates it (LZW) or not (compress).
    bool packed_as_is;
    bool expanded_through_translation;
};

const MethodCase kMethods[] = {
    {"stored", "c0", "", false, false},
    {"squeeze (stored)", "c1", "", false, false},
    {"LZW/1", "c2", "", true, true},
    {"method 3 (stored)", "c3", "", false, false},
    {"LZW/2", "c3", ",lzw2", true, true},
    {"compress 12", "c4", "", true, false},
    {"compress 16", "c5", "", true, false},
};

struct RoundTripCase {
    bool lf;
    MethodCase method;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << (c.lf ? "lf, " : "") << c.method.label;
}

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Adds text in this system's line ends with a translation (none, t0, t1, t2)
// and extracts it with the same one. With lf every method gives the text
// back; without it, so do the methods whose data is translated both ways, or
// neither way, while LZW data packed as it is comes back translated once.
TEST_P(TextRoundTrip, ExtractionUndoesTheTranslationOfAdding) {
    const RoundTripCase& c = GetParam();
    const std::string line_end = c.lf ? "\n" : "\r\n";
    const std::string text = Replaced(fixture::NumberedLines(300, '\n'), "\n", line_end);
    const std::string keys = std::string("nonverbose,noninteractive") + (c.lf ? ",lf" : "");
    for (const char* translation : {"", "t0", "t1", "t2"}) {
        SCOPED_TRACE(std::string("a") + c.method.letters + translation + " " + keys + c.method.key);
        std::string expected = text;
        if (!c.lf && c.method.packed_as_is && c.method.expanded_through_translation) {
            if (std::string_view(translation) == "t0") expected = Replaced(text, "\r", "\r\n");
            if (std::string_view(translation) == "t1") expected = Replaced(text, "\n", "\r\n");
        }
        TempDir dir;
        dir.Write("NOTES", text);
        const RunResult added = RunTarlo({std::string("a") + c.method.letters + translation, "A.SHK", "NOTES"},
                                         {.cwd = dir.path(), .tarloopt = keys + c.method.key});
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.status, 0);
        std::filesystem::remove(dir / "NOTES");
        const RunResult extracted =
            RunTarlo({std::string("x") + translation, "A.SHK"}, {.cwd = dir.path(), .tarloopt = keys});
        EXPECT_EQ(extracted.err, "");
        EXPECT_EQ(extracted.status, 0);
        EXPECT_TRUE(dir.Read("NOTES") == expected);
        const RunResult tested = RunTarlo({"i", "A.SHK"}, {.cwd = dir.path(), .tarloopt = keys});
        EXPECT_EQ(tested.out, "Testing A.SHK...done.\n");
        EXPECT_EQ(tested.status, 0);
    }
}

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    for (bool lf : {false, true}) {
        for (const MethodCase& method : kMethods) cases.push_back({lf, method});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, TextRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             std::string name = std::string(info.param.lf ? "Lf_" : "CrLf_") +
                                                info.param.method.letters + (*info.param.method.key ? "Lzw2" : "");
                             return name;
                         });

}  // namespace
