// SpoolStream within small limits: input that fills its window is kept only
// when the window shows an archive, shorter input whole, and nothing past
// the most it may take.
#include "host/archive_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/file_handle.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

// The stand-in signature of these tests.
bool HoldsArc(const onebyt* bytes, std::size_t size) {
    // True when "ARC" appears anywhere in the bytes given.
    return std::string(reinterpret_cast<const char*>(bytes), size).find("ARC") != std::string::npos;
}

TEST(SpoolStream, KeepsOnlyWhatMayBeAnArchiveWithinTheMost) {
    // The signature is looked for within the first 16 bytes, and at most 64 are taken.
    const SpoolLimits limits{.window = 16, .most = 64};
    struct Case {
        const char* label;
        std::string input;
        SpoolRefusal refusal;
    } cases[] = {
        {"a signature in the window", "xxARC" + std::string(40, 'a'), SpoolRefusal::kNone},
        {"a signature, then the most taken", "ARC" + std::string(61, 'a'), SpoolRefusal::kNone},
        {"shorter than the window, no signature", "short", SpoolRefusal::kNone},
        {"no signature in a full window", std::string(15, 'z') + "ARC", SpoolRefusal::kNoSignature},
        {"a signature, then one byte more than the most", "ARC" + std::string(62, 'a'), SpoolRefusal::kTooLong},
    };
    // The inputs are 45 bytes; exactly 64; 5 bytes, shorter than the window and kept without a
    // check; 18 bytes with "ARC" at 15 so the window holds only its 'A'; and 65, one past the
    // most.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::TempDir dir;
        const auto in_path = dir.Write("IN", c.input);
        const auto spool_path = dir / "SPOOL";
        FileHandle input(::open(in_path.c_str(), O_RDONLY));
        FileHandle spool(::open(spool_path.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(input.is_open() && spool.is_open());
        EXPECT_EQ(SpoolStream(input.get(), spool.get(), HoldsArc, limits), c.refusal);
        if (c.refusal == SpoolRefusal::kNone) {
            EXPECT_EQ(fixture::ReadFile(spool_path), c.input);
        } else {
            // A refused spool may hold part of the input, but never more than the most.
            EXPECT_LE(fixture::ReadFile(spool_path).size(), limits.most);
        }
        if (c.refusal == SpoolRefusal::kNoSignature) {
            // An input offset of 16 shows that nothing was read past the window before refusing.
            EXPECT_EQ(::lseek(input.get(), 0, SEEK_CUR), 16) << "read past the window";
        }
    }
}

}  // namespace
}  // namespace tarlo
