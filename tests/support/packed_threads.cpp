// PackedThread: the test encoders for LZW and SQueeze, and the program's own
// compress writer through temporary files.
#include "support/packed_threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "codec/compress.h"
#include "codec/lzw2_test_encoder.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"
#include "support/test_codecs.h"

namespace fixture {
namespace {

// Runs the program's own u_compress between two files in a temporary directory, with the data file
// as the source and the stream file as the sink, and returns what was written. maxbits is 12 or
// 16, as PackedThread chooses.
std::string Compressed(const std::string& data, int maxbits) {
    TempDir dir;
    dir.Write("data", data);
    // The sink is opened write-only without O_CREAT, so it has to exist beforehand.
    dir.Write("stream", "");
    const int source = ::open((dir / "data").c_str(), O_RDONLY);
    const int archive = ::open((dir / "stream").c_str(), O_WRONLY);
    TestCodecs codecs;
    tarlo::FdSource from(source);
    tarlo::FdSink to(archive);
    tarlo::fourbyt packed_size = 0;
    const int status =
        tarlo::u_compress(codecs, from, to, static_cast<fourbyt>(data.size()), maxbits, "FIXTURE", packed_size);
    ::close(source);
    ::close(archive);
    // Any nonzero status throws, so a failed pack never comes back as a thread.
    if (status != 0) throw std::runtime_error("compress would not shrink the fixture");
    return dir.Read("stream");
}

std::string Lzw(const std::string& data, bool lzw2) {
    const tarlo::lzwtest::Bytes bytes(data.begin(), data.end());
    const tarlo::lzwtest::Bytes packed = lzw2 ? tarlo::lzwtest::EncodeLzw2(bytes) : tarlo::lzwtest::EncodeLzw1(bytes);
    return std::string(packed.begin(), packed.end());
}

}  // namespace

// thread_eof and thread_crc always describe the unpacked data, while data holds the packed bytes.
// comp_thread_eof is left unset, so BuildRecord gives it the packed length.
Thread PackedThread(const std::string& data, twobyt format, twobyt kind) {
    Thread thread;
    thread.thread_format = format;
    thread.thread_kind = kind;
    thread.thread_eof = static_cast<fourbyt>(data.size());
    thread.thread_crc = ThreadCrc(data);
    switch (format) {
        case tarlo::kFormatStored: thread.data = data; break;
        case tarlo::kFormatSqueeze: thread.data = Squeeze(data); break;
        case tarlo::kFormatLzw1: thread.data = Lzw(data, false); break;
        case tarlo::kFormatLzw2: thread.data = Lzw(data, true); break;
        case tarlo::kFormatCompress12: thread.data = Compressed(data, 12); break;
        case tarlo::kFormatCompress16: thread.data = Compressed(data, 16); break;
        // Any other format number throws invalid_argument.
        default: throw std::invalid_argument("no such method");
    }
    return thread;
}

// at() throws out_of_range for an offset past the end, instead of changing anything.
std::string Flipped(std::string bytes, std::size_t at) {
    bytes.at(at) = static_cast<char>(~bytes.at(at));
    return bytes;
}

std::string Prose(std::size_t length) {
    static const char* const kWords[] = {"the ", "archive ", "of ", "an ", "Apple ", "II ", "disk, ",
                                         "rescued ", "byte ", "by ", "byte.\r", "Every ", "member "};
    std::string text;
    // A fixed seed and a linear congruential step make the same text on every run. Bits 16 and up
    // of the state pick the next word.
    unsigned state = 7;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    // The last word is cut so that the text is exactly length bytes.
    text.resize(length);
    return text;
}

std::string NumberedLines(int count, char end) {
    std::string text;
    for (int line = 0; line < count; ++line) text += "line " + std::to_string(line) + " of the text" + end;
    return text;
}

Record DiskRecord(const std::string& name, const std::string& image, twobyt format) {
    Record record;
    record.name = name;
    record.version_number = 3;
    record.file_type = 0;
    record.storage_type = 512;
    // The count of whole 512-byte blocks, rounded down. A 143,360-byte image gives 280.
    record.extra_type = static_cast<std::uint32_t>(image.size() / 512);
    // A version-3 record, so the thread carries the image's CRC from PackedThread.
    record.threads = {PackedThread(image, format, tarlo::kKindDiskImage)};
    return record;
}

}  // namespace fixture
