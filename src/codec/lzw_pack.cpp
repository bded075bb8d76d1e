// pak_SHK: 4,096-byte blocks, run-length encoded, LZW-coded with a fresh
// table each, written as chunks into the archive; stored instead when the
// stream would grow longer than the file.
#include "codec/lzw_pack.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/branchless.h"
#include "base/byteorder.h"
#include "base/crc.h"
#include "codec/dispatch.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

const char* const procName = "pak_SHK";

// Code width by the next code number N shifted right by 8.
constexpr onebyt bit_tab[16] = {0, 9, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12};

// Where the codes of each width end, by their place in the chunk: the k-th
// code is as wide as bit_tab makes N = 257 + k.
constexpr std::size_t kWidthEnds[4] = {255, 767, 1791, SIZE_MAX};

// The codes of one chunk may fill this many bytes and no more.
constexpr unsigned kMaxCodeBits = 8 * kChunkSize;

// How many codes fit in kMaxCodeBits, each as wide as its N makes it.
constexpr std::size_t CodesThatFit() {
    unsigned bits = 0;
    std::size_t count = 0;
    while (bits + bit_tab[(257 + count) >> 8] <= kMaxCodeBits) bits += bit_tab[(257 + count++) >> 8];
    return count;
}

// Where the run-length form is built in the context's transfer buffer.
constexpr std::size_t kRleOffset = kChunkSize + 1;

constexpr int kChunksPerSpin = 15;

// High bit set in each byte of x that is zero, and nowhere else.
std::uint64_t ZeroBytes(std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

int do_RLE(const onebyt* block, onebyt* out) {
    const onebyt* end = block + kChunkSize;
    onebyt* next = out;
    const onebyt* p = block;
    for (;;) {
        // Most bytes of most blocks start no run of 4 and are not the
        // escape byte: such a byte and the 1 to 3 like it that follow stand
        // for themselves. Sixteen (or eight) of them are tested and copied
        // at once; when one of them is special, the bytes before it are kept
        // and the byte loop below takes it. The test reads 3 bytes further,
        // so a run of 4 that crosses the last byte is seen too, and no run
        // of 4 ever spans the end of a copy.
#if defined(__SSE2__)
        const __m128i escapes = _mm_set1_epi8(static_cast<char>(kRleEscape));
        while (end - p >= 19) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i same1 = _mm_cmpeq_epi8(here, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
            const __m128i same2 = _mm_cmpeq_epi8(here, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)));
            const __m128i same3 = _mm_cmpeq_epi8(here, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3)));
            const __m128i special =
                _mm_or_si128(_mm_and_si128(_mm_and_si128(same1, same2), same3), _mm_cmpeq_epi8(here, escapes));
            // The output has room: it is at most twice the input taken, and
            // 19 bytes of input remain.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(next), here);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (mask != 0) {
                const int ordinary = std::countr_zero(mask);
                next += ordinary;
                p += ordinary;
                break;
            }
            next += 16;
            p += 16;
        }
#endif
        while (end - p >= 11) {
            const std::uint64_t here = GetLE64(p);
            const std::uint64_t run_of_4 =
                ZeroBytes(here ^ GetLE64(p + 1)) & ZeroBytes(here ^ GetLE64(p + 2)) & ZeroBytes(here ^ GetLE64(p + 3));
            const std::uint64_t special = run_of_4 | ZeroBytes(here ^ 0xDBDBDBDBDBDBDBDBull);
            if (special != 0) break;
            std::memcpy(next, p, 8);
            next += 8;
            p += 8;
        }
        if (p == end) break;

        const onebyt c = *p;
        const onebyt* q = p + 1;
        while (q < end && *q == c) ++q;
        std::size_t run = static_cast<std::size_t>(q - p);
        p = q;
        if (run >= 4) {
            for (; run > 256; run -= 256) {
                *next++ = kRleEscape;
                *next++ = c;
                *next++ = 0xFF;
            }
            *next++ = kRleEscape;
            *next++ = c;
            *next++ = static_cast<onebyt>(run - 1);
        } else if (c == kRleEscape) {
            // The escape byte can never stand for itself.
            *next++ = kRleEscape;
            *next++ = kRleEscape;
            *next++ = static_cast<onebyt>(run - 1);
        } else {
            for (; run > 0; --run) *next++ = c;
        }
    }
    return static_cast<int>(next - out);
}

