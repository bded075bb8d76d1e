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
#include "support/envelopes.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::BinaryIIHeader;
using fixture::Envelopes;
using fixture::MacBinaryHeader;
using fixture::Padded;
using fixture::Program;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using fixture::Wrapped;
using tarlo::onebyt;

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

// A Binary II file holds an archive only in its first member: the archive
// itself, or a program with the archive behind it, within the member's
// length. Any other Binary II file is no NuFX archive, whatever its later
// members hold, and b lists and extracts every member.
TEST(EnvelopeTest, BinaryIIFilesAreSearchedOnlyInTheirFirstMember) {
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("A", "a")}});
    const std::string program = Program();
    const std::string archive_member = BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 0) + Padded(archive);
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> members;  // what bx writes; none when b refuses
    };
    const std::vector<Case> cases = {
        {"a text file, then an archive", BinaryIIHeader("README", 0x04, 5, 1) + Padded("hello") + archive_member,
         {{"README", "hello"}, {"GAMES.SHK", archive}}},
        {"a program without an archive, then an archive",
         BinaryIIHeader("PROGRAM", 0xE0, program.size(), 1) + Padded(program) + archive_member,
         {{"PROGRAM", program}, {"GAMES.SHK", archive}}},
        {"an archive past the first member's length",
         BinaryIIHeader("GAMES.BSE", 0xE0, 3000, 0) + Padded(program + archive), {{"GAMES.BSE", program.substr(0, 3000)}}},
        {"a header cut short", BinaryIIHeader("GAMES.SHK", 0xE0, 48, 0).substr(0, 60) + fixture::Build({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("A.BNY", c.bytes);
        const RunResult listing = RunIn(dir, {"tv", "A.BNY"});
        EXPECT_EQ(listing.out, "");
        EXPECT_EQ(listing.err, "\nFile 'A.BNY' is not a NuFX archive\nFile may be Binary II; try 'B' option\n");
        EXPECT_EQ(listing.status, 255);
        if (c.members.empty()) continue;
        const RunResult members = RunIn(dir, {"bv", "A.BNY"});
        EXPECT_EQ(members.status, 0);
        const RunResult extract = RunIn(dir, {"bx", "A.BNY"});
        EXPECT_EQ(extract.err, "");
        EXPECT_EQ(extract.status, 0);
        std::set<std::string> names = {"A.BNY"};
        for (const auto& [name, bytes] : c.members) {
            names.insert(name);
            EXPECT_NE(members.out.find(name + " "), std::string::npos) << name;
            EXPECT_TRUE(fs::exists(dir / name) && dir.Read(name) == bytes) << name;
        }
        EXPECT_EQ(fixture::Listing(dir.path()), names);
    }
}

std::string WithMacBinaryCrc(std::string header) {
    const tarlo::twobyt crc = tarlo::CalcCRC(0, reinterpret_cast<const onebyt*>(header.data()), 124);
    header[124] = static_cast<char>(crc >> 8);
    header[125] = static_cast<char>(crc);
    return header;
}

// The MacBinary data fork length as stored, big-endian at 83.
std::size_t MacDataLength(const std::string& bytes) {
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<onebyt>(bytes[83 + i]);
    return length;
}

// Two zero bytes and a small name length are no proof of MacBinary. A
// header is MacBinary only when its CRC checks, or it has the first
// version's zeros, and its forks hold the archive and fit the file (the
// last fork may lack its padding). Any other such file is another file:
// read, and never written.
TEST(EnvelopeTest, OnlySoundMacBinaryHeadersAreMacBinary) {
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("ONE", "first")}});
    const std::string body = Padded(archive) + Padded("RSRC");
    const std::string sound = MacBinaryHeader("Games.shk", archive.size(), 4);
    auto changed = [&sound](std::size_t at, char value) {
        std::string header = sound;
        header[at] = value;
        return WithMacBinaryCrc(header);
    };
    std::string carrier(128, 'G');  // any bytes but 0, 74 and the name length
    carrier[0] = 0;
    carrier[1] = 7;
    carrier[74] = 0;
    std::string commented = MacBinaryHeader("Games.shk", archive.size(), 4, false);
    commented[100] = 3;
    std::string bad_crc = sound;
    bad_crc[125] ^= 1;

    struct Case {
        const char* label;
        std::string bytes;
        bool macbinary;
        std::string after_data;  // what follows the data fork's padding, kept by a writer
        bool second_version = true;
    };
    const std::vector<Case> cases = {
        {"a carrier with a valid archive at 128", carrier + fixture::Build({}) + std::string(640, 'x'), false, ""},
        {"byte 82 set", changed(82, 1) + body, false, ""},
        {"a data fork shorter than the archive",
         WithMacBinaryCrc(MacBinaryHeader("Games.shk", archive.size() - 1, 4)) + body, false, ""},
        {"a data fork past the end", MacBinaryHeader("Games.shk", body.size() + 1, 0) + body, false, ""},
        {"a resource fork past the end", MacBinaryHeader("Games.shk", archive.size(), 200) + body, false, ""},
        {"a bad CRC", bad_crc + body, false, ""},
        {"no CRC and a comment length", commented + body, false, ""},
        {"MacBinary I", MacBinaryHeader("Games.shk", archive.size(), 4, false) + body, true, Padded("RSRC"), false},
        {"a resource fork without its padding", sound + Padded(archive) + "RSRC", true, "RSRC"},
        {"a data fork without its padding", MacBinaryHeader("Games.shk", archive.size(), 0) + archive, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("A.SHK", c.bytes);
        dir.Write("NEW", "new");
        const RunResult full = RunIn(dir, {"tz", "A.SHK"});
        EXPECT_EQ(full.status, 0);
        const std::string envelope = c.macbinary ? "a MacBinary envelope" : "another file";
        EXPECT_EQ(full.out.rfind("(NuFX archive at offset 128 inside " + envelope + ")\n", 0), 0u) << full.out;
        const RunResult add = RunIn(dir, {"a", "A.SHK", "NEW"});
        if (!c.macbinary) {
            EXPECT_EQ(add.err,
                      "Tarlo: 'A.SHK' holds its archive inside another file (a self-extracting program?); not "
                      "modified\n");
            EXPECT_EQ(add.status, 255);
            EXPECT_TRUE(dir.Read("A.SHK") == c.bytes);
            continue;
        }
        EXPECT_EQ(add.err, "");
        EXPECT_EQ(add.status, 0);
        const std::string bytes = dir.Read("A.SHK");
        const std::size_t inner = fixture::Le32(bytes, 128 + 38);
        EXPECT_EQ(bytes.substr(0, 128), MacBinaryHeader("Games.shk", inner, c.after_data.empty() ? 0 : 4,
                                                        c.second_version));
        EXPECT_EQ(bytes.substr(128 + (inner + 127) / 128 * 128), c.after_data);
        EXPECT_EQ(RunIn(dir, {"t", "A.SHK"}).out, "ONE\nNEW\n");
    }
}

