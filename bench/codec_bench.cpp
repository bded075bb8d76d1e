// Throughput of the codecs and data paths on the text-like and binary-like
// corpus: every codec reads and writes memory-backed files, as it would read
// and write an archive and a host file in the page cache.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/crc.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/memory_stream.h"
#include "codec/codec_context.h"
#include "codec/compress.h"
#include "codec/crlf.h"
#include "codec/dispatch.h"
#include "codec/lzw2_pack.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_pack.h"
#include "codec/lzw_unpack.h"
#include "codec/squeeze.h"
#include "corpus.h"
#include "nufx/format.h"
#include "ops/console_reporter.h"
#include "support/sample_volumes.h"
#include "support/sq_encoder.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo::bench {
namespace {

constexpr std::size_t kCorpusSize = 4 << 20;
constexpr std::size_t kLzw2CorpusSize = 1 << 20;  // its test encoder is slow

enum Kind { kText, kBinary, kCollection };

const Bytes& Corpus(Kind kind, std::size_t size = kCorpusSize) {
    static std::map<std::pair<Kind, std::size_t>, Bytes> made;
    auto found = made.find({kind, size});
    if (found == made.end()) {
        Bytes bytes = kind == kText ? TextLike(size, 11) : kind == kBinary ? BinaryLike(size, 12) : Collection(size, 1);
        found = made.emplace(std::pair{kind, size}, std::move(bytes)).first;
    }
    return found->second;
}

// A file in memory, so that the figures do not depend on a disk.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("bench", 0)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::exit(1);
        }
    }
    explicit MemoryFile(const Bytes& contents) : MemoryFile() {
        if (WriteFull(fd_, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
            std::perror("write");
            std::exit(1);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Rewound() const {
        ::lseek(fd_, 0, SEEK_SET);
        return fd_;
    }
    Bytes Contents() const {
        Bytes bytes(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)));
        ::lseek(fd_, 0, SEEK_SET);
        ReadFull(fd_, bytes.data(), bytes.size());
        return bytes;
    }

private:
    int fd_;
};

// The codec context a run would have: its tables and buffers kept from
// call to call, progress not shown, notices printed (standard output goes
// to /dev/null).
CodecContext& Codecs() {
    static ConsoleReporter reporter;
    static CodecContext context(reporter);
    return context;
}

