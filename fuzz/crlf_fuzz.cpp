// Fuzz target: crlf over a data stream cut into pieces. The first byte picks
// the line-end settings, the second the number of cuts, and that many bytes
// after it their positions. The output must match a whole-stream
// translation done here, however the stream is cut.
#include "codec/crlf.h"
#include "fuzz_support.h"

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

std::string LineEnd(std::int16_t to) { return to == 0 ? "\r" : to == 1 ? "\n" : "\r\n"; }

// The translation of a whole stream with settings already made valid.
std::string Expected(const std::uint8_t* data, std::size_t size, std::int16_t from, std::int16_t to) {
    if (from == -1 && to == -1) return std::string(reinterpret_cast<const char*>(data), size);
    std::string out;
    if (from == 0 || from == 1) {
        const std::uint8_t end = from == 0 ? CR : LF;
        for (std::size_t i = 0; i < size; ++i) out += data[i] == end ? LineEnd(to) : std::string(1, char(data[i]));
        return out;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == CR && i + 1 < size && data[i + 1] == LF) {
            out += LineEnd(to);
            ++i;
        } else {
            out += static_cast<char>(data[i]);
        }
    }
    return out;
}

std::int16_t Valid(std::int16_t setting) { return setting < -1 || setting > 2 ? 0 : setting; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshRun();
    fuzz::InputHeader header(data, size);
    const std::uint32_t conventions = header.Take(1);
    const std::int16_t from = fuzz::Convention(conventions);
    const std::int16_t to = fuzz::Convention(conventions >> 4);
    const std::uint32_t cut_count = header.Take(1) % 16;
    std::vector<std::size_t> cuts;
    for (std::uint32_t i = 0; i < cut_count; ++i) cuts.push_back(header.Take(1));
    const std::uint8_t* stream = header.rest();
    const std::size_t stream_size = header.rest_size();
    // Cut positions are steps from the previous cut, scaled so that long
    // streams get long pieces too.
    std::vector<std::size_t> pieces;
    std::size_t at = 0;
    for (std::size_t step : cuts) {
        std::size_t length = std::min(stream_size - at, step * (1 + stream_size / 256));
        pieces.push_back(length);
        at += length;
    }
    pieces.push_back(stream_size - at);

    tarlo::CodecContext& codecs = fuzz::Codecs();
    codecs.options.transfrom = from;
    codecs.options.transto = to;
    const int output = ::memfd_create("crlf-out", 0);
    if (output < 0) std::abort();
    tarlo::FdSink sink(output);
    bool failed = false;
    fuzz::AsProgram([&] {
        failed = true;
        tarlo::CrlfStart(codecs);
        const std::uint8_t* piece = stream;
        for (std::size_t length : pieces) {
            if (tarlo::crlf(codecs, sink, piece, length) != static_cast<ssize_t>(length)) std::abort();
            piece += length;
        }
        tarlo::CrlfFinish(codecs, sink);
        failed = false;
    });
    if (failed) std::abort();  // writing to an anonymous file never fails

    std::string written;
    char block[4096];
    ssize_t got;
    if (::lseek(output, 0, SEEK_SET) != 0) std::abort();
    while ((got = ::read(output, block, sizeof block)) > 0) written.append(block, static_cast<std::size_t>(got));
    ::close(output);
    if (written != Expected(stream, stream_size, Valid(from), Valid(to))) std::abort();
    return 0;
}
