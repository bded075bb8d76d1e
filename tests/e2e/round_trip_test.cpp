// Round trips through the host conventions: an archive extracted with
// "longnames" and "types" (or "appledouble"), and the tree added back with
// "prodos" and the same key, holds what it held: names, types, dates, both
// forks and, through sidecars, the access.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/extract_fixtures.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::Le32;
using fixture::RecordBytes;
using fixture::RunTarlo;

// Every record gets the same known created and mod times, so the date bytes checked after the
// round trip hold fixed values. The four records are a file in SYSTEM with data and a 10000-byte
// fork, a file two directories deep with only data and access 0x21, a file with only a fork and
// access 0xC3, and a plain stored file with its type set afterwards.
fixture::Archive Original() {
    fixture::Record finder =
        fixture::GsosFile("SYSTEM:FINDER", "finder data\r", fixture::ForkBytes(10000), 0xB3, 0xDB07);
    fixture::Record readme = fixture::GsosFile("SYSTEM:DOCS:READ.ME", "text\r", std::nullopt, 0x04, 0);
    readme.access = 0x21;
    fixture::Record only_fork = fixture::GsosFile("ICONS:ONLYFORK", std::nullopt, "icons", 0xCA, 0x0001);
    only_fork.access = 0xC3;
    fixture::Record system = fixture::StoredFile("BASIC.SYSTEM", std::string(3000, 's'));
    system.file_type = 0xFF;
    system.extra_type = 0x2000;
    fixture::Archive archive{.records = {finder, readme, only_fork, system}};
    for (fixture::Record& record : archive.records) {
        record.created = fixture::kCreated;
        record.mod = fixture::kModified;
    }
    return archive;
}

// The records of an archive by their stored names, with '/' as separator.
std::map<std::string, RecordBytes> ByName(const std::string& archive) {
    std::map<std::string, RecordBytes> records;
    for (const RecordBytes& record : fixture::Records(archive)) {
        std::string name = record.name;
        // A record with an empty name field takes its name from its first thread when that
        // thread's class is the filename class. The class is the low 16 bits of the thread
        // header's first word, and the length is the word at offset 8. The name bytes sit at the
        // start of the record's data.
        if (name.empty() && !record.threads.empty() && Le32(record.threads[0], 0) % 0x10000 == tarlo::kClassFilename) {
            name = record.data.substr(0, Le32(record.threads[0], 8));
        }
        // Both archives are keyed alike whatever separator each stores.
        std::replace(name.begin(), name.end(), ':', '/');
        // If two records come to the same name, emplace keeps the first.
        records.emplace(name, record);
    }
    return records;
}

// The names come out in key order, so comparing two lists ignores the order in which the records
// sit in each archive.
std::vector<std::string> Names(const std::map<std::string, RecordBytes>& records) {
    std::vector<std::string> names;
    for (const auto& [name, record] : records) names.push_back(name);
    return names;
}

// Each case extracts with its extract keys, adds the tree back with its add keys, then compares
// the record headers and the trees that both archives extract to.
TEST(RoundTrip, ExtractedTreesAddBackToTheSameRecords) {
    fixture::UtcZone utc;
    const struct {
        const char* extract_keys;
        const char* add_keys;
        bool access_and_creation;  // only a sidecar keeps them
    } cases[] = {
        {"longnames,types", "prodos,types", false},
        {"longnames,appledouble", "prodos,appledouble", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extract_keys);
        // Each case gets a fresh directory, so files from the first case cannot satisfy the
        // second.
        fixture::TempDir dir;
        const std::string original = fixture::Build(Original());
        dir.Write("OLD.SHK", original);
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "again");
        // The same keys are used again for the second extraction into "again", so the two trees
        // are comparable file by file.
        const std::string extract_keys = std::string(c.extract_keys) + ",nonverbose";
        // The tarlo commands run inside "out" and name their archives in the parent. The extracted
        // tree lands in "out", and the new archive is not inside the "." that is added.
        fixture::RunResult extracted = RunTarlo({"x", "../OLD.SHK"}, {.cwd = dir / "out", .tarloopt = extract_keys});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        fixture::RunResult added = RunTarlo({"a", "../NEW.SHK", "."},
                                            {.cwd = dir / "out", .tarloopt = std::string(c.add_keys) + ",nonverbose"});
        ASSERT_EQ(added.status, 0) << added.err;
        // The add must also print nothing on standard error, not even a warning.
        EXPECT_EQ(added.err, "");

        const std::map<std::string, RecordBytes> before = ByName(original);
        const std::map<std::string, RecordBytes> after = ByName(dir.Read("NEW.SHK"));
        // The lists must match before after.at(name) is used, or that call could throw for a
        // missing name.
        ASSERT_EQ(Names(after), Names(before));
        for (const auto& [name, old_record] : before) {
            SCOPED_TRACE(name);
            const std::string& old_header = old_record.bytes;
            const std::string& new_header = after.at(name).bytes;
            // These compare header fields at fixed offsets, four bytes at a time, and six bytes of
            // each date.
            EXPECT_EQ(Le32(new_header, 22), Le32(old_header, 22));  // file_type
            EXPECT_EQ(Le32(new_header, 26), Le32(old_header, 26));  // extra_type
            EXPECT_EQ(new_header.substr(40, 6), old_header.substr(40, 6));  // mod, to the second
            if (c.access_and_creation) {
                EXPECT_EQ(Le32(new_header, 18), Le32(old_header, 18));  // access
                EXPECT_EQ(new_header.substr(32, 6), old_header.substr(32, 6));  // created
            }
        }
        // Both forks' bytes: the new archive extracts to the same tree.
        fixture::RunResult again = RunTarlo({"x", "../NEW.SHK"}, {.cwd = dir / "again", .tarloopt = extract_keys});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(fixture::Tree(dir / "again"), fixture::Tree(dir / "out"));
        // This guards against two equal but empty or fork-less trees: the 10000-byte fork must
        // appear in the extracted files.
        EXPECT_NE(fixture::Tree(dir / "out").find(fixture::ForkBytes(10000)), std::string::npos);
    }
}

}  // namespace
