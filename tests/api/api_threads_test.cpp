// The C API on four threads at once: each with handles of its own, every
// fixture archive opened by path and from memory, every part of every entry
// read, and the integrity test; and four threads on one archive handle,
// each with readers of its own and failures of its own. The results are to
// the byte those of a single thread. `make test-tsan` runs this under
// ThreadSanitizer, which fails it on any data race in the library.
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/binary2_envelope.h"
#include "support/binary2_file.h"
#include "support/damaged_archive.h"
#include "support/packed_threads.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"
#include "support/sample_data.h"
#include "support/sq_encoder.h"
#include "tarlo/tarlo.h"

namespace {

constexpr int kThreads = 4;

// A fixture archive: its name, and its bytes, which also lie in a file.
struct Fixture {
    std::string name;
    std::string bytes;
};

// Every kind of member, method and part, the same with a byte of its data
// changed, NuFX in a Binary II envelope, text in one as a plain Binary II
// file, damaged archives, and bytes that are no archive.
std::vector<Fixture> FixtureArchives() {
    std::vector<Fixture> fixtures;
    const std::string rich = fixture::Build(fixture::RichLayout());
    fixtures.push_back({"rich.shk", rich});
    fixtures.push_back({"flipped.shk", fixture::Flipped(rich, rich.size() / 2)});
    fixtures.push_back({"rich.bxy", fixture::InBinaryII(rich, "RICH.SHK")});
    fixtures.push_back({"text.bny", fixture::InBinaryII(fixture::TextLike(5000, 4), "TEXT")});
    const fixture::DamagedLayout damaged = fixture::TenRecords();
    fixtures.push_back({"broken-crc.shk", fixture::WithBrokenCrc(damaged, 3)});
    fixtures.push_back({"garbage.shk", fixture::WithGarbage(damaged, 5, fixture::FalseHeaders())});
    fixtures.push_back({"cut.shk", damaged.bytes.substr(0, 40000)});
    fixtures.push_back({"text.txt", "not an archive at all, but text"});
    return fixtures;
}

// What the API gave for one part: its status, the words of a failure, and
// its bytes, read in pieces of changing size.
std::string ReadPart(tarlo_archive* archive, std::size_t index, tarlo_part part) {
    tarlo_reader* reader = nullptr;
    tarlo_status status = tarlo_part_open(archive, index, part, &reader);
    std::string bytes;
    char buffer[4096];
    for (std::size_t round = 1; status == TARLO_OK; ++round) {
        std::size_t got = 0;
        status = tarlo_read(reader, buffer, round * 97 % sizeof buffer + 1, &got);
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    tarlo_reader_close(reader);
    const std::string words = status == TARLO_OK ? std::string() : tarlo_error(archive);
    return "part " + std::to_string(part) + " status " + std::to_string(status) + " " + words + " length " +
           std::to_string(bytes.size()) + "\n" + bytes + "\n";
}

std::string Describe(const tarlo_entry& entry) {
    std::string text = std::string(entry.name, entry.name_length) + " sep " + std::to_string(entry.separator) +
                       " fs " + std::to_string(entry.file_sys_id) + " type " + std::to_string(entry.file_type) +
                       " aux " + std::to_string(entry.aux_type) + " storage " + std::to_string(entry.storage_type) +
                       " access " + std::to_string(entry.access) + " created " +
                       std::to_string(entry.created.year) + "-" + std::to_string(entry.created.month) + "-" +
                       std::to_string(entry.created.day) + " modified " + std::to_string(entry.modified.year) +
                       "-" + std::to_string(entry.modified.month) + "-" + std::to_string(entry.modified.day);
    for (int part = TARLO_PART_DATA; part <= TARLO_PART_COMMENT; ++part) {
        text += " [" + std::to_string(entry.has_part[part]) + " " + std::to_string(entry.part_length[part]) + " " +
                std::to_string(entry.part_method[part]) + "]";
    }
    return text + "\n";
}

// Everything the API tells of an archive, opened with open.
template <typename Open>
std::string Everything(Open open) {
    tarlo_archive* archive = nullptr;
    const tarlo_status opened = open(&archive);
    std::string result = "open " + std::to_string(opened) + " " + tarlo_error(archive) + "\n";
    if (opened == TARLO_OK) {
        result += "format " + std::to_string(tarlo_archive_format(archive)) + "\n";
        for (std::size_t index = 0; index < tarlo_entry_count(archive); ++index) {
            tarlo_entry entry{};
            const tarlo_status got = tarlo_entry_get(archive, index, &entry);
            result += "entry " + std::to_string(index) + " " + std::to_string(got) + " ";
            if (got != TARLO_OK) continue;
            result += Describe(entry);
            for (int part = TARLO_PART_DATA; part <= TARLO_PART_COMMENT; ++part) {
                if (entry.has_part[part]) result += ReadPart(archive, index, static_cast<tarlo_part>(part));
            }
        }
        std::size_t bad_index = 0;
        const tarlo_status tested = tarlo_test(archive, &bad_index);
        result += "test " + std::to_string(tested) + " " +
                  (tested == TARLO_OK ? std::string() : std::to_string(bad_index)) + " " + tarlo_error(archive) + "\n";
    }
    tarlo_close(archive);
    return result;
}

// Each fixture by path and from memory, in turn from first on.
std::vector<std::string> RunAll(const std::vector<Fixture>& fixtures, const fixture::TempDir& dir,
                                std::size_t first) {
    std::vector<std::string> results(2 * fixtures.size());
    for (std::size_t k = 0; k < fixtures.size(); ++k) {
        const std::size_t index = (first + k) % fixtures.size();
        const Fixture& archive = fixtures[index];
        const std::string path = (dir / archive.name).string();
        results[2 * index] = Everything([&](tarlo_archive** handle) { return tarlo_open(path.c_str(), handle); });
        results[2 * index + 1] = Everything([&](tarlo_archive** handle) {
            return tarlo_open_memory(archive.bytes.data(), archive.bytes.size(), handle);
        });
    }
    return results;
}

TEST(ApiThreads, FourThreadsGiveWhatOneGives) {
    const std::vector<Fixture> fixtures = FixtureArchives();
    fixture::TempDir dir;
    for (const Fixture& archive : fixtures) dir.Write(archive.name, archive.bytes);
    const std::vector<std::string> expected = RunAll(fixtures, dir, 0);
    // The runs get that far: the rich archive tests sound, the one with a
    // byte changed does not.
    ASSERT_NE(expected[0].find("\ntest 0 "), std::string::npos) << expected[0].substr(0, 300);
    ASSERT_EQ(expected[2].find("\ntest 0 "), std::string::npos) << expected[2].substr(0, 300);

    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread starts at another fixture, so that different work runs at once.
        threads.emplace_back([&, t] { results[t] = RunAll(fixtures, dir, t * fixtures.size() / kThreads); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(results[t].size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_TRUE(results[t][k] == expected[k])
                << fixtures[k / 2].name << (k % 2 ? " from memory" : " by path") << ":\n"
                << results[t][k].substr(0, 300);
        }
    }
}

// A plain Binary II file of squeezed members, whose lengths tarlo_entry_get
// learns by expanding them the first time it is asked; the last member's
// checksum is wrong, so that reading it fails.
std::string SqueezedMembers() {
    std::vector<fixture::Binary2Member> members;
    for (int k = 0; k < 5; ++k) {
        const std::string text = fixture::RichText(2000 + 900 * static_cast<std::size_t>(k));
        fixture::Binary2Member member;
        member.name = "SQ" + std::to_string(k) + ".QQ";
        member.data = fixture::SqFileHeader("SQ" + std::to_string(k), text) + fixture::Squeeze(text);
        member.blocks = static_cast<int>((member.data.size() + 511) / 512);
        members.push_back(member);
    }
    members.back().data[2] ^= 0x01;  // the checksum's low byte
    return fixture::Binary2File(members);
}

// What thread t does with an archive that other threads use at once: every
// entry, from an entry of its own on, fetched and every part read through
// readers of its own; between them a failure of its own, an entry past the
// end, with the words tarlo_error gives it; then the integrity test.
std::string UseShared(tarlo_archive* archive, std::size_t t) {
    std::string result;
    const std::size_t count = tarlo_entry_count(archive);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = (k + t) % count;
        tarlo_entry entry{};
        const tarlo_status got = tarlo_entry_get(archive, index, &entry);
        result += "entry " + std::to_string(index) + " " + std::to_string(got) + " " + Describe(entry);
        for (int part = TARLO_PART_DATA; part <= TARLO_PART_COMMENT; ++part) {
            if (entry.has_part[part]) result += ReadPart(archive, index, static_cast<tarlo_part>(part));
        }
        tarlo_reader* none = nullptr;
        const tarlo_status missing = tarlo_part_open(archive, count + 100 * t + k, TARLO_PART_DATA, &none);
        result += "missing " + std::to_string(missing) + " " + tarlo_error(archive) + "\n";
    }
    std::size_t bad_index = 0;
    const tarlo_status tested = tarlo_test(archive, &bad_index);
    result += "test " + std::to_string(tested) + " " +
              (tested == TARLO_OK ? std::string() : std::to_string(bad_index) + " " + tarlo_error(archive)) + "\n";
    return result;
}

TEST(ApiThreads, FourThreadsShareOneArchive) {
    const std::string rich = fixture::Build(fixture::RichLayout());
    const std::vector<Fixture> fixtures = {{"rich.shk", rich},
                                           {"flipped.shk", fixture::Flipped(rich, rich.size() / 2)},
                                           {"squeezed.bny", SqueezedMembers()}};
    fixture::TempDir dir;
    for (const Fixture& archive : fixtures) dir.Write(archive.name, archive.bytes);
    for (const Fixture& archive : fixtures) {
        for (const bool by_path : {true, false}) {
            SCOPED_TRACE(archive.name + (by_path ? " by path" : " from memory"));
            const std::string path = (dir / archive.name).string();
            auto open = [&](tarlo_archive** handle) {
                return by_path ? tarlo_open(path.c_str(), handle)
                               : tarlo_open_memory(archive.bytes.data(), archive.bytes.size(), handle);
            };
            // What each thread's work gives on a handle of its own, alone.
            std::vector<std::string> expected(kThreads);
            for (int t = 0; t < kThreads; ++t) {
                tarlo_archive* alone = nullptr;
                ASSERT_EQ(open(&alone), TARLO_OK) << tarlo_error(alone);
                expected[t] = UseShared(alone, t);
                tarlo_close(alone);
            }
            // The runs get that far: entries are read, and failures named.
            ASSERT_NE(expected[1].find("\npart 0 status 0 "), std::string::npos) << expected[1].substr(0, 300);
            ASSERT_NE(expected[1].find("missing -6 no entry "), std::string::npos) << expected[1].substr(0, 300);

            tarlo_archive* shared = nullptr;
            ASSERT_EQ(open(&shared), TARLO_OK) << tarlo_error(shared);
            std::vector<std::string> results(kThreads);
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    results[t] = UseShared(shared, t);
                });
            }
            for (std::thread& thread : threads) thread.join();
            for (int t = 0; t < kThreads; ++t) {
                EXPECT_TRUE(results[t] == expected[t]) << "thread " << t << ":\n" << results[t].substr(0, 600);
            }
            // The failures were the other threads': this one had none.
            EXPECT_STREQ(tarlo_error(shared), "");
            tarlo_close(shared);
        }
    }
}

}  // namespace
