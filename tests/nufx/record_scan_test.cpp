// Tests for RecordScanner: which offsets hold a record header that checks,
// found in one forward pass whatever lies around them, and the CRC
// arithmetic the scan rests on.
#include "nufx/record_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crc.h"
#include "base/fd_stream.h"
#include "support/damaged_archive.h"
#include "support/nufx_builder.h"

namespace tarlo {
namespace {

// An anonymous file holding bytes, closed at the end of the scope.
class BytesFile {
public:
    explicit BytesFile(const std::string& bytes) : fd_(::memfd_create("record-scan", 0)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~BytesFile() { ::close(fd_); }
    BytesFile(const BytesFile&) = delete;
    BytesFile& operator=(const BytesFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

const std::string kRecord = fixture::BuildRecord(fixture::StoredFile("SOUND", "the data"));
// The record's headers: 64 bytes, the name and one thread header.
constexpr std::size_t kHeaders = 64 + 5 + 16;

TEST(RecordScanTest, CrcAfterZerosIsTheCrcOfZeroBytes) {
    for (twobyt crc : {twobyt{0}, twobyt{1}, twobyt{0x8000}, twobyt{0xFFFF}, twobyt{0x1234}}) {
        for (std::size_t count : {0u, 1u, 2u, 15u, 16u, 17u, 1000u, 65536u, 1048583u}) {
            SCOPED_TRACE(testing::Message() << "crc " << crc << ", " << count << " zeros");
            const std::vector<onebyt> zeros(count, 0);
            EXPECT_EQ(CrcAfterZeros(crc, count), CalcCRC(crc, zeros.data(), count));
        }
    }
}

TEST(RecordScanTest, ChecksAtOnlyWhereAWholeHeaderChecks) {
    const std::string junk(37, 'j');
    std::string broken_crc = kRecord;
    broken_crc[4] ^= 0x01;
    std::string broken_thread = kRecord;
    broken_thread[64 + 5 + 12] ^= 0x01;  // comp_thread_eof, which the CRC covers
    struct Case {
        const char* label;
        std::string bytes;
        bool checks;  // at offset 37
    };
    const Case cases[] = {
        {"a whole record", junk + kRecord, true},
        {"a record whose data is cut", junk + kRecord.substr(0, kHeaders + 3), true},
        {"its headers only", junk + kRecord.substr(0, kHeaders), true},
        {"a header cut in its thread header", junk + kRecord.substr(0, kHeaders - 1), false},
        {"a header cut in its fixed part", junk + kRecord.substr(0, 40), false},
        {"a wrong header_crc", junk + broken_crc, false},
        {"a changed thread header", junk + broken_thread, false},
        {"no signature", junk + "NuFX" + kRecord.substr(4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BytesFile file(c.bytes);
        FdSource scanner_source(file.fd());
    RecordScanner scanner(scanner_source, static_cast<off_t>(c.bytes.size()));
        EXPECT_FALSE(scanner.ChecksAt(36));
        EXPECT_EQ(scanner.ChecksAt(37), c.checks);
        EXPECT_FALSE(scanner.ChecksAt(38));
        EXPECT_FALSE(scanner.ChecksAt(-1));
        EXPECT_FALSE(scanner.ChecksAt(static_cast<off_t>(c.bytes.size())));
    }
}

TEST(RecordScanTest, FindGoesForwardToTheNextHeaderThatChecks) {
    const std::string garbage = fixture::FalseHeaders();
    const std::string bytes = garbage + kRecord + garbage + kRecord;
    const off_t first = static_cast<off_t>(garbage.size());
    const off_t second = first + static_cast<off_t>(kRecord.size() + garbage.size());
    BytesFile file(bytes);
    FdSource scanner_source(file.fd());
    RecordScanner scanner(scanner_source, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(scanner.Find(0), first);
    EXPECT_EQ(scanner.Find(first), first);
    EXPECT_EQ(scanner.Find(first + 1), second);
    EXPECT_EQ(scanner.Find(second + 1), -1);
    // Backwards, as a new scan.
    EXPECT_EQ(scanner.Find(1), first);
    EXPECT_EQ(scanner.Find(static_cast<off_t>(bytes.size()) + 10), -1);
}

// A header far behind megabytes of signatures whose claimed headers run
// for a megabyte each: the window moves on and the header is still found.
TEST(RecordScanTest, FindCrossesLongStretches) {
    std::string claim = kRecord.substr(0, 65);
    claim[10] = claim[11] = static_cast<char>(0xFF);
    std::string bytes;
    while (bytes.size() < 3 * 1024 * 1024) bytes += claim;
    const off_t at = static_cast<off_t>(bytes.size());
    bytes += kRecord + std::string(100, 'z');
    BytesFile file(bytes);
    FdSource scanner_source(file.fd());
    RecordScanner scanner(scanner_source, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(scanner.Find(0), at);
    EXPECT_EQ(scanner.Find(at + 1), -1);
}

// The end given counts, not the file's: a header that reaches past it does
// not check.
TEST(RecordScanTest, TheEndGivenBoundsTheScan) {
    const std::string bytes = std::string(10, 'j') + kRecord;
    BytesFile file(bytes);
    FdSource within_source(file.fd());
    RecordScanner within(within_source, static_cast<off_t>(10 + kHeaders));
    EXPECT_EQ(within.Find(0), 10);
    FdSource short_of_it_source(file.fd());
    RecordScanner short_of_it(short_of_it_source, static_cast<off_t>(10 + kHeaders - 1));
    EXPECT_EQ(short_of_it.Find(0), -1);
}

}  // namespace
}  // namespace tarlo
