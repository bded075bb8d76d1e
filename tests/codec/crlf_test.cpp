// Line-end translation, including pairs split across blocks and calls.
#include "codec/crlf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/run_tarlo.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

// Each test writes through crlf into a freshly truncated file and reads that file back. The codec
// state lives in codecs_ and is reset by CrlfStart, so a test must call Restart before it starts
// another transfer on the same fixture.
class Crlf : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "out";
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd_, 0);
        sink_ = FdSink(fd_);
        CrlfStart(codecs_);
    }
    void TearDown() override { close(fd_); }

    void Restart() {
        // Truncating does not move the file offset, so the lseek back to 0 is needed. Without it,
        // the next writes would land past a hole of zero bytes left by the previous output.
        ASSERT_EQ(ftruncate(fd_, 0), 0);
        ASSERT_EQ(lseek(fd_, 0, SEEK_SET), 0);
        CrlfStart(codecs_);
    }

    // Writes each piece through crlf as one call, then ends the transfer;
    // lf makes this system's line end LF.
    std::string Translate(std::initializer_list<std::string> pieces, bool lf = false) {
        for (const std::string& piece : pieces) {
            // crlf returns the input length, not the bytes it wrote. For example, 0 to 2 with
            // "A\rB" writes four bytes but returns 3.
            EXPECT_EQ(crlf(codecs_, sink_, reinterpret_cast<const onebyt*>(piece.data()), piece.size(), lf),
                      static_cast<ssize_t>(piece.size()));
        }
        // CrlfFinish must come before the read, because it emits a carriage return held back at
        // the end of the last piece.
        CrlfFinish(codecs_, sink_);
        return fixture::ReadFile(path_);
    }

    fixture::TempDir dir_;
    std::filesystem::path path_;
    int fd_ = -1;
    // The sink holds -1 until SetUp wraps the opened descriptor.
    FdSink sink_{-1};
    fixture::TestCodecs codecs_;
};

// With the key lf this system's line end (-1) is LF, in either direction;
// the other conventions stay as they are.
TEST_F(Crlf, TranslatesEveryPairOfConventions) {
    // The table shows that convention 0 is CR, 1 is LF and 2 is CR LF, for example {2, 1,
    // "A\r\nB", "A\nB"}.
    struct Case {
        int from, to;
        std::string in, out;
        bool lf = false;
    } cases[] = {
        {-1, -1, "A\rB\nC\r\n", "A\rB\nC\r\n"},
        {2, 1, "A\r\nB", "A\nB"},
        {2, 1, "A\rB", "A\rB"},
        {2, 0, "A\r\nB\nC\r", "A\rB\nC\r"},
        {2, 2, "A\r\nB", "A\r\nB"},
        {0, -1, "A\rB", "A\r\nB"},
        {0, 1, "A\rB\r\n", "A\nB\n\n"},
        {0, 2, "A\r\nB", "A\r\n\nB"},  // a single-character source sees no pairs
        {1, 0, "A\nB\r", "A\rB\r"},
        {1, -1, "A\nB", "A\r\nB"},
        {-1, 0, "A\r\nB\r\n", "A\rB\r"},
        {-1, 1, "A\r\rB\n\r\n", "A\r\rB\n\n"},
        {-1, -1, "A\rB\nC\r\n", "A\rB\nC\r\n", true},
        {0, -1, "A\rB\r\n", "A\nB\n\n", true},
        {1, -1, "A\nB", "A\nB", true},
        {2, -1, "A\r\nB\r", "A\nB\r", true},
        {-1, 0, "A\nB\r\n", "A\rB\r\r", true},
        {-1, 1, "A\nB", "A\nB", true},
        {-1, 2, "A\nB\r", "A\r\nB\r", true},
        {0, 2, "A\rB", "A\r\nB", true},
    };
    // Each case sets both conventions, then restarts, so no byte held back by one case reaches the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ": " + c.in + (c.lf ? " (lf)" : ""));
        codecs_.options.transfrom = static_cast<std::int16_t>(c.from);
        codecs_.options.transto = static_cast<std::int16_t>(c.to);
        Restart();
        EXPECT_EQ(Translate({c.in}, c.lf), c.out);
    }
}

TEST_F(Crlf, PairSplitAcrossChunksAndCallsGivesOneLineEnd) {
    codecs_.options.transfrom = 2;
    codecs_.options.transto = 1;
    // The split call repeats the same bytes in two pieces. The CR ending the first call must still
    // pair with the LF starting the second, giving one "\n" and not two line ends.
    std::string first(1023, 'x');
    first += '\r';  // byte 1,024 of the call
    const std::string expected = std::string(1023, 'x') + "\nyz";
    EXPECT_EQ(Translate({first + "\nyz"}), expected);
    Restart();
    EXPECT_EQ(Translate({first, "\nyz"}), expected);
}

TEST_F(Crlf, HeldBackCarriageReturnReachesTheOutput) {
    codecs_.options.transfrom = 2;
    codecs_.options.transto = 0;
    // The trailing CR is held in case an LF follows, and only reaches the file at the finish.
    EXPECT_EQ(Translate({"AB\r"}), "AB\r");
}

TEST_F(Crlf, NewTransferForgetsTheLastByte) {
    codecs_.options.transfrom = 2;
    codecs_.options.transto = 1;
    const std::string cr = "A\r";
    crlf(codecs_, sink_, reinterpret_cast<const onebyt*>(cr.data()), cr.size());
    CrlfFinish(codecs_, sink_);
    CrlfStart(codecs_);
    // The "A\r" already written at the last finish stays as it is. The new transfer's leading "\n"
    // is not paired with that CR, so the LF is copied alone.
    EXPECT_EQ(Translate({"\nB"}), "A\r\nB");
}

TEST_F(Crlf, OutOfRangeSettingsWarnOnceAndUseCarriageReturn) {
    codecs_.options.transfrom = 5;
    codecs_.options.transto = -3;
    testing::internal::CaptureStderr();
    std::string out = Translate({"A\rB", "C\r"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tarlo: unknown translation type 5\nTarlo: assuming conversion 0 (from CR)\n"
              "Tarlo: unknown translation type -3\nTarlo: assuming conversion 0 (to CR)\n");
    // Both ends fall back to CR, so CR data passes through unchanged: "A\rB" and "C\r" give
    // "A\rBC\r".
    EXPECT_EQ(out, "A\rBC\r");
    // Told once for the context's life: the next transfer is quiet, and the
    // SQueeze decoder takes the source as CR too.
    Restart();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Translate({"D\r"}), "D\r");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SourceConvention(codecs_), 0);
}

TEST_F(Crlf, EmptyBlockWritesNothing) {
    codecs_.options.transfrom = 0;
    // With no bytes, crlf returns 0 and writes nothing, whatever the source convention.
    EXPECT_EQ(crlf(codecs_, sink_, nullptr, 0), 0);
    codecs_.options.transfrom = -1;
    EXPECT_EQ(crlf(codecs_, sink_, nullptr, 0), 0);
    EXPECT_EQ(fixture::ReadFile(path_), "");
}

}  // namespace
}  // namespace tarlo
