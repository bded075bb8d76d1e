// Archives inside envelopes: a Binary II file whose member is the archive,
// a MacBinary header, a short prefix, a program in front of the archive.
// Each is read directly; writers keep Binary II and MacBinary envelopes
// valid and refuse the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/crc.h"
#include "support/archive_bytes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using tarlo::onebyt;

std::string Padded(std::string bytes) {
    bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
    return bytes;
}

// A Binary II header for a member of the given type and length.
std::string BinaryIIHeader(const std::string& name, onebyt type, std::size_t length, int files_to_follow) {
    std::string header(128, '\0');
    header[0] = 0x0A;
    header[1] = 0x47;
    header[2] = 0x4C;
    header[3] = 0x02;
    header[4] = static_cast<char>(type);
    header[5] = 0x02;  // aux type $8002, as ShrinkIt gives its archives
    header[6] = static_cast<char>(0x80);
    const std::size_t blocks = (length + 511) / 512 + 1;
    header[8] = static_cast<char>(blocks);
    header[9] = static_cast<char>(blocks >> 8);
    header[18] = 0x02;
    header[20] = static_cast<char>(length);
    header[21] = static_cast<char>(length >> 8);
    header[22] = static_cast<char>(length >> 16);
    header[23] = static_cast<char>(name.size());
    header.replace(24, name.size(), name);
    header[116] = static_cast<char>(length >> 24);
    header[117] = static_cast<char>(blocks);
    header[127] = static_cast<char>(files_to_follow);
    return header;
}

std::string MacBinaryHeader(const std::string& name, std::size_t data_length, std::size_t fork_length) {
    std::string header(128, '\0');
    header[1] = static_cast<char>(name.size());
    header.replace(2, name.size(), name);
    header.replace(65, 8, "SHK pdos");
    for (int i = 0; i < 4; ++i) {
        header[83 + i] = static_cast<char>(data_length >> (24 - 8 * i));
        header[87 + i] = static_cast<char>(fork_length >> (24 - 8 * i));
    }
    header[122] = static_cast<char>(129);
    header[123] = static_cast<char>(129);
    const tarlo::twobyt crc = tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(header.data()), 124);
    header[124] = static_cast<char>(crc >> 8);
    header[125] = static_cast<char>(crc);
    return header;
}

// Something like an Apple IIgs program: a few kilobytes that hold the
// master signature with a wrong CRC, which the scan must pass over.
std::string Program() {
    std::string program;
    for (int i = 0; program.size() < 6000; ++i) program += static_cast<char>((i * 37) & 0xFF);
    std::string fake = fixture::Build({}).substr(0, 48);
    fake[7] ^= 0x55;
    program.replace(3000, 48, fake);
    return program;
}

struct Wrapped {
    const char* label;
    std::string bytes;
    long start;
    const char* envelope;
};

std::vector<Wrapped> Envelopes(const std::string& archive) {
    return {
        {"Binary II", BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 0) + Padded(archive), 128,
         "a Binary II envelope"},
        {"Binary II with another member", BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 1) + Padded(archive) +
                                              BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello"),
         128, "a Binary II envelope"},
        {"MacBinary II", MacBinaryHeader("Games.shk", archive.size(), 4) + Padded(archive) + Padded("RSRC"), 128,
         "a MacBinary envelope"},
        {"32-byte prefix", std::string(32, 'P') + archive, 32, "another file"},
        {"program in front", Program() + archive, 6000, "another file"},
    };
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
    return RunTarlo(args, {.cwd = dir.path(), .tarloopt = "nonverbose,noninteractive", .timeout_seconds = 20});
}

TEST(EnvelopeTest, ArchivesInsideEnvelopesReadLikeBareOnes) {
    const std::string archive = fixture::Build(fixture::RichLayout());
    TempDir bare;
    bare.Write("A.SHK", archive);
    const RunResult bare_listing = RunIn(bare, {"tv", "A.SHK"});
    const RunResult bare_full = RunIn(bare, {"tz", "A.SHK"});
    ASSERT_EQ(RunIn(bare, {"x", "A.SHK"}).status, 0);
    fs::remove(bare / "A.SHK");
    const std::string bare_tree = fixture::Tree(bare.path());

    for (const Wrapped& wrapped : Envelopes(archive)) {
        SCOPED_TRACE(wrapped.label);
        TempDir dir;
        dir.Write("A.SHK", wrapped.bytes);
        RunResult listing = RunIn(dir, {"tv", "A.SHK"});
        EXPECT_EQ(listing.out, bare_listing.out);
        EXPECT_EQ(listing.status, 0);
        RunResult full = RunIn(dir, {"tz", "A.SHK"});
        EXPECT_EQ(full.out, "(NuFX archive at offset " + std::to_string(wrapped.start) + " inside " + wrapped.envelope +
                                ")\n" + bare_full.out);
        RunResult test = RunIn(dir, {"i", "A.SHK"});
        EXPECT_EQ(test.out, "Testing A.SHK...done.\n");
        EXPECT_EQ(test.status, 0);
        RunResult extract = RunIn(dir, {"x", "A.SHK"});
        EXPECT_EQ(extract.err, "");
        EXPECT_EQ(extract.status, 0);
        fs::remove(dir / "A.SHK");
        EXPECT_EQ(fixture::Tree(dir.path()), bare_tree);
    }
}