LzwPacker::LzwPacker() : in_(Malloc(kInputSize)), out_(Malloc(kOutputSize)) {
    for (unsigned c = 0; c < 256; ++c) {
        byteSpread_[c] = Spread(c);
        byteHome_[c] = ((c + 1) * kGoldenRatio32) >> (32 - kBucketBits);
        byteTags_[c] = (std::uint64_t{1} << 32 | 1) * ((c << kDistanceBits) | 1);
    }
    ClearTab();
}

void LzwPacker::ClearTab() {
    buckets_.fill(0);
    if (++stamp_ > kStamps) {
        pairs_.fill(0);
        stamp_ = 1;
    }
}

// Looks a string (its key: c and the home bucket) up beyond its home
// bucket, whose two slots hold other strings, and enters it where the
// search ends when it is new.
LzwPacker::Step LzwPacker::Probe(unsigned c, unsigned bucket, std::uint32_t tag, std::uint32_t fresh) {
    for (;;) {
        bucket = (bucket + 1) & (kBuckets - 1);
        ++tag;
        const std::uint64_t pair = buckets_[bucket];
        const auto first = static_cast<std::uint32_t>(pair);
        const auto second = static_cast<std::uint32_t>(pair >> 32);
        if ((first & kKeyBits) == tag) return {first >> kSpreadShift, false};
        if (first == 0) {
            buckets_[bucket] = fresh | tag;
            break;
        }
        if ((second & kKeyBits) == tag) return {second >> kSpreadShift, false};
        if (second == 0) {
            buckets_[bucket] = pair | (static_cast<std::uint64_t>(fresh | tag) << 32);
            break;
        }
    }
    return {byteSpread_[c], true};
}

// For chunks whose strings run long (text, code): about half the lookups
// find their string, which no branch predicts, so the loop has no branch on
// it. Every string, one byte long or longer, is looked up in the buckets;
// both slots of the home bucket are checked at once, and what is found
// decides the next step through conditional moves. A new string goes into
// the first slot, moving what was there to the second. Only a full home
// bucket without the string leaves that path, for Probe.
std::size_t LzwPacker::CodeDense(const onebyt* data, int count) {
    twobyt* const first = codes_.data();
    twobyt* out = first;
    std::uint32_t fresh = Spread(257) << kSpreadShift;  // the next code's entry, without its key
    std::uint32_t spread = byteSpread_[data[0]];         // the pending string's
    const onebyt* p = data + 1;
    const onebyt* const end = data + count;
    // The test for too many codes is made every kDenseStretch bytes; the
    // codes always fit in codes_, which holds one for every byte.
    constexpr std::ptrdiff_t kDenseStretch = 256;
    while (p < end && static_cast<std::size_t>(out - first) <= kMostCodes) {
        const onebyt* const stretchEnd = end - p > kDenseStretch ? p + kDenseStretch : end;
        for (; p < stretchEnd; ++p) {
            const unsigned c = *p;
            const unsigned home = spread ^ byteHome_[c];
            const std::uint64_t pair = buckets_[home];
            // Each slot's key bits are zero where it holds the string. Both
            // are below 2^20, so their product is zero exactly when one of
            // them is.
            const std::uint64_t differences = pair ^ byteTags_[c];
            const std::uint64_t miss0 = differences & kKeyBits;
            const std::uint64_t miss1 = (differences >> 32) & kKeyBits;
            const std::uint32_t isNew = Opaque(miss0 * miss1 != 0);
            const auto tag = static_cast<std::uint32_t>(byteTags_[c]);
            if (isNew & ((pair >> 32) != 0)) [[unlikely]] {
                const Step step = Probe(c, home, tag, fresh);
                if (step.isNew) {
                    *out++ = static_cast<twobyt>(spread);
                    fresh += kSpreadStep;
                }
                spread = step.spread;
                continue;
            }
            *out = static_cast<twobyt>(spread);
            out += isNew;
            buckets_[home] = SelectIf(isNew, (pair << 32) | fresh | tag, pair);
            fresh += kSpreadStep & (0u - isNew);
            std::uint32_t next = byteSpread_[c];
            next = SelectIfClear(differences, std::uint64_t{kKeyBits} << 32,
                                 static_cast<std::uint32_t>(pair >> (32 + kSpreadShift)), next);
            next = SelectIfClear(differences, kKeyBits, static_cast<std::uint32_t>(pair) >> kSpreadShift, next);
            spread = next;
        }
    }
    *out = static_cast<twobyt>(spread);
    return static_cast<std::size_t>(out - first);
}

