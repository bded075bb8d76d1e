// Throughput of the converters (bytes of input a second) and the time to
// write a hi-res and a super hi-res screen as PNG, on programs, text and
// screens made here: each converter is to manage 50 MB/s of input, and a
// hi-res screen's PNG 3 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.h"
#include "export/apple_text.h"
#include "export/applesoft.h"
#include "export/hires.h"
#include "export/integer_basic.h"
#include "export/pack_bytes.h"
#include "export/png_writer.h"
#include "export/super_hires.h"
#include "support/basic_tokenizer.h"

namespace tarlo::bench {
namespace {

// Input bytes a second, as bytes_per_second and as MB/s (10^6 bytes).
void Throughput(benchmark::State& state, std::size_t bytes) {
    const auto total = static_cast<double>(state.iterations() * bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}

// A program of about the size of a large one (some 30 KB), of the kinds of
// line programs are made of: statements, strings, REM, DATA, arithmetic.
std::string ProgramListing(bool integer) {
    const char* const kApplesoft[] = {
        "HOME: VTAB 5: HTAB 10: PRINT \"WELCOME TO THE DUNGEON OF DOOM\"",
        "FOR I = 1 TO 100: X(I) = INT ( RND (1) * 40) + 1: NEXT I",
        "IF X > 39 OR Y < 0 THEN GOSUB 2000: GOTO 100",
        "REM *** DRAW THE MAP, ROOM BY ROOM ***",
        "DATA 12,34,\"TREASURE\",56,78,\"SWORD\"",
        "A$ = LEFT$ (B$,3) + MID$ (C$,2,4): POKE 768, PEEK (769) + 1",
    };
    const char* const kInteger[] = {
        "PRINT \"WELCOME TO THE DUNGEON OF DOOM\": CALL -936",
        "FOR I=1 TO 100: X(I)=RND(40)+1: NEXT I",
        "IF X>39 THEN GOSUB 2000: GOTO 100",
        "REM *** DRAW THE MAP, ROOM BY ROOM ***",
        "COLOR= 5: PLOT 10,20: HLIN 0,39 AT 5: VLIN 0,39 AT 7",
        "POKE 768,PEEK(769)+1: A=B*C/D-E",
    };
    std::string listing;
    for (unsigned line = 0; line < 600; ++line) {
        listing += std::to_string(10 * (line + 1)) + " " + (integer ? kInteger : kApplesoft)[line % 6] + "\n";
    }
    return listing;
}

void BM_ListApplesoft(benchmark::State& state) {
    const fixture::Bytes program = fixture::TokenizeApplesoft(ProgramListing(false));
    for (auto _ : state) benchmark::DoNotOptimize(ListApplesoft(program, 0x0801));
    Throughput(state, program.size());
    state.counters["input"] = static_cast<double>(program.size());
}

void BM_ListIntegerBasic(benchmark::State& state) {
    const fixture::Bytes program = fixture::TokenizeIntegerBasic(ProgramListing(true));
    for (auto _ : state) benchmark::DoNotOptimize(ListIntegerBasic(program));
    Throughput(state, program.size());
    state.counters["input"] = static_cast<double>(program.size());
}

// 1 MB of text with high bits set, as the Apple II writes it.
void BM_ConvertAppleText(benchmark::State& state) {
    Bytes text = TextLike(1 << 20, 21);
    for (onebyt& byte : text) byte |= 0x80;
    for (auto _ : state) benchmark::DoNotOptimize(ConvertAppleText(text, true));
    Throughput(state, text.size());
}

// A hi-res screen: noise (the worst case for PNG's compression), or a
// picture-like screen of runs, patterns and a little noise.
Bytes HiresScreen(bool noise) {
    Bytes screen = BinaryLike(8192, 31);
    if (!noise) {
        for (std::size_t i = 0; i < screen.size(); ++i) {
            screen[i] = (i / 40) % 3 == 0 ? screen[i] : (i / 40) % 3 == 1 ? 0x55 | (i & 0x80) : 0x7F;
        }
    }
    return screen;
}

Bytes SuperHiresScreen(bool noise) {
    Bytes screen = BinaryLike(32768, 32);
    if (!noise) {
        for (std::size_t i = 0; i < 32000; ++i) screen[i] = (i / 160) % 3 == 0 ? screen[i] : onebyt(i / 480 * 17);
    }
    for (std::size_t y = 0; y < 200; ++y) screen[0x7D00 + y] = static_cast<onebyt>(y % 16);
    return screen;
}

void BM_DrawHires(benchmark::State& state, bool noise) {
    const Bytes screen = HiresScreen(noise);
    for (auto _ : state) benchmark::DoNotOptimize(DrawHires(screen));
    Throughput(state, screen.size());
}

void BM_ConvertHires(benchmark::State& state, bool noise) {
    const Bytes screen = HiresScreen(noise);
    std::size_t png_size = 0;
    for (auto _ : state) png_size = ConvertHires(screen).bytes.size();
    Throughput(state, screen.size());
    state.counters["png"] = static_cast<double>(png_size);
}

// PNG encoding alone, of a drawn screen.
void BM_WritePng(benchmark::State& state, const IndexedImage& image) {
    std::string png, failure;
    for (auto _ : state) {
        png.clear();
        WritePng(image, png, failure);
    }
    state.counters["png"] = static_cast<double>(png.size());
}
void BM_WritePng_hires(benchmark::State& state, bool noise) { BM_WritePng(state, DrawHires(HiresScreen(noise))); }
void BM_WritePng_super_hires(benchmark::State& state, bool noise) {
    BM_WritePng(state, DrawSuperHires(SuperHiresScreen(noise)));
}

void BM_DrawSuperHires(benchmark::State& state, bool noise) {
    const Bytes screen = SuperHiresScreen(noise);
    for (auto _ : state) benchmark::DoNotOptimize(DrawSuperHires(screen));
    Throughput(state, screen.size());
}

void BM_ConvertSuperHires(benchmark::State& state, bool noise) {
    const Bytes screen = SuperHiresScreen(noise);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertSuperHires(screen));
    Throughput(state, screen.size());
}

// A packed screen: runs of 64 bytes of each kind, one after another.
Bytes PackedScreen() {
    const Bytes screen = SuperHiresScreen(true);
    Bytes packed;
    for (std::size_t at = 0; at < screen.size(); at += 256) {
        packed.push_back(0x3F);
        packed.insert(packed.end(), screen.begin() + at, screen.begin() + at + 64);
        packed.insert(packed.end(), {0x8F, screen[at + 64], screen[at + 65], screen[at + 66], screen[at + 67]});
        packed.insert(packed.end(), {0x7F, screen[at + 128], 0xCF, screen[at + 192]});
    }
    return packed;
}

void BM_UnpackBytes(benchmark::State& state) {
    const Bytes packed = PackedScreen();
    Bytes screen(32768);
    for (auto _ : state) benchmark::DoNotOptimize(UnpackBytes(packed, screen));
    Throughput(state, packed.size());
}

void BM_ConvertPackedSuperHires(benchmark::State& state) {
    const Bytes packed = PackedScreen();
    for (auto _ : state) benchmark::DoNotOptimize(ConvertPackedSuperHires(packed));
    Throughput(state, packed.size());
}

BENCHMARK(BM_ListApplesoft)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListIntegerBasic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertAppleText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawHires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertHires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertHires, noise, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WritePng_hires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WritePng_hires, noise, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawSuperHires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertSuperHires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertSuperHires, noise, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WritePng_super_hires, picture, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertPackedSuperHires)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarlo::bench

BENCHMARK_MAIN();