// Whatever followed the archive survives a rewrite: bytes its member or
// data fork held after it stay in the member, bytes after a member too
// short for the archive stay after it, and later members and forks stay
// in their blocks. A Binary II length that runs past the file's end is not
// trusted: writers refuse the file.
TEST(EnvelopeTest, WritersKeepWhatFollowsTheArchive) {
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("ONE", "first")}});
    const std::string readme = BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello");

    struct Kept {
        const char* label;
        std::string bytes;
        std::string in_member;  // what the member holds after the archive, before and after
        std::string after;      // what follows the member's padding, before and after
    };
    const std::vector<Kept> kept = {
        {"a Binary II member longer than its archive",
         BinaryIIHeader("GAMES.SHK", 0xE0, archive.size() + 7, 1) + Padded(archive + "TRAILER") + readme, "TRAILER",
         readme},
        {"a Binary II member shorter than its archive",
         BinaryIIHeader("GAMES.SHK", 0xE0, 10, 0) + Padded(archive + "NOTES"), "",
         Padded(archive + "NOTES").substr(archive.size())},
        {"a Binary II member shorter than its archive, then another member",
         BinaryIIHeader("GAMES.SHK", 0xE0, 10, 1) + Padded(archive) + readme, "", readme},
        {"a MacBinary data fork longer than its archive",
         MacBinaryHeader("Games.shk", archive.size() + 7, 4) + Padded(archive + "TRAILER") + Padded("RSRC"), "TRAILER",
         Padded("RSRC")},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.label);
        const bool binary2 = k.bytes[0] == 0x0A;
        TempDir dir;
        dir.Write("A.SHK", k.bytes);
        dir.Write("NEW", std::string(300, 'n'));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"a", "A.SHK", "NEW"}, {"d", "A.SHK", "ONE"}}) {
            SCOPED_TRACE(args[0]);
            const RunResult write = RunIn(dir, args);
            EXPECT_EQ(write.err, "");
            EXPECT_EQ(write.status, 0);
            EXPECT_EQ(RunIn(dir, {"i", "A.SHK"}).status, 0);
            const std::string bytes = dir.Read("A.SHK");
            const std::size_t inner = fixture::Le32(bytes, 128 + 38);
            const std::size_t stated = binary2 ? fixture::Le32(bytes, 20) & 0xFFFFFF : MacDataLength(bytes);
            EXPECT_EQ(stated, inner + k.in_member.size());
            EXPECT_EQ(bytes.substr(128 + inner, k.in_member.size()), k.in_member);
            EXPECT_EQ(bytes.substr(128 + (stated + 127) / 128 * 128), k.after);
            if (binary2) {
                EXPECT_EQ(RunIn(dir, {"bv", "A.SHK"}).status, 0);
            }
        }
    }

    std::string high = BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 0) + Padded(archive);
    high[116] = 1;
    for (const std::string& bytes :
         {BinaryIIHeader("GAMES.SHK", 0xE0, archive.size() + 1000, 0) + Padded(archive), high}) {
        TempDir dir;
        dir.Write("A.BXY", bytes);
        dir.Write("NEW", "new");
        dir.Write("ONE", "newer");
        EXPECT_EQ(RunIn(dir, {"t", "A.BXY"}).out, "ONE\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"a", "A.BXY", "NEW"}, {"d", "A.BXY", "ONE"}, {"u", "A.BXY", "NEW"},
              {"f", "A.BXY", "ONE"}}) {
            SCOPED_TRACE(args[0]);
            const RunResult write = RunIn(dir, args);
            EXPECT_EQ(write.err, "Tarlo: 'A.BXY' has a Binary II length past its end; not modified\n");
            EXPECT_EQ(write.status, 255);
            EXPECT_TRUE(dir.Read("A.BXY") == bytes);
            EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.BXY", "NEW", "ONE"}));
        }
    }
}

}  // namespace
