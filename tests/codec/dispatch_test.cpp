// UnpackFile and PackFile: the length a thread must expand to, an unknown
// method, and packing with LF as this system's line end, which translates
// the data of every method before it is packed.
#include "codec/dispatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/crc.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/run_tarlo.h"
#include "support/test_codecs.h"

namespace tarlo {
namespace {

class Dispatch : public ::testing::Test {
protected:
    // Expands the thread stored in a file with method.
    UnpackResult Unpack(const std::string& stored, const THblock& thread, int method,
                        const UnpackOptions& options = {}) {
        dir_.Write("thread", stored + "after");
        dir_.Write("out", "");
        const int archive = ::open((dir_ / "thread").c_str(), O_RDONLY);
        const int output = ::open((dir_ / "out").c_str(), O_WRONLY);
        testing::internal::CaptureStderr();
        FdSource from(archive);
        FdSink to(output);
        const UnpackResult result = UnpackFile(codecs_, from, to, thread, method, "NAME", options);
        err_ = testing::internal::GetCapturedStderr();
        position_ = ::lseek(archive, 0, SEEK_CUR);
        ::close(archive);
        ::close(output);
        return result;
    }

    // Packs data with method, then expands the thread it made without any
    // translation: the bytes that were packed.
    std::string PackAndExpand(const std::string& data, int method, const PackOptions& options, PackedData& packed,
                              int& used) {
        dir_.Write("source", data);
        dir_.Write("archive", "");
        const int source = ::open((dir_ / "source").c_str(), O_RDONLY);
        const int archive = ::open((dir_ / "archive").c_str(), O_RDWR);
        FdSource from(source);
        FdSink to(archive);
        packed = PackFile(codecs_, from, to, static_cast<fourbyt>(data.size()), method, "NAME", options);
        used = packed.method;
        ::close(source);
        ::close(archive);
        const std::string stream = dir_.Read("archive");
        EXPECT_EQ(stream.size(), packed.packed_size);
        THblock thread{};
        thread.thread_format = static_cast<twobyt>(used);
        thread.thread_eof = packed.thread_eof;
        thread.comp_thread_eof = packed.packed_size;
        thread.thread_crc = packed.crc;
        const UnpackResult result = Unpack(stream, thread, used, {.translate = false});
        EXPECT_EQ(result.damage, Damage::kNone);
        return dir_.Read("out");
    }

    fixture::TempDir dir_;
    fixture::TestCodecs codecs_;
    std::string err_;
    off_t position_ = -1;
};

// The copy of a stored thread is its comp_thread_eof bytes; when that is not
// thread_eof, the thread is damaged, unless the stored bytes were asked for
// as they are (another method than the thread's).
TEST_F(Dispatch, StoredDataOfAnotherLengthIsDamaged) {
    struct Case {
        const char* label;
        fourbyt thread_eof;
        int method;
        Damage damage;
    } cases[] = {
        {"as long as thread_eof", 10, kFormatStored, Damage::kNone},
        {"shorter than thread_eof", 12, kFormatStored, Damage::kTooShort},
        {"longer than thread_eof", 8, kFormatStored, Damage::kTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        THblock thread{};
        thread.thread_format = kFormatStored;
        thread.thread_eof = c.thread_eof;
        thread.comp_thread_eof = 10;
        const UnpackResult result = Unpack("0123456789", thread, c.method, {.want_crc = true});
        EXPECT_EQ(result.damage, c.damage);
        EXPECT_TRUE(result.expanded);
        EXPECT_EQ(result.written, 10u);
        EXPECT_EQ(result.crc, fixture::ThreadCrc("0123456789"));
        EXPECT_EQ(dir_.Read("out"), "0123456789");
    }
    // A compressed thread copied as it is stored has a length of its own.
    THblock shrunk{};
    shrunk.thread_format = kFormatLzw1;
    shrunk.thread_eof = 4096;
    shrunk.comp_thread_eof = 10;
    EXPECT_EQ(Unpack("0123456789", shrunk, kFormatStored).damage, Damage::kNone);
}

TEST_F(Dispatch, UnknownMethodExpandsNothing) {
    THblock thread{};
    thread.thread_format = 7;
    thread.thread_eof = 3;
    thread.comp_thread_eof = 3;
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        const UnpackResult result = Unpack("zzz", thread, 7, {.quiet = quiet});
        EXPECT_EQ(result.damage, Damage::kUnknownMethod);
        EXPECT_FALSE(result.expanded);
        EXPECT_EQ(err_, quiet ? "" : "Unknown uncompression method 7\n");
        EXPECT_EQ(position_, 3);  // past the thread's data
        EXPECT_EQ(dir_.Read("out"), "");
    }
}

// Adding with a translation and LF as this system's line end (TARLOOPT lf,
// suboption t0), every method packs the translated bytes, and thread_eof
// and the CRC are theirs; without lf only stored data is translated, from
// CR LF.
TEST_F(Dispatch, PackingWithLfTranslatesTheDataOfEveryMethod) {
    const std::string text = fixture::NumberedLines(400, '\n');
    const std::string translated = fixture::NumberedLines(400, '\r');
    struct Case {
        const char* label;
        int method;
        bool lf;
        int used;
        std::string packed;  // the bytes the thread holds, expanded
    } cases[] = {
        {"stored", kFormatStored, true, kFormatStored, translated},
        {"LZW/1", kFormatLzw1, true, kFormatLzw1, translated},
        {"12-bit compress", kFormatCompress12, true, kFormatCompress12, translated},
        {"16-bit compress", kFormatCompress16, true, kFormatCompress16, translated},
        {"SQueeze, which stores", kFormatSqueeze, true, kFormatStored, translated},
        {"LZW/1 without lf", kFormatLzw1, false, kFormatLzw1, text},
        {"stored without lf", kFormatStored, false, kFormatStored, text},
    };
    codecs_.options.transto = 0;  // as adding makes of t0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackedData packed;
        int used = -1;
        testing::internal::CaptureStdout();
        const std::string expanded = PackAndExpand(text, c.method, {.lf_line_ends = c.lf}, packed, used);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(used, c.used);
        EXPECT_TRUE(expanded == c.packed);
        EXPECT_EQ(packed.thread_eof, c.packed.size());
        EXPECT_EQ(packed.translated, c.lf);
        if (c.lf) {
            EXPECT_EQ(packed.crc, fixture::ThreadCrc(c.packed));
        }
    }
}

}  // namespace
}  // namespace tarlo
