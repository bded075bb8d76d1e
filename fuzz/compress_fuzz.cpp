// Fuzz target: u_decompress on a compress stream. The input starts with
// thread_eof (3 bytes; 0xFFFFFF for none) and a signed change to
// comp_thread_eof (2 bytes); the stream follows. A read or write error ends
// the run through Refusal (status 4 or 5). The decoder may read no
// more than comp_thread_eof bytes and write no more than thread_eof.
#include "codec/compress.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshRun();
    fuzz::InputHeader header(data, size);
    const std::uint32_t eof_field = header.Take(3);
    const std::uint64_t thread_eof = eof_field == 0xFFFFFF ? tarlo::kNoLengthLimit : eof_field;
    const auto change = static_cast<std::int16_t>(header.Take(2));
    const std::size_t stream_size = header.rest_size();
    std::vector<std::uint8_t> file(16, 0xEE);
    file.insert(file.end(), header.rest(), header.rest() + stream_size);
    const std::int64_t comp = std::max<std::int64_t>(0, static_cast<std::int64_t>(stream_size) + change);
    const int archive = fuzz::MemoryFile(file.data(), file.size(), 16);
    const int output = ::memfd_create("compress-out", 0);
    if (output < 0) std::abort();
    tarlo::FdSource from(archive);
    tarlo::FdSink to(output);
    fuzz::AsProgram([&] {
        tarlo::u_decompress(fuzz::Codecs(), from, to, static_cast<tarlo::fourbyt>(comp), "MEMBER", thread_eof);
    });
    if (::lseek(archive, 0, SEEK_CUR) > 16 + comp) std::abort();
    if (static_cast<std::uint64_t>(::lseek(output, 0, SEEK_CUR)) > thread_eof) std::abort();
    ::close(output);
    ::close(archive);
    return 0;
}