// For chunks where most bytes start a new string (data that hardly
// compresses): the branches predict well there, and a string of two bytes,
// the one looked up after every code, has a table of its own, reached with
// one load.
std::size_t LzwPacker::CodeSparse(const onebyt* data, int count) {
    twobyt* const first = codes_.data();
    twobyt* out = first;
    twobyt* const limit = first + kMostCodes;
    std::uint64_t* const buckets = buckets_.data();
    twobyt* const pairs = pairs_.data();
    const unsigned stamp = stamp_ << 12;
    std::uint32_t fresh = Spread(257) << kSpreadShift;
    unsigned single = data[0];     // the pending string while it is one byte
    std::uint32_t spread = 0;      // the pending string's once it is longer
    bool isSingle = true;
    for (const onebyt *p = data + 1, *end = data + count; p < end; ++p) {
        const unsigned c = *p;
        if (isSingle) {
            twobyt& pair = pairs[(single << 8) | c];
            if ((pair & 0xF000) == stamp) {
                spread = pair & 0xFFF;
                isSingle = false;
                continue;
            }
            *out++ = static_cast<twobyt>(byteSpread_[single]);
            if (out > limit) break;
            pair = static_cast<twobyt>(stamp | (fresh >> kSpreadShift));
            fresh += kSpreadStep;
            single = c;
            continue;
        }
        const unsigned home = spread ^ byteHome_[c];
        const std::uint32_t tag = (c << kDistanceBits) | 1;
        const std::uint64_t pair = buckets[home];
        const auto slot0 = static_cast<std::uint32_t>(pair);
        const auto slot1 = static_cast<std::uint32_t>(pair >> 32);
        if ((slot0 & kKeyBits) == tag) {
            spread = slot0 >> kSpreadShift;
            continue;
        }
        if ((slot1 & kKeyBits) == tag) {
            spread = slot1 >> kSpreadShift;
            continue;
        }
        if (slot0 == 0) {
            buckets[home] = fresh | tag;
        } else if (slot1 == 0) {
            buckets[home] = pair | (static_cast<std::uint64_t>(fresh | tag) << 32);
        } else {
            const Step step = Probe(c, home, tag, fresh);
            if (!step.isNew) {
                spread = step.spread;
                continue;
            }
        }
        *out++ = static_cast<twobyt>(spread);
        if (out > limit) break;
        fresh += kSpreadStep;
        single = c;
        isSingle = true;
    }
    *out = static_cast<twobyt>(isSingle ? byteSpread_[single] : spread);
    return static_cast<std::size_t>(out - first);
}

