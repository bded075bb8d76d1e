// NuRead on memory and on a descriptor: the same archive gives the same
// model and the same notices, and the reader tells its reporter instead of
// printing.
#include "nufx/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "base/fatal.h"
#include "base/memory_stream.h"
#include "support/binary2_envelope.h"
#include "support/damaged_archive.h"
#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

// Records each notice as its kind and number, in order, so two reads can be compared as strings;
// progress and spinning are dropped.
class NoticeLog : public Reporter {
public:
    void Progress(Step) override {}
    void Spin() override {}
    void Tell(const Notice& notice) override {
        kinds += std::to_string(static_cast<int>(notice.kind)) + ":" + std::to_string(notice.number) + " ";
    }
    std::string kinds;
};

// The parts of a model that tell two reads apart.
std::string Model(const ArchiveList& archive) {
    std::ostringstream model;
    // Envelope start, next position and damage count, then each record's name, header offset and
    // thread offsets, so any offset on which two reads disagree shows up.
    model << archive.envelope.start << ' ' << archive.nextposn << ' ' << archive.damage.size() << '\n';
    for (const RecordNode& record : archive.records) {
        model << record.filename << ' ' << record.headerposn;
        for (const ThreadNode& thread : record.threads) model << ' ' << thread.fileposn;
        model << '\n';
    }
    return model.str();
}

// Each case is written to a file and read both by path and from memory; salvaging is asked for
// only where the archive holds garbage or is cut at 40000 bytes.
TEST(NuRead, MemoryAndDescriptorGiveTheSameModel) {
    const fixture::DamagedLayout damaged = fixture::TenRecords();
    const std::string plain = fixture::Build(fixture::Archive{.records = {fixture::StoredFile("A", "alpha"),
                                                                          fixture::StoredFile("B", "beta")}});
    const struct {
        const char* label;
        std::string bytes;
        bool salvage;
    } cases[] = {
        {"plain", plain, false},
        {"in a Binary II envelope", fixture::InBinaryII(plain, "A.SHK"), false},
        {"a header CRC broken", fixture::WithBrokenCrc(damaged, 2), false},
        {"garbage, salvaged", fixture::WithGarbage(damaged, 4, fixture::FalseHeaders()), true},
        {"cut short, salvaged", damaged.bytes.substr(0, 40000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::TempDir dir;
        const auto path = dir.Write("A.SHK", c.bytes);
        NoticeLog from_file;
        const std::unique_ptr<ArchiveList> by_name = NuRead(path.c_str(), from_file, {.salvage = c.salvage});
        EXPECT_TRUE(by_name->file.is_open());
        MemorySource memory(c.bytes.data(), c.bytes.size());
        NoticeLog from_memory;
        const std::unique_ptr<ArchiveList> in_memory = NuRead(memory, "A.SHK", from_memory, {.salvage = c.salvage});
        // Only the read by path keeps a file open; the memory read has none, yet both must give
        // the same model and the same notices.
        EXPECT_FALSE(in_memory->file.is_open());
        EXPECT_EQ(Model(*in_memory), Model(*by_name));
        EXPECT_EQ(from_memory.kinds, from_file.kinds);
    }
}

// What the program prints for these, the reader tells; nothing reaches the
// standard streams.
TEST(NuRead, TellsItsReporterAndRefusesWithoutPrinting) {
    // A master_eof of 1000 that the built archive does not match: the read still gives its one
    // record and tells kMasterEofDiffers with 1000 as the number.
    fixture::Archive counted{.records = {fixture::StoredFile("A", "alpha")}};
    counted.master_eof = 1000;
    const std::string wrong_eof = fixture::Build(counted);
    // Text with no archive signature: the reader tells kNotNufx and kMayBeOther, both numbered 0,
    // and then throws Refusal.
    const std::string not_nufx = "ZOO and then some bytes that are no archive at all, forty-eight of them";
    NoticeLog told;
    // Both streams are captured before either read, so any printing, on success or on refusal,
    // would show in the checks below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MemorySource first(wrong_eof.data(), wrong_eof.size());
    EXPECT_EQ(NuRead(first, "A.SHK", told)->records.size(), 1u);
    MemorySource second(not_nufx.data(), not_nufx.size());
    EXPECT_THROW(NuRead(second, "B.SHK", told), Refusal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto kind = [](NoticeKind k) { return std::to_string(static_cast<int>(k)); };
    // One log serves both reads, so the first read's notice comes before the two from the refused
    // one.
    EXPECT_EQ(told.kinds, kind(NoticeKind::kMasterEofDiffers) + ":1000 " + kind(NoticeKind::kNotNufx) + ":0 " +
                              kind(NoticeKind::kMayBeOther) + ":0 ");
}

}  // namespace
}  // namespace tarlo