// Uncompressed bytes a second, as bytes_per_second (2^20 bytes a MB) and as
// MB/s (10^6 bytes a MB, the unit of the figures in the README).
void Throughput(benchmark::State& state, std::size_t bytes) {
    const auto total = static_cast<double>(state.iterations() * bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}

// Packs the corpus of a kind with pack (source, archive and length; it
// returns the bytes written), showing the size of the output against the
// input's ("ratio", compressed over uncompressed).
template <typename Pack>
void PackCorpus(benchmark::State& state, Kind kind, Pack pack) {
    const Bytes& data = Corpus(kind);
    MemoryFile source(data);
    MemoryFile archive;
    fourbyt packed_size = 0;
    for (auto _ : state) {
        FdSource from(source.Rewound());
        FdSink to(archive.Rewound());
        packed_size = pack(from, to, static_cast<fourbyt>(data.size()));
    }
    Throughput(state, data.size());
    state.counters["ratio"] = static_cast<double>(packed_size) / static_cast<double>(data.size());
}

// The LZW compressors by themselves.
template <PackResult (*Packer)(CodecContext&, ByteSource&, ByteSink&, fourbyt)>
void BM_pack(benchmark::State& state, Kind kind) {
    PackCorpus(state, kind, [](ByteSource& from, ByteSink& to, fourbyt length) {
        return Packer(Codecs(), from, to, length).packed_size;
    });
}

void BM_pak_SHK(benchmark::State& state, Kind kind) { BM_pack<pak_SHK>(state, kind); }
void BM_pak_LZW2(benchmark::State& state, Kind kind) { BM_pack<pak_LZW2>(state, kind); }

// Each method that adding packs with, through PackFile as adding calls it,
// over the mixed collection that bench/compare.sh times whole commands on:
// the packers' throughput as a whole add sees it, without the file system.
void BM_pack_collection(benchmark::State& state, int method) {
    PackCorpus(state, kCollection, [method](ByteSource& from, ByteSink& to, fourbyt length) {
        return PackFile(Codecs(), from, to, length, method, "bench").packed_size;
    });
}

// An LZW/1 or LZW/2 thread of the corpus, ready to expand.
struct ShkThread {
    Bytes stream;
    fourbyt thread_eof;
    twobyt thread_crc;
};

ShkThread MakeShkThread(Kind kind, bool lzw2) {
    if (lzw2) {
        const Bytes& data = Corpus(kind, kLzw2CorpusSize);
        return {lzwtest::EncodeLzw2(data), static_cast<fourbyt>(data.size()), lzwtest::Lzw2ThreadCrc(data)};
    }
    const Bytes& data = Corpus(kind);
    MemoryFile source(data);
    MemoryFile archive;
    FdSource from(source.Rewound());
    FdSink to(archive.Rewound());
    pak_SHK(Codecs(), from, to, static_cast<fourbyt>(data.size()));
    return {archive.Contents(), static_cast<fourbyt>(data.size()), 0};
}

void BM_unpak_SHK(benchmark::State& state, Kind kind, bool lzw2) {
    const ShkThread thread = MakeShkThread(kind, lzw2);
    MemoryFile archive(thread.stream);
    MemoryFile output;
    for (auto _ : state) {
        FdSource from(archive.Rewound());
        FdSink to(output.Rewound());
        unpak_SHK(Codecs(), from, to, static_cast<fourbyt>(thread.stream.size()), thread.thread_eof, lzw2 ? 1 : 0,
                  thread.thread_crc);
    }
    Throughput(state, thread.thread_eof);
}

void BM_u_compress(benchmark::State& state, Kind kind, int maxbits) {
    const Bytes& data = Corpus(kind);
    MemoryFile source(data);
    MemoryFile archive;
    fourbyt packed_size = 0;
    for (auto _ : state) {
        FdSource from(source.Rewound());
        FdSink to(archive.Rewound());
        u_compress(Codecs(), from, to, static_cast<fourbyt>(data.size()), maxbits, "bench", packed_size);
    }
    Throughput(state, data.size());
}

void BM_u_decompress(benchmark::State& state, Kind kind, int maxbits) {
    const Bytes& data = Corpus(kind);
    Bytes stream;
    {
        MemoryFile source(data);
        MemoryFile packed;
        FdSource from(source.Rewound());
        FdSink to(packed.Rewound());
        fourbyt packed_size = 0;
        u_compress(Codecs(), from, to, static_cast<fourbyt>(data.size()), maxbits, "bench", packed_size);
        stream = packed.Contents();
    }
    MemoryFile archive(stream);
    MemoryFile output;
    for (auto _ : state) {
        FdSource from(archive.Rewound());
        FdSink to(output.Rewound());
        u_decompress(Codecs(), from, to, static_cast<fourbyt>(stream.size()), "bench");
    }
    Throughput(state, data.size());
}

void BM_unpak_SQU(benchmark::State& state, Kind kind) {
    const Bytes& data = Corpus(kind);
    const std::string squeezed = fixture::Squeeze(std::string(data.begin(), data.end()));
    MemoryFile archive(Bytes(squeezed.begin(), squeezed.end()));
    MemoryFile output;
    for (auto _ : state) {
        FdSource from(archive.Rewound());
        FdSink to(output.Rewound());
        unpak_SQU(Codecs(), from, to, static_cast<fourbyt>(squeezed.size()));
    }
    Throughput(state, data.size());
}

// crlf over the text corpus in blocks of the transfer buffer's size, as
// FCopy and extraction hand it over.
void BM_crlf(benchmark::State& state, std::int16_t from, std::int16_t to) {
    const Bytes& data = Corpus(kText);
    MemoryFile output;
    CodecContext& codecs = Codecs();
    const CodecOptions kept = codecs.options;
    codecs.options.transfrom = from;
    codecs.options.transto = to;
    for (auto _ : state) {
        FdSink sink(output.Rewound());
        CrlfStart(codecs);
        for (std::size_t at = 0; at < data.size(); at += PAKBUFSIZ) {
            crlf(codecs, sink, data.data() + at, std::min(PAKBUFSIZ, data.size() - at));
        }
        CrlfFinish(codecs, sink);
    }
    codecs.options = kept;
    Throughput(state, data.size());
}

void BM_CalcCRC(benchmark::State& state) {
    const Bytes& data = Corpus(kBinary);
    for (auto _ : state) benchmark::DoNotOptimize(CalcCRC(0, data.data(), data.size()));
    Throughput(state, data.size());
}

// The files of an 800 KB ProDOS volume (133 files in 22 folders) listed and
// every fork read into one memory file, the image held in memory or in a
// file; and the same image copied whole into the memory file, as the
// extraction of the image alone writes it: what reading the volume adds.
const Bytes& CollectionImage() {
    static const Bytes image = [] {
        const std::string bytes = fixture::CollectionVolume().Build();
        return Bytes(bytes.begin(), bytes.end());
    }();
    return image;
}

void BM_volume_files(benchmark::State& state, bool in_file) {
    const Bytes& image = CollectionImage();
    MemoryFile file(image);
    MemoryFile output;
    for (auto _ : state) {
        MemorySource in_memory(image.data(), image.size());
        FdSource on_disk(file.Rewound());
        const Volume volume = OpenVolume(in_file ? static_cast<ByteSource&>(on_disk) : in_memory, SectorOrder::kProdos);
        FdSink sink(output.Rewound());
        for (std::size_t i = 0; i < volume.entries.size(); ++i) ReadFork(volume, i, Fork::kData, sink);
    }
    Throughput(state, image.size());
}

void BM_volume_image(benchmark::State& state) {
    const Bytes& image = CollectionImage();
    MemoryFile file(image);
    MemoryFile output;
    Bytes buffer(PAKBUFSIZ);
    for (auto _ : state) {
        const int from = file.Rewound();
        const int to = output.Rewound();
        ssize_t got;
        while ((got = ::read(from, buffer.data(), buffer.size())) > 0) WriteFull(to, buffer.data(), static_cast<std::size_t>(got));
    }
    Throughput(state, image.size());
}

BENCHMARK_CAPTURE(BM_pack_collection, lzw1, kFormatLzw1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pack_collection, compress12, kFormatCompress12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pack_collection, compress16, kFormatCompress16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pak_SHK, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pak_SHK, binary, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pak_LZW2, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pak_LZW2, binary, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SHK, lzw1_text, kText, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SHK, lzw1_binary, kBinary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SHK, lzw2_text, kText, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SHK, lzw2_binary, kBinary, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_compress, 12_text, kText, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_compress, 12_binary, kBinary, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_compress, 16_text, kText, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_compress, 16_binary, kBinary, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_decompress, 12_text, kText, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_decompress, 12_binary, kBinary, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_decompress, 16_text, kText, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_u_decompress, 16_binary, kBinary, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SQU, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unpak_SQU, binary, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_crlf, none, -1, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_crlf, cr_to_crlf, 0, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_crlf, crlf_to_cr, -1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_crlf, lf_to_cr, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcCRC)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_volume_files, from_memory, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_volume_files, from_file, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_volume_image)->Unit(benchmark::kMicrosecond);

// The report goes to the original standard output through std::cout; the
// C stream stdout, on which the LZW/1 compressor turns its progress mark,
// is sent to /dev/null.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~DescriptorBuffer() override { sync(); }

protected:
    int overflow(int c) override {
        if (sync() != 0) return traits_type::eof();
        if (c != traits_type::eof()) sputc(static_cast<char>(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
        const bool written = WriteFull(fd_, pbase(), count) == static_cast<ssize_t>(count);
        setp(buffer_, buffer_ + sizeof buffer_);
        return written ? 0 : -1;
    }

private:
    int fd_;
    char buffer_[4096];
};

}  // namespace
}  // namespace tarlo::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::cout.flush();
    std::fflush(stdout);
    const int report_fd = ::dup(STDOUT_FILENO);
    if (report_fd < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("stdout");
        return 1;
    }
    tarlo::bench::DescriptorBuffer report(report_fd);
    std::streambuf* const original = std::cout.rdbuf(&report);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout.flush();
    std::cout.rdbuf(original);
    return 0;
}