int LzwPacker::do_LZW(const onebyt* data, int count, onebyt* out) {
    static_assert(kMostCodes == CodesThatFit());
    static_assert(bit_tab[(257 + kWidthEnds[0] - 1) >> 8] == 9 && bit_tab[(257 + kWidthEnds[0]) >> 8] == 10);
    static_assert(bit_tab[(257 + kWidthEnds[1] - 1) >> 8] == 10 && bit_tab[(257 + kWidthEnds[1]) >> 8] == 11);
    static_assert(bit_tab[(257 + kWidthEnds[2] - 1) >> 8] == 11 && bit_tab[(257 + kWidthEnds[2]) >> 8] == 12);
    if (count <= 0) return 0;
    // The codes before the last; the last one is not counted yet. Both
    // coders stop as soon as there are more than kMostCodes.
    const std::size_t emitted = dense_ ? CodeDense(data, count) : CodeSparse(data, count);
    // The next chunk is most likely like this one.
    dense_ = emitted * 5 < static_cast<std::size_t>(count) * 3;
    // A code before the last that did not fit fails the chunk; the last
    // one alone is told apart.
    if (emitted > kMostCodes) return -1;
    if (emitted == kMostCodes) return kLastCodeTooLong;
    const std::size_t total = emitted + 1;

    // Then the bits: the codes are turned back from spread (eight or more
    // at a time), and packed from bit 0 up into a 64-bit accumulator, two
    // of the same width at a time, which after each pair is stored whole at
    // the first byte not yet complete; the stores reach at most 7 bytes past
    // the last.
    twobyt* const codes = codes_.data();
    for (std::size_t k = 0; k < total; ++k) codes[k] = static_cast<twobyt>(Unspread(codes[k]));
    std::uint64_t accumulator = 0;
    unsigned held_bits = 0;
    std::size_t stored = 0;
    auto put = [&](std::uint64_t bits, unsigned width) {
        accumulator |= bits << held_bits;
        held_bits += width;
        PutLE64(out + stored, accumulator);
        const unsigned complete = held_bits >> 3;
        stored += complete;
        accumulator >>= 8 * complete;
        held_bits &= 7;
    };
    std::size_t k = 0;
    for (unsigned width = 9; k < total; ++width) {
        const std::size_t widthEnd = std::min(total, kWidthEnds[width - 9]);
        for (; k + 2 <= widthEnd; k += 2) put(codes[k] | (std::uint64_t{codes[k + 1]} << width), 2 * width);
        if (k < widthEnd) put(codes[k++], width);
    }
    // The last byte's bits above the last code are zero.
    return static_cast<int>(stored + (held_bits > 0 ? 1 : 0));
}

// Adds bytes to the output waiting to be written; header marks a chunk header.
void LzwPacker::Output(ByteSink& archive, const onebyt* bytes, std::size_t count, bool header) {
    if (kOutputSize - out_fill_ < count) FlushOutput(archive);
    if (header) header_spans_.emplace_back(out_fill_, count);
    std::memcpy(out_.get() + out_fill_, bytes, count);
    out_fill_ += count;
}

// Writes the waiting output, and turns the progress mark for the chunks in
// it that earned a turn. Everything happens as if every header and every
// chunk's data had been written by itself: a failure is reported as the
// write of the piece that holds the first byte not written, after the turns
// of the chunks written before it.
void LzwPacker::FlushOutput(ByteSink& archive) {
    const ssize_t written = archive.Write(out_.get(), out_fill_);
    const std::size_t done = written > 0 ? static_cast<std::size_t>(written) : 0;
    for (std::size_t end : spin_after_) {
        if (end <= done) context_->Spin();
    }
    if (done != out_fill_) {
        for (const auto& [offset, length] : header_spans_) {
            if (done >= offset && done < offset + length) Fatal("Dest hdr write failed", procName);
        }
        Fatal("Dest write failed", procName);
    }
    out_fill_ = 0;
    header_spans_.clear();
    spin_after_.clear();
}

