// KernelCopy into the kinds of destination a copy meets: a file, a file
// opened for appending (which the kernel will not splice into), a pipe, and
// a device that refuses the bytes. No byte is lost or doubled.
#include "codec/kernel_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/codec_bytes.h"
#include "support/run_tarlo.h"
#include "support/test_codecs.h"

namespace {

using tarlo::KernelCopy;

TEST(KernelCopy, CopiesFromAndToTheCurrentPositions) {
    fixture::TestCodecs codecs;
    fixture::TempDir dir;
    const std::vector<tarlo::onebyt> noise = fixture::Noise(3 << 20, 4);
    const std::string data(noise.begin(), noise.end());
    const int source = ::open(dir.Write("source", "head" + data + "tail").c_str(), O_RDONLY);
    ASSERT_GE(source, 0);
    for (const int flags : {O_WRONLY, O_WRONLY | O_APPEND}) {
        SCOPED_TRACE(flags);
        dir.Write("copy", "front");
        const int destination = ::open((dir / "copy").c_str(), flags);
        ASSERT_GE(destination, 0);
        ASSERT_EQ(::lseek(source, 4, SEEK_SET), 4);
        ASSERT_EQ(::lseek(destination, 5, SEEK_SET), 5);
        bool write_failed = true;
        const std::size_t copied = KernelCopy(codecs, source, destination, data.size(), write_failed);
        EXPECT_FALSE(write_failed);
        EXPECT_EQ(::lseek(source, 0, SEEK_CUR), static_cast<off_t>(4 + copied));
        EXPECT_EQ(::lseek(destination, 0, SEEK_CUR), static_cast<off_t>(5 + copied));
        // Where the kernel stops (it will not splice into a file opened for
        // appending), the caller's own copy goes on from there.
        if (flags == O_WRONLY) {
            EXPECT_EQ(copied, data.size());
        }
        const std::string rest = data.substr(copied);
        ASSERT_EQ(::write(destination, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(destination);
        EXPECT_TRUE(dir.Read("copy") == "front" + data);
    }

    // Into a pipe, read on the other side as it fills.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, got);
    });
    ASSERT_EQ(::lseek(source, 4, SEEK_SET), 4);
    bool write_failed = true;
    EXPECT_EQ(KernelCopy(codecs, source, ends[1], data.size(), write_failed), data.size());
    EXPECT_FALSE(write_failed);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(received == data);

    // A source that ends early: what there was.
    ASSERT_EQ(::lseek(source, -4, SEEK_END), static_cast<off_t>(4 + data.size()));
    dir.Write("short", "");
    const int destination = ::open((dir / "short").c_str(), O_WRONLY);
    EXPECT_EQ(KernelCopy(codecs, source, destination, 100, write_failed), 4u);
    EXPECT_FALSE(write_failed);
    ::close(destination);
    EXPECT_EQ(dir.Read("short"), "tail");
    ::close(source);
}

TEST(KernelCopy, ReportsADestinationThatRefusesTheBytes) {
    fixture::TestCodecs codecs;  // one pipe for both copies
    fixture::TempDir dir;
    const int source = ::open(dir.Write("source", std::string(100000, 'x')).c_str(), O_RDONLY);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(source, 0);
    ASSERT_GE(full, 0);
    bool write_failed = false;
    EXPECT_LT(KernelCopy(codecs, source, full, 100000, write_failed), 100000u);
    EXPECT_TRUE(write_failed);
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);

    // Nothing of the failed copy is left over for the next one.
    dir.Write("next", "");
    const int next = ::open((dir / "next").c_str(), O_WRONLY);
    ASSERT_EQ(::lseek(source, 99990, SEEK_SET), 99990);
    EXPECT_EQ(KernelCopy(codecs, source, next, 10, write_failed), 10u);
    EXPECT_FALSE(write_failed);
    ::close(next);
    ::close(source);
    EXPECT_EQ(dir.Read("next"), std::string(10, 'x'));
}

}  // namespace
