// Fuzz target: unpak_SQU on a squeezed stream. The input starts with the
// line-end settings (1 byte) and a signed change to the length (2 bytes);
// the stream follows. Whatever happens, the source must be left at its
// start plus the length.
#include "codec/squeeze.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshRun();
    fuzz::InputHeader header(data, size);
    const std::uint32_t conventions = header.Take(1);
    const auto change = static_cast<std::int16_t>(header.Take(2));
    tarlo::CodecContext& codecs = fuzz::Codecs();
    codecs.options.transfrom = fuzz::Convention(conventions);
    codecs.options.transto = fuzz::Convention(conventions >> 4);
    const std::size_t stream_size = header.rest_size();
    std::vector<std::uint8_t> file(16, 0xEE);
    file.insert(file.end(), header.rest(), header.rest() + stream_size);
    const std::int64_t length = std::max<std::int64_t>(0, static_cast<std::int64_t>(stream_size) + change);
    const int source = fuzz::MemoryFile(file.data(), file.size(), 16);
    static const int output = ::open("/dev/null", O_WRONLY);
    bool ended = true;
    fuzz::AsProgram([&] {
        tarlo::FdSource from(source);
        tarlo::FdSink to(output);
        tarlo::unpak_SQU(codecs, from, to, static_cast<tarlo::fourbyt>(length));
        ended = false;
    });
    if (!ended && ::lseek(source, 0, SEEK_CUR) != 16 + length) std::abort();
    ::close(source);
    return 0;
}