PackResult LzwPacker::Pack(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length) {
    context_ = &context;
    onebyt* const buffer = context.buffer();
    off_t srcposn = source.Tell();
    if (srcposn < 0) Fatal("Bad seek (srcposn)", procName);
    off_t startposn = archive.Tell();
    if (startposn < 0) Fatal("Bad seek (startposn)", procName);

    // Room for the stream header, written once the CRC is known.
    archive.Seek(startposn + 4);
    std::uint64_t comp_len = 4;  // wide, so that it cannot wrap near 4 GB
    out_fill_ = 0;
    header_spans_.clear();
    spin_after_.clear();

    // The source is read kInputSize bytes at a time; blocks are taken from
    // there, and their run-length form is built in the transfer buffer.
    onebyt* const input = in_.get();
    std::size_t in_fill = 0;  // bytes of input read
    std::size_t in_used = 0;  // bytes of input taken as blocks
    onebyt* rle = buffer + kRleOffset;
    twobyt crc = 0;
    fourbyt remaining = length;  // bytes of the source not yet taken
    int chunks = 0;
    bool last = false;
    while (!last) {
        std::size_t take = kChunkSize;
        if (remaining <= static_cast<fourbyt>(kChunkSize)) {
            take = remaining;
            last = true;
        }
        if (in_fill - in_used < take) {
            // Whatever is left of a block read in part stays in front.
            const std::size_t kept = in_fill - in_used;
            std::memmove(input, input + in_used, kept);
            const std::size_t wanted = std::min<std::size_t>(kInputSize, remaining) - kept;
            const ssize_t got = source.Read(input + kept, wanted);
            in_fill = kept + (got > 0 ? static_cast<std::size_t>(got) : 0);
            in_used = 0;
            if (in_fill < take) {
                // What was packed so far reaches the archive first, as it
                // would have with every block read and written by itself.
                FlushOutput(archive);
                Fatal("Source read failed", procName);
            }
        }
        onebyt* const block = input + in_used;
        in_used += take;
        // The last block is padded with zeros; an empty file still gives one block.
        if (last) std::memset(block + take, 0, kChunkSize - take);
        remaining -= static_cast<fourbyt>(take);
        crc = CalcCRC(crc, block, kChunkSize);

        int rle_len = do_RLE(block, rle);
        const onebyt* chosen = rle;
        if (rle_len >= kChunkSize) {
            // An RLE length of exactly 4,096 tells the decoder the bytes are raw.
            chosen = block;
            rle_len = kChunkSize;
        }
        ClearTab();
        int lzw_len = do_LZW(chosen, rle_len, lbuf_);

        const onebyt* data = lbuf_;
        int data_len = lzw_len;
        onebyt lzw_flag = 1;
        if (lzw_len < 0 || lzw_len > rle_len) {
            data = chosen;
            data_len = rle_len;
            lzw_flag = 0;
        }

        const onebyt header[3] = {static_cast<onebyt>(rle_len & 0xFF), static_cast<onebyt>(rle_len >> 8), lzw_flag};
        Output(archive, header, sizeof header, true);
        comp_len += 3 + static_cast<unsigned>(data_len);
        // Headers included, the stream may be as long as the file but no longer.
        if (comp_len > length) {
            FlushOutput(archive);
            return StoreInstead(context, source, archive, length, srcposn, startposn, procName);
        }
        Output(archive, data, static_cast<std::size_t>(data_len), false);
        if (++chunks == kChunksPerSpin) {
            chunks = 0;
            spin_after_.push_back(out_fill_);  // turns once this chunk is written
        }
    }
    FlushOutput(archive);

    off_t endposn = archive.Tell();
    if (endposn < 0) Fatal("Bad seek (now)", procName);
    if (!archive.Seek(startposn)) Fatal("Bad seek (to4)", procName);
    const onebyt stream_header[4] = {static_cast<onebyt>(crc & 0xFF), static_cast<onebyt>(crc >> 8), 0, kRleEscape};
    if (archive.Write(stream_header, sizeof stream_header) != static_cast<ssize_t>(sizeof stream_header)) {
        Fatal("Dest hdr write failed", procName);
    }
    if (!archive.Seek(endposn)) Fatal("Bad seek (last)", procName);

    if (static_cast<std::uint64_t>(endposn - startposn) != comp_len) {
        context.Tell(Notice{.kind = NoticeKind::kPackedLengthDiffers,
                            .number = static_cast<long long>(comp_len),
                            .other = endposn,
                            .third = startposn});
    }
    return {kFormatLzw1, static_cast<fourbyt>(comp_len)};
}

PackResult StoreInstead(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, off_t srcposn,
                        off_t startposn, const char* procedure) {
    context.Progress(Step::kStoring);
    if (!source.Seek(srcposn)) Fatal("Bad seek (srcposn in bad_compress)", procedure);
    if (!archive.Seek(startposn)) Fatal("Bad seek (startposn in bad_compress)", procedure);
    // Whatever the abandoned stream wrote beyond the stored bytes stays;
    // the caller's next write or its final truncation deals with it.
    FCopy(context, source, archive, length, 0);
    return {kFormatStored, length};
}

PackResult pak_SHK(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length) {
    // One packer, and so one table, for the context's life.
    return context.state<LzwPacker>(CodecSlot::kLzwPacker).Pack(context, source, archive, length);
}

}  // namespace tarlo
