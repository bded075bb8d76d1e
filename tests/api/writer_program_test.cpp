// Archives written through the C API, judged by the program: `i` passes
// them and `x` gives back the bytes written, for every method and kind of part.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tarlo.h"
#include "tarlo/tarlo.h"

namespace {

// Repeats the same 45-byte line as the C test and cuts it to length, so Text(50) is one whole line
// plus its first 5 bytes.
std::string Text(std::size_t length) {
    static const std::string line = "The quick brown fox jumps over the lazy dog.\r";
    std::string text;
    while (text.size() < length) text += line;
    text.resize(length);
    return text;
}

// The same generator as the C test but seeded with 99, so it gives the same bytes on every run.
std::string Noise(std::size_t length) {
    std::string bytes(length, '\0');
    std::uint32_t state = 99;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

struct Member {
    std::string name;    // as stored, with '/' between its parts
    tarlo_part part;
    std::uint32_t method;
    std::string bytes;
};

// Only modified is set and created is left zero; a disk member takes 512-byte blocks, with the
// count taken from its length.
tarlo_entry EntryFor(const Member& member) {
    tarlo_entry entry{};
    entry.name = member.name.c_str();
    entry.name_length = member.name.size();
    entry.separator = '/';
    entry.file_sys_id = 1;
    entry.access = 0xE3;
    entry.file_type = 0x06;
    entry.modified = tarlo_time{.year = 1993, .month = 1, .day = 15, .hour = 14, .minute = 5, .second = 9};
    if (member.part == TARLO_PART_DISK) {
        entry.storage_type = 512;
        // The division drops any partial block, so a disk member must be a whole number of
        // 512-byte blocks, such as 280 × 512 giving aux_type 280.
        entry.aux_type = static_cast<std::uint32_t>(member.bytes.size() / 512);
    }
    return entry;
}

// A failed ASSERT here returns from this helper only, so the test goes on to run the program, with
// the failure already recorded.
void WriteArchive(const std::filesystem::path& path, const std::vector<Member>& members) {
    tarlo_writer* writer = nullptr;
    ASSERT_EQ(tarlo_writer_open(path.c_str(), &writer), TARLO_OK);
    for (const Member& member : members) {
        SCOPED_TRACE(member.name);
        const tarlo_entry entry = EntryFor(member);
        ASSERT_EQ(tarlo_writer_begin(writer, &entry), TARLO_OK) << tarlo_writer_error(writer);
        ASSERT_EQ(tarlo_writer_part(writer, member.part, member.method, member.bytes.data(), member.bytes.size()),
                  TARLO_OK)
            << tarlo_writer_error(writer);
        ASSERT_EQ(tarlo_writer_end(writer), TARLO_OK) << tarlo_writer_error(writer);
    }
    ASSERT_EQ(tarlo_writer_close(writer), TARLO_OK);
}

// Four members per method give 20 in all, and each method has its own names, so extracted files do
// not collide.
std::vector<Member> EveryMethod() {
    std::vector<Member> members;
    for (std::uint32_t method : {0u, 2u, 3u, 4u, 5u}) {
        const std::string suffix = std::to_string(method);
        // The '/' in "TEXT/M0" makes extraction put the file under a TEXT directory, and the
        // read-back path follows the same name.
        members.push_back({"TEXT/M" + suffix, TARLO_PART_DATA, method, Text(70000)});
        members.push_back({"NOISE" + suffix, TARLO_PART_DATA, method, Noise(9000)});
        members.push_back({"EMPTY" + suffix, TARLO_PART_DATA, method, ""});
        members.push_back({"DISK" + suffix, TARLO_PART_DISK, method, Text(280 * 512)});
    }
    return members;
}

TEST(WriterProgram, ArchivesPassTheIntegrityTestAndExtractAsWritten) {
    fixture::TempDir dir;
    const std::vector<Member> members = EveryMethod();
    WriteArchive(dir / "all.shk", members);

    // The program's i command must exit with 0 and write nothing to standard error.
    const fixture::RunResult tested = fixture::RunTarlo({"i", (dir / "all.shk").string()});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_EQ(tested.err, "");

    std::filesystem::create_directory(dir / "out");
    // Extracting with out as the working directory makes each member land at out followed by its
    // stored name.
    const fixture::RunResult extracted =
        fixture::RunTarlo({"x", (dir / "all.shk").string()}, {.cwd = dir / "out"});
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    for (const Member& member : members) {
        SCOPED_TRACE(member.name);
        EXPECT_EQ(fixture::ReadFile(dir / "out" / member.name), member.bytes);
    }
}

// The resource fork, the filename thread and the comment of one record:
// the program finds the name, the data and the comment where they belong.
TEST(WriterProgram, RecordWithForkAndCommentReadsAsTheProgramWritesOne) {
    fixture::TempDir dir;
    const std::string data = Text(5000);
    const std::string fork = Noise(3000);
    const std::string comment = "A note\rof two lines";
    tarlo_writer* writer = nullptr;
    ASSERT_EQ(tarlo_writer_open((dir / "fork.shk").c_str(), &writer), TARLO_OK);
    // Used only to build the entry; with a data part and no disk part, storage_type and aux_type
    // stay zero.
    const Member forked{"FORKED", TARLO_PART_DATA, 0, ""};
    const tarlo_entry entry = EntryFor(forked);
    ASSERT_EQ(tarlo_writer_begin(writer, &entry), TARLO_OK);
    // The parts are given as comment, then resource, then data, which is not the order
    // write_test.c uses.
    ASSERT_EQ(tarlo_writer_part(writer, TARLO_PART_COMMENT, 0, comment.data(), comment.size()), TARLO_OK);
    ASSERT_EQ(tarlo_writer_part(writer, TARLO_PART_RESOURCE, 3, fork.data(), fork.size()), TARLO_OK);
    ASSERT_EQ(tarlo_writer_part(writer, TARLO_PART_DATA, 2, data.data(), data.size()), TARLO_OK);
    ASSERT_EQ(tarlo_writer_end(writer), TARLO_OK);
    ASSERT_EQ(tarlo_writer_close(writer), TARLO_OK);

    const fixture::RunResult tested = fixture::RunTarlo({"i", (dir / "fork.shk").string()});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    std::filesystem::create_directory(dir / "out");
    const fixture::RunResult extracted = fixture::RunTarlo({"x", (dir / "fork.shk").string()}, {.cwd = dir / "out"});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    // The two lines are searched separately, so the check does not pin down which bytes separate
    // them in the output.
    const std::size_t comment_at = extracted.out.find("--- Comment for file 'FORKED':\nA note");
    EXPECT_NE(comment_at, std::string::npos) << extracted.out;
    EXPECT_NE(extracted.out.find("of two lines\n", comment_at), std::string::npos) << extracted.out;
    // Only the data fork is compared with the extracted file FORKED.
    EXPECT_EQ(fixture::ReadFile(dir / "out" / "FORKED"), data);
}

}  // namespace
