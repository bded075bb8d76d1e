// End-to-end tests of damaged archives in the integrity test, extraction
// and printing (i, x, e, p): with the extension key salvage they work on
// every record found around the damage and end with the report of it and
// status 255; without it they work as before and end with status 255 where
// the structure is damaged. A sound archive is the same with the key.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crc.h"
#include "support/damaged_archive.h"
#include "support/host_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::DamagedLayout;
using fixture::RunResult;
using fixture::TempDir;

const std::string kNoFork = "Found resource_fork (not extracted)\n";

struct Damaged {
    const char* label;
    std::string bytes;
    std::vector<std::size_t> found;  // the records read whole, by number in the sound archive
    std::string warnings;            // what the reader prints on standard output
    std::string report;              // what ends the run on standard error
    std::optional<std::size_t> cut = std::nullopt;  // a record found, cut short before its data
};

std::string Range(std::size_t first, std::size_t last) {
    return "bytes " + std::to_string(first) + " to " + std::to_string(last) + ": no record could be read\n";
}

// The archive with FILE4's header broken, with and without the key, and cut
// at 40,000 bytes (FILE8 cut short before its data), with the key; the
// report names the archive as the command line does.
std::vector<Damaged> Fixtures(const DamagedLayout& layout, bool salvage, const std::string& name) {
    const std::vector<std::size_t>& at = layout.starts;
    const std::string broken = fixture::WithBrokenCrc(layout, 4);
    const std::string damaged = "Tarlo: '" + name + "' is damaged (";
    if (!salvage) {
        return {{"a header CRC broken in the fifth record", broken, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                 "WARNING: Detected a bad record header CRC\n         Rec 4 in file 'FILE4'\n",
                 damaged + "record 4 fails its header CRC)\n"}};
    }
    const std::string counted = damaged + "its master header counts 10 records; 9 were found)\n";
    return {
        {"a header CRC broken in the fifth record", broken, {0, 1, 2, 3, 5, 6, 7, 8, 9}, "",
         Range(at[4], at[5] - 1) + counted},
        {"cut at 40,000 bytes", layout.bytes.substr(0, 40000), {0, 1, 2, 3, 4, 5, 6, 7},
         "WARNING: master_eof (stored)=" + std::to_string(layout.bytes.size()) + ", nextposn (actual)=" +
             std::to_string(at[9]) + "\n         (master_eof will be fixed if archive is changed)\n",
         "bytes " + std::to_string(at[8] + 85) + " to " + std::to_string(at[9] - 1) +
             ": 'FILE8' is cut short after 0 of its 1 threads\n" + counted,
         8},
    };
}

std::optional<std::string> Options(bool salvage) {
    return salvage ? "nonverbose,noninteractive,salvage" : "nonverbose,noninteractive";
}

// Runs word on A.SHK from the directory OUT beside it.
RunResult RunIn(const TempDir& dir, const std::string& word, bool salvage) {
    fs::create_directories(dir / "OUT");
    return fixture::RunTarlo({word, "../A.SHK"}, {.cwd = dir / "OUT", .tarloopt = Options(salvage)});
}

void DamagedExtraction(bool salvage) {
    const DamagedLayout layout = fixture::TenRecords();
    for (const Damaged& d : Fixtures(layout, salvage, "../A.SHK")) {
        SCOPED_TRACE(d.label);
        std::string tree;
        std::string printed;
        for (std::size_t k : d.found) {
            tree += layout.names[k] + "=" + layout.data[k] + "\n";
            printed += layout.data[k];
        }
        for (const char* word : {"x", "e"}) {
            SCOPED_TRACE(word);
            TempDir dir;
            dir.Write("A.SHK", d.bytes);
            RunResult result = RunIn(dir, word, salvage);
            EXPECT_EQ(result.out, d.warnings + kNoFork);
            EXPECT_EQ(result.err, d.report);
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(fixture::Tree(dir / "OUT"), tree);
            EXPECT_TRUE(dir.Read("A.SHK") == d.bytes);
        }
        TempDir dir;
        dir.Write("A.SHK", d.bytes);
        RunResult result = RunIn(dir, "p", salvage);
        EXPECT_TRUE(result.out == d.warnings + printed) << "printed " << result.out.size() << " bytes";
        EXPECT_EQ(result.err, "Can't print non-data fork for 'FILE7'.\n" + d.report);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(fixture::Tree(dir / "OUT"), "");
    }
}

