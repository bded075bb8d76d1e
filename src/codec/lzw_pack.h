// The ShrinkIt Dynamic LZW Type I (LZW/1) compressor: pak_SHK, and the
// run-length encoder, hashed string table and bit writer it is built from.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/fatal.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/pack_result.h"
#include "codec/spread.h"

namespace tarlo {

// Compresses length bytes of source (positioned at its first byte) into the
// archive at its current position. Returns method 2 when an LZW/1 stream was
// written, 0 when the data was stored instead because the stream would have
// been longer than the data, with the bytes written; the archive is left
// just behind them. The packer's tables are the context's.
PackResult pak_SHK(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length);

// An LZW packer's way out when its stream would be longer than the data:
// the source from srcposn is stored at the archive's startposn instead (the
// step "storing..." when verbose). Returns method 0, the stored method, and
// length; failures are reported for procedure.
PackResult StoreInstead(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, off_t srcposn,
                        off_t startposn, const char* procedure);

// Every chunk stands for this many bytes of the file.
inline constexpr int kChunkSize = 4096;

// The escape byte of the run-length encoding: E, c, n is n + 1 copies of c.
inline constexpr onebyt kRleEscape = 0xDB;

// Run-length encodes one kChunkSize-byte block into out and returns the
// number of bytes written: up to 8,192 (every other byte an escape).
int do_RLE(const onebyt* block, onebyt* out);

// LZW/1 coding of single chunks. The string table is allocated once and
// emptied before every chunk; the codes of every chunk start on a byte
// boundary.
class LzwPacker : public CodecState {
public:
    static constexpr std::size_t kLbufSize = 4103;   // one chunk's codes, at most 4,096 bytes, plus slack
    static constexpr int kLastCodeTooLong = 4098;    // do_LZW: only the final code did not fit

    LzwPacker();

    // Empties the string table.
    void ClearTab();

    // Greedy LZW over count bytes of data into out (at least kLbufSize
    // bytes). Returns the number of bytes of codes, -1 when they do not fit
    // in 4,096 bytes, or kLastCodeTooLong when only the last one does not.
    // The table must have been cleared.
    int do_LZW(const onebyt* data, int count, onebyt* out);

    // The whole of pak_SHK, with this packer's table and buffers.
    PackResult Pack(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length);

private:
    // Codes are handled spread, over the 12-bit values; the bit writer
    // turns them back.
    using ChunkSpread = CodeSpread<12, kGoldenRatio32>;
    static constexpr std::uint32_t kSpread = ChunkSpread::kMultiplier;
    static constexpr std::uint32_t Spread(std::uint32_t code) { return ChunkSpread::Spread(code); }
    static constexpr std::uint32_t Unspread(std::uint32_t spread) { return ChunkSpread::Unspread(spread); }

    // The string table is kBuckets buckets of two slots. The string of
    // prefix P and last byte c has its home bucket at Spread(P) XOR
    // byteHome_[c], or the first bucket after it with a free slot. A slot
    // holds, for a given c, a key that tells its string from every other
    // that can reach it: c and the distance from the home bucket give the
    // home bucket, which gives P. So one load both finds and checks it.
    //   bits 20-31 Spread(code), 12-19 c, 0-11 distance + 1 (0: empty)
    // A chunk makes fewer than 2,970 strings, so no distance passes 1,485.
    static constexpr unsigned kBucketBits = 12;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
    static constexpr unsigned kSpreadShift = 20;
    static constexpr unsigned kDistanceBits = 12;
    static constexpr std::uint32_t kKeyBits = (std::uint32_t{1} << kSpreadShift) - 1;
    static constexpr std::uint32_t kSpreadStep = kSpread << kSpreadShift;  // from one code's entry to the next's

    // The two-byte strings of CodeSparse have a table of their own: by
    // first byte << 8 | second byte, the spread code under the stamp (1 to
    // kStamps) of the chunk that made it. A stamp of an earlier chunk means
    // no entry, so emptying it takes a new stamp, and a real clear only
    // every kStamps chunks.
    static constexpr unsigned kStamps = 15;

    // The most codes that fit in 4,096 bytes: 255 of 9 bits, 512 of 10,
    // 1,024 of 11 and 1,174 of 12.
    static constexpr std::size_t kMostCodes = 2965;

    // How a search beyond the home bucket ended: the pending string's next
    // spread code, and whether the string was new (and has been entered).
    struct Step {
        std::uint32_t spread;
        bool isNew;
    };
    Step Probe(unsigned c, unsigned bucket, std::uint32_t tag, std::uint32_t fresh);

    // The two ways of finding the codes of one chunk into codes_, spread:
    // both give the same codes, and stop once there are more than
    // kMostCodes. They return how many there are before the last one.
    std::size_t CodeDense(const onebyt* data, int count);
    std::size_t CodeSparse(const onebyt* data, int count);

    // The source is read, and chunks are gathered and written, in large
    // pieces. The input is a whole number of blocks.
    static constexpr std::size_t kInputSize = 16 * kChunkSize;
    static constexpr std::size_t kOutputSize = 64 * 1024;

    void Output(ByteSink& archive, const onebyt* bytes, std::size_t count, bool header);
    void FlushOutput(ByteSink& archive);

    CodecContext* context_ = nullptr;  // the one Pack works for

    std::array<std::uint64_t, kBuckets> buckets_{};
    std::array<twobyt, 256 * 256> pairs_{};  // stamp << 12 | spread code, by first << 8 | second byte
    unsigned stamp_ = 0;                     // the current chunk's
    std::array<std::uint32_t, 256> byteSpread_{};  // a byte's own code, spread
    std::array<std::uint32_t, 256> byteHome_{};    // a byte's part of the home buckets
    std::array<std::uint64_t, 256> byteTags_{};    // the key bits of a byte's strings at their home, in both slots
    bool dense_ = true;                            // how the next chunk is coded
    std::array<twobyt, kChunkSize> codes_{};  // one chunk's codes, spread, before they are packed
    onebyt lbuf_[kLbufSize];
    Buffer in_;

    // The output waiting to be written, where its chunk headers lie in it
    // (so that a failed write is reported as the header or data write it
    // is), and the ends of the chunks after which the progress mark turns.
    Buffer out_;
    std::size_t out_fill_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> header_spans_;  // offset, length
    std::vector<std::size_t> spin_after_;
};

}  // namespace tarlo