TEST(EnvelopeTest, FilesWithoutAnArchiveKeepTheirMessages) {
    TempDir dir;
    // A Binary II file of other members, and a file whose only candidate has a bad CRC.
    dir.Write("PLAIN.BNY", BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello"));
    dir.Write("PROGRAM", Program());
    RunResult plain = RunIn(dir, {"t", "PLAIN.BNY"});
    EXPECT_EQ(plain.err, "\nFile 'PLAIN.BNY' is not a NuFX archive\nFile may be Binary II; try 'B' option\n");
    EXPECT_EQ(plain.status, 255);
    RunResult program = RunIn(dir, {"t", "PROGRAM"});
    EXPECT_EQ(program.err, "\nFile 'PROGRAM' is not a NuFX archive\n");
    EXPECT_EQ(program.status, 255);
    // The scan looks at the first 64 KiB: an archive may start at 65,536 but no later.
    const std::string small = fixture::Build({.records = {fixture::StoredFile("A", "a")}});
    dir.Write("AT64K", std::string(65536, 'x') + small);
    dir.Write("PAST64K", std::string(65537, 'x') + small);
    EXPECT_EQ(RunIn(dir, {"t", "AT64K"}).out, "A\n");
    EXPECT_EQ(RunIn(dir, {"t", "PAST64K"}).err, "\nFile 'PAST64K' is not a NuFX archive\n");
    // An archive stored in a foreign format's member is that format's business.
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("A", "a")}});
    dir.Write("ZIPPED", std::string("PK\x03\x04", 4) + std::string(40, 'z') + archive);
    RunResult zipped = RunIn(dir, {"t", "ZIPPED"});
    EXPECT_EQ(zipped.err, "\nFile 'ZIPPED' is not a NuFX archive\nFile may be a ZIP archive; try \"UnZip\".\n");
}

// Binary II and MacBinary envelopes stay valid through every writer: the
// result still reads as Binary II (b) or MacBinary, and its archive passes i.
TEST(EnvelopeTest, WritersKeepBinaryIIAndMacBinaryValid) {
    const std::string archive = fixture::Build(
        {.records = {fixture::StoredFile("ONE", "first"), fixture::StoredFile("TWO", std::string(3000, 't'))}});
    const std::vector<Wrapped> all = Envelopes(archive);
    for (const Wrapped& wrapped : std::vector<Wrapped>(all.begin(), all.begin() + 3)) {
        SCOPED_TRACE(wrapped.label);
        TempDir dir;
        dir.Write("A.SHK", wrapped.bytes);
        dir.Write("NEW", std::string(1000, 'n'));
        dir.Write("TWO", "replaced");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"a", "A.SHK", "NEW"}, {"d", "A.SHK", "ONE"}, {"uu", "A.SHK", "TWO"},
              {"d", "A.SHK", "NEW", "TWO"}}) {
            SCOPED_TRACE(args[0]);
            RunResult write = RunIn(dir, args);
            EXPECT_EQ(write.err, "");
            EXPECT_EQ(write.status, 0);
            EXPECT_EQ(RunIn(dir, {"i", "A.SHK"}).status, 0);
            EXPECT_EQ(RunIn(dir, {"tz", "A.SHK"}).out.rfind(std::string("(NuFX archive at offset 128 inside ") +
                                                          wrapped.envelope + ")\n", 0),
                      0u);
            const std::string bytes = dir.Read("A.SHK");
            const std::size_t inner = fixture::Le32(bytes, 128 + 38);  // master_eof
            if (std::string(wrapped.label).starts_with("Binary II")) {
                const std::size_t stated = fixture::Le32(bytes, 20) & 0xFFFFFF;
                EXPECT_EQ(stated, inner);
                EXPECT_EQ(RunIn(dir, {"bv", "A.SHK"}).status, 0);
                const std::size_t after = 128 + (inner + 127) / 128 * 128;
                if (wrapped.bytes.size() > 128 + (archive.size() + 127) / 128 * 128) {
                    EXPECT_EQ(bytes.substr(after), BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello"));
                } else {
                    EXPECT_EQ(bytes.size(), after);
                }
            } else {
                const std::size_t stated = static_cast<std::size_t>(static_cast<onebyt>(bytes[83])) << 24 |
                                           static_cast<onebyt>(bytes[84]) << 16 |
                                           static_cast<onebyt>(bytes[85]) << 8 | static_cast<onebyt>(bytes[86]);
                EXPECT_EQ(stated, inner);
                const std::string header = bytes.substr(0, 128);
                EXPECT_EQ(header, MacBinaryHeader("Games.shk", inner, 4));
                EXPECT_EQ(bytes.substr(128 + (inner + 127) / 128 * 128), Padded("RSRC"));
            }
        }
        // Every record deleted: the envelope stays, holding an empty archive.
        EXPECT_EQ(RunIn(dir, {"t", "A.SHK"}).out, "");
        EXPECT_TRUE(fs::exists(dir / "A.SHK"));
    }
}

TEST(EnvelopeTest, OtherEnvelopesAreNotWritten) {
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("ONE", "first")}});
    const std::vector<Wrapped> all = Envelopes(archive);
    for (const Wrapped& wrapped : std::vector<Wrapped>(all.begin() + 3, all.end())) {
        SCOPED_TRACE(wrapped.label);
        TempDir dir;
        dir.Write("A.SEA", wrapped.bytes);
        dir.Write("NEW", "new");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"a", "A.SEA", "NEW"}, {"d", "A.SEA", "ONE"}, {"u", "A.SEA", "NEW"}}) {
            RunResult write = RunIn(dir, args);
            EXPECT_EQ(write.err,
                      "Tarlo: 'A.SEA' holds its archive inside another file (a self-extracting program?); not "
                      "modified\n");
            EXPECT_EQ(write.status, 255);
            EXPECT_TRUE(dir.Read("A.SEA") == wrapped.bytes);
            EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SEA", "NEW"}));
        }
    }
}

}  // namespace
