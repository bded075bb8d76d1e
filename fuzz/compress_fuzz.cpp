// Fuzz target: u_decompress on a compress stream. The first two input bytes
// are a signed change to comp_thread_eof; the stream follows. A read, write
// or bad-code error ends the run through Quit (status 4, 5 or 7). The
// decoder may read no more than comp_thread_eof bytes.
#include "codec/compress.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshRun();
    fuzz::InputHeader header(data, size);
    const auto change = static_cast<std::int16_t>(header.Take(2));
    const std::size_t stream_size = header.rest_size();
    std::vector<std::uint8_t> file(16, 0xEE);
    file.insert(file.end(), header.rest(), header.rest() + stream_size);
    const std::int64_t comp = std::max<std::int64_t>(0, static_cast<std::int64_t>(stream_size) + change);
    const int archive = fuzz::MemoryFile(file.data(), file.size(), 16);
    static const int output = ::open("/dev/null", O_WRONLY);
    fuzz::AsProgram([&] { tarlo::u_decompress(archive, output, static_cast<tarlo::fourbyt>(comp), "MEMBER"); });
    if (::lseek(archive, 0, SEEK_CUR) > 16 + comp) std::abort();
    ::close(archive);
    return 0;
}
