// Tests for FrameFor: whatever length a Binary II or MacBinary header
// states, a rewrite leaves out no byte that followed the old archive but
// padding, and the envelope it writes is whole; and for the signatures that
// let standard input be spooled.
#include "nufx/envelope.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "base/crc.h"
#include "support/envelopes.h"
#include "support/nufx_builder.h"

namespace tarlo {
namespace {

constexpr off_t kStart = 128;

off_t RoundUp(off_t length) { return (length + 127) / 128 * 128; }

std::string Header(EnvelopeKind kind, fourbyt stated) {
    std::string header(128, '\0');
    if (kind == EnvelopeKind::kBinaryII) {
        header.replace(0, 3, "\x0A\x47\x4C");
        header[4] = static_cast<char>(0xE0);
        header[18] = 0x02;
        for (int i = 0; i < 3; ++i) header[20 + i] = static_cast<char>(stated >> (8 * i));
        header[116] = static_cast<char>(stated >> 24);
    } else {
        header[1] = 1;
        for (int i = 0; i < 4; ++i) header[83 + i] = static_cast<char>(stated >> (24 - 8 * i));
    }
    return header;
}

fourbyt Stated(EnvelopeKind kind, const std::string& header) {
    fourbyt value = 0;
    if (kind == EnvelopeKind::kBinaryII) {
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<onebyt>(header[i == 3 ? 116 : 20 + i]);
    } else {
        for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<onebyt>(header[83 + i]);
    }
    return value;
}

// Each byte after the archive is either copied (in the member's tail or
// from the suffix on) or one the envelope may drop: a zero that ends the
// archive's last block, or the padding of a member long enough to hold the
// archive.
void CheckFrame(EnvelopeKind kind, off_t archive, off_t after, off_t zeros, off_t stated, off_t new_length) {
    SCOPED_TRACE(testing::Message() << (kind == EnvelopeKind::kBinaryII ? "Binary II" : "MacBinary") << " archive "
                                    << archive << " after " << after << " zeros " << zeros << " stated " << stated
                                    << " new " << new_length);
    const off_t archive_end = kStart + archive;
    const off_t size = archive_end + after;
    const Envelope envelope{kind, kStart, kind == EnvelopeKind::kMacBinary, stated};
    const OldEnvelope old{Header(kind, static_cast<fourbyt>(stated)), archive, zeros, size};
    const EnvelopeFrame frame = FrameFor(envelope, old, new_length);

    if (frame.tail_length > 0) {
        EXPECT_EQ(frame.tail_start, archive_end);
    }
    EXPECT_GE(frame.suffix_start, frame.tail_start + frame.tail_length);
    EXPECT_LE(frame.suffix_start, size);
    for (off_t at = archive_end; at < size; ++at) {
        const bool kept = at < archive_end + frame.tail_length || at >= frame.suffix_start;
        const bool padding = at < archive_end + zeros ||
                             (stated >= archive && at >= kStart + stated && at < kStart + RoundUp(stated));
        EXPECT_TRUE(kept || padding) << "byte " << at << " dropped";
    }
    const off_t member = new_length + frame.tail_length;
    EXPECT_EQ(Stated(kind, frame.prefix), static_cast<fourbyt>(member));
    EXPECT_EQ((member + static_cast<off_t>(frame.padding)) % 128, 0);
    EXPECT_LT(frame.padding, 128u);
    if (kind == EnvelopeKind::kMacBinary) {
        const twobyt crc = CalcCRC(0, reinterpret_cast<const onebyt*>(frame.prefix.data()), 124);
        EXPECT_EQ(static_cast<onebyt>(frame.prefix[124]), crc >> 8);
        EXPECT_EQ(static_cast<onebyt>(frame.prefix[125]), crc & 0xFF);
    }
}

// Stated lengths from nothing to the whole file, around the archive's true
// length and its block end, with and without zeros and other bytes after it.
TEST(EnvelopeFrame, LeavesOutNothingButPadding) {
    for (EnvelopeKind kind : {EnvelopeKind::kBinaryII, EnvelopeKind::kMacBinary}) {
        for (off_t archive : {48, 300, 384}) {
            for (off_t after : {0, 5, 84, 400}) {
                const off_t block_zeros = std::min(after, RoundUp(archive) - archive);
                for (off_t zeros : {off_t{0}, std::min<off_t>(3, block_zeros), block_zeros}) {
                    for (off_t stated : {off_t{0}, off_t{1}, off_t{10}, archive - 1, archive, archive + 1,
                                         archive + zeros, RoundUp(archive), RoundUp(archive) + 1, archive + after}) {
                        // A longer one is refused (Binary II) or no MacBinary at all.
                        if (stated > archive + after) continue;
                        for (off_t new_length : {48, 500}) CheckFrame(kind, archive, after, zeros, stated, new_length);
                    }
                }
            }
        }
    }
}

// Another file is never padded or mended: were it written, everything after
// the archive would follow the new one as it was.
TEST(EnvelopeFrame, AnotherFileKeepsAllThatFollows) {
    const Envelope envelope{EnvelopeKind::kOther, 40, false, 0};
    const OldEnvelope old{std::string(40, 'P'), 100, 0, 1000};
    const EnvelopeFrame frame = FrameFor(envelope, old, 250);
    EXPECT_EQ(frame.prefix, old.prefix);
    EXPECT_EQ(frame.tail_length, 0);
    EXPECT_EQ(frame.padding, 0u);
    EXPECT_EQ(frame.suffix_start, 140);
}

// What standard input must show in its first bytes to be spooled: a master
// header's signature at the start (its CRC may fail), a Binary II header, or
// a whole master header anywhere behind other bytes.
TEST(ShowsArchiveSignature, FindsArchivesBareAndInEnvelopes) {
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("A", "a")}});
    std::string bad_crc = archive;
    bad_crc[7] ^= 0x55;
    const struct {
        const char* label;
        std::string bytes;
        bool shows;
    } cases[] = {
        {"a bare archive", archive, true},
        {"a bare archive whose master header fails its CRC", bad_crc, true},
        {"a Binary II file", fixture::BinaryIIHeader("README", 0x04, 5, 0) + fixture::Padded("hello"), true},
        {"a MacBinary header in front", fixture::MacBinaryHeader("A.shk", archive.size(), 0) + archive, true},
        {"a program in front", fixture::Program() + archive, true},
        {"a program in front of a master header that fails its CRC", fixture::Program() + bad_crc, false},
        {"zeros", std::string(4096, '\0'), false},
        {"a master header cut short", std::string(100, 'x') + archive.substr(0, 47), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ShowsArchiveSignature(reinterpret_cast<const onebyt*>(c.bytes.data()), c.bytes.size()), c.shows);
    }
}

}  // namespace
}  // namespace tarlo
