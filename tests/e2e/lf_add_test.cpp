// Adding with the key lf: this system's line end is LF, so adding with t0
// turns LF into CR, and the data of every method is translated before it is
// packed, thread_eof its translated length. A resource fork is never
// translated.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
