// The ShrinkIt Dynamic LZW Type I (LZW/1) compressor: pak_SHK, and the
// run-length encoder, hashed string table and bit writer it is built from.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/types.h"

namespace tarlo {

// Compresses length bytes of source (positioned at its first byte) into the
// archive at its current position. Returns 2 when an LZW/1 stream was
// written, 0 when the data was stored instead because the stream would have
// been longer than the data; packedSize is set to the bytes written and the
// archive is left just behind them. buffer is pakbuf (PAKBUFSIZ bytes).
int pak_SHK(int source, int archive, fourbyt length, onebyt* buffer);

// An LZW packer's way out when its stream would be longer than the data:
// the source from srcposn is stored at the archive's startposn instead
// ("storing..." when verbose). Returns 0, the stored method, with
// packedSize set; failures are reported for procedure.
int StoreInstead(int source, int archive, fourbyt length, onebyt* buffer, off_t srcposn, off_t startposn,
                 const char* procedure);

// Every chunk stands for this many bytes of the file.
inline constexpr int kChunkSize = 4096;

// The escape byte of the run-length encoding: E, c, n is n + 1 copies of c.
inline constexpr onebyt kRleEscape = 0xDB;

// Run-length encodes one kChunkSize-byte block into out and returns the
// number of bytes written: up to 8,192 (every other byte an escape).
int do_RLE(const onebyt* block, onebyt* out);

// LZW/1 coding of single chunks. The string table is allocated once and
// cleared before every chunk; the codes of every chunk start on a byte
// boundary.
class LzwPacker {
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
    int Pack(int source, int archive, fourbyt length, onebyt* buffer);

private:
    // The string table has two parts. A string of two bytes, the one looked
    // up after every code written, has its own entry in pairs_, found with
    // one load: its code, under the stamp (1 to kStamps) of the chunk that
    // made it. A stamp of an earlier chunk means no entry, so clearing the
    // pairs takes a new stamp, and a real clear only every kStamps chunks.
    //
    // Longer strings go into htab_, at the slot a multiplicative hash of
    // their key gives (the key's product with 2^32 / golden ratio, top 13
    // bits), or the next free one after it; the table is at most half full
    // (a chunk makes fewer than 3,700 strings). A slot holds the string's
    // key (prefix << 8 | suffix) above its 12-bit code, or kEmptySlot.
    static constexpr unsigned kStamps = 15;
    static constexpr std::size_t kTableSize = 8192;
    // The most codes that fit in 4,096 bytes: 255 of 9 bits, 512 of 10,
    // 1,024 of 11 and 1,174 of 12.
    static constexpr std::size_t kMostCodes = 2965;
    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;  // no key is 0xFFFFF: prefixes stay below 4,095

    // The source is read, and chunks are gathered and written, in large
    // pieces. The input is a whole number of blocks.
    static constexpr std::size_t kInputSize = 16 * kChunkSize;
    static constexpr std::size_t kOutputSize = 64 * 1024;

    void Output(int archive, const onebyt* bytes, std::size_t count, bool header);
    void FlushOutput(int archive);

    Buffer table_storage_;  // the allocation behind htab_
    std::uint32_t* htab_;
    std::array<twobyt, 256 * 256> pairs_{};  // stamp << 12 | code, by prefix << 8 | suffix
    unsigned stamp_ = 0;                     // the current chunk's
    std::array<twobyt, kChunkSize> codes_{};  // one chunk's codes before they are packed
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
