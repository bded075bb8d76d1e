// The C API reads every part the program's x writes byte for byte the same:
// the archive of every member kind, and one of every method in version 3
// records with disk images, by path and from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"
#include "tarlo/tarlo.h"

namespace {

namespace fs = std::filesystem;

// Every method, and a disk image packed and one stored whole.
std::string EveryMethod() {
    const std::string prose = fixture::Prose(30000);
    fixture::Archive layout;
    for (tarlo::twobyt format = 0; format <= 5; ++format) {
        fixture::Record record;
        // Appended, not "M" + ...: GCC 12 warns falsely (-Wrestrict) on that form here.
        record.name = "M";
        record.name += std::to_string(format);
        record.version_number = 3;
        record.threads.push_back(fixture::PackedThread(prose, format));
        layout.records.push_back(record);
    }
    std::string blocks;
    for (int i = 0; i < 3 * 512; ++i) blocks += static_cast<char>(i * 7 % 256);
    for (tarlo::twobyt format : {tarlo::kFormatLzw2, tarlo::kFormatStored}) {
        fixture::Record disk;
        disk.name = "DISK" + std::to_string(format);
        disk.version_number = 3;
        disk.threads.push_back(fixture::PackedThread(blocks, format, tarlo::kKindDiskImage));
        disk.extra_type = 3;
        disk.storage_type = 512;
        layout.records.push_back(disk);
    }
    return fixture::Build(layout);
}

// The contents of every file below dir, sorted.
std::vector<std::string> FilesBelow(const fs::path& dir) {
    std::vector<std::string> contents;
    for (const auto& file : fs::recursive_directory_iterator(dir)) {
        if (file.is_regular_file()) contents.push_back(fixture::ReadFile(file.path()));
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

std::string ReadPart(tarlo_archive* archive, std::size_t index, tarlo_part part) {
    tarlo_reader* reader = nullptr;
    EXPECT_EQ(tarlo_part_open(archive, index, part, &reader), TARLO_OK);
    std::string bytes;
    char buffer[5000];
    std::size_t got = 0;
    while (tarlo_read(reader, buffer, sizeof buffer, &got) == TARLO_OK && got > 0) bytes.append(buffer, got);
    tarlo_reader_close(reader);
    return bytes;
}

// The data forks and disk images of the archive as the API reads them, sorted.
std::vector<std::string> PartsRead(tarlo_archive* archive) {
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < tarlo_entry_count(archive); ++i) {
        tarlo_entry entry;
        EXPECT_EQ(tarlo_entry_get(archive, i, &entry), TARLO_OK);
        for (tarlo_part part : {TARLO_PART_DATA, TARLO_PART_DISK}) {
            if (entry.has_part[part]) {
                contents.push_back(ReadPart(archive, i, part));
                EXPECT_EQ(contents.back().size(), entry.part_length[part]) << entry.name;
            }
        }
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

TEST(ApiExtractMatch, ReadsWhatExtractionWrites) {
    for (const std::string& archive : {fixture::Build(fixture::RichLayout()), EveryMethod()}) {
        fixture::TempDir dir;
        const fs::path path = dir.Write("A.SHK", archive);
        fs::create_directories(dir / "out");
        const fixture::RunResult run = fixture::RunTarlo({"x", path.string()},
                                                         {.cwd = dir / "out", .tarloopt = "nonverbose"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> written = FilesBelow(dir / "out");

        tarlo_archive* by_path = nullptr;
        ASSERT_EQ(tarlo_open(path.c_str(), &by_path), TARLO_OK);
        EXPECT_EQ(PartsRead(by_path), written);
        tarlo_close(by_path);
        tarlo_archive* from_memory = nullptr;
        ASSERT_EQ(tarlo_open_memory(archive.data(), archive.size(), &from_memory), TARLO_OK);
        EXPECT_EQ(PartsRead(from_memory), written);
        tarlo_close(from_memory);
    }
}

}  // namespace