TEST(SalvageOpsTest, ExtractionWithTheKeyTakesEveryRecordFound) { DamagedExtraction(true); }

TEST(SalvageOpsTest, ExtractionWithoutTheKeyEndsWithStatus255) { DamagedExtraction(false); }

// The integrity test reads each record found from its own header on, and
// ends a damaged archive's line with "damaged." instead of "done.".
void DamagedIntegrity(bool salvage) {
    const DamagedLayout layout = fixture::TenRecords();
    const std::vector<Damaged> by_path = Fixtures(layout, salvage, "../A.SHK");
    const std::vector<Damaged> by_name = Fixtures(layout, salvage, "A.SHK");
    for (std::size_t i = 0; i < by_name.size(); ++i) {
        const Damaged& d = by_name[i];
        SCOPED_TRACE(d.label);
        TempDir dir;
        dir.Write("A.SHK", d.bytes);
        RunResult quiet = RunIn(dir, "i", salvage);
        EXPECT_EQ(quiet.out, "Testing ../A.SHK..." + d.warnings + "damaged.\n");
        EXPECT_EQ(quiet.err, by_path[i].report);
        EXPECT_EQ(quiet.status, 255);

        // Each record's CRC over its bytes as stored, numbered as found; of
        // a record cut short before its data, over its headers.
        std::string lines;
        unsigned long sum = 0;
        int number = 0;
        std::vector<std::size_t> tested = d.found;
        if (d.cut) tested.push_back(*d.cut);
        for (std::size_t k : tested) {
            const bool cut = k == d.cut;
            const std::size_t size = cut ? 85 : layout.starts[k + 1] - layout.starts[k];
            const tarlo::twobyt crc = tarlo::CalcCRC(
                0, reinterpret_cast<const tarlo::onebyt*>(d.bytes.data()) + layout.starts[k], size);
            const int threads = cut ? 0 : k == fixture::kForkedRecord ? 2 : 1;
            char crc_line[64];
            std::snprintf(crc_line, sizeof crc_line, "--- CRC for entire record was $%.4x\n",
                          static_cast<unsigned>(crc));
            lines += "Record " + std::to_string(number++) + " (" + layout.names[k] + "): total record size = " +
                     std::to_string(size) + " (" + std::to_string(threads) + " threads)\n" + crc_line;
            sum += crc;
        }
        char sum_line[64];
        std::snprintf(sum_line, sizeof sum_line, "Sum of CRCs = $%.8lx\n", sum);
        RunResult verbose = fixture::RunTarlo({"iv", "A.SHK"}, {.cwd = dir.path(), .tarloopt = Options(salvage)});
        EXPECT_EQ(verbose.out, "Testing A.SHK\n" + d.warnings + lines + sum_line + "damaged.\n");
        EXPECT_EQ(verbose.err, d.report);
        EXPECT_EQ(verbose.status, 255);
    }
}

TEST(SalvageOpsTest, IntegrityTestWithTheKeyTestsEveryRecordFound) { DamagedIntegrity(true); }

TEST(SalvageOpsTest, IntegrityTestWithoutTheKeyEndsWithStatus255) { DamagedIntegrity(false); }

// A sound archive is tested, extracted and printed with the key as without.
TEST(SalvageOpsTest, SoundArchiveIsTheSameWithTheKey) {
    const DamagedLayout layout = fixture::TenRecords();
    for (const char* word : {"i", "x", "p"}) {
        SCOPED_TRACE(word);
        TempDir plain_dir;
        plain_dir.Write("A.SHK", layout.bytes);
        TempDir salvage_dir;
        salvage_dir.Write("A.SHK", layout.bytes);
        RunResult plain = RunIn(plain_dir, word, false);
        RunResult salvaged = RunIn(salvage_dir, word, true);
        EXPECT_TRUE(salvaged.out == plain.out);
        EXPECT_EQ(salvaged.err, plain.err);
        EXPECT_EQ(salvaged.status, 0);
        EXPECT_EQ(fixture::Tree(salvage_dir / "OUT"), fixture::Tree(plain_dir / "OUT"));
    }
}

}  // namespace
