// The ShrinkIt Dynamic LZW Type I (LZW/1) compressor: pak_SHK, and the
// run-length encoder, hashed string table and bit writer it is built from.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>

#include "base/fatal.h"
#include "base/types.h"

namespace tarlo {

// Compresses length bytes of source (positioned at its first byte) into the
// archive at its current position. Returns 2 when an LZW/1 stream was
// written, 0 when the data was stored instead because the stream would have
// been longer than the data; packedSize is set to the bytes written and the
// archive is left just behind them. buffer is pakbuf (PAKBUFSIZ bytes).
int pak_SHK(int source, int archive, fourbyt length, onebyt* buffer);

// Every chunk stands for this many bytes of the file.
inline constexpr int kChunkSize = 4096;

// The escape byte of the run-length encoding: E, c, n is n + 1 copies of c.
inline constexpr onebyt kRleEscape = 0xDB;

// Run-length encodes one kChunkSize-byte block into out and returns the
// number of bytes written: up to 8,192 (every other byte an escape).
int do_RLE(const onebyt* block, onebyt* out);

// First probe of the string table for the suffix byte c:
// (c << 2) ^ ((c & 7) << 9), so that P ^ hashf[c] stays below 4,096.
inline constexpr std::array<twobyt, 256> hashf = [] {
    std::array<twobyt, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<twobyt>((c << 2) ^ ((c & 7) << 9));
    return table;
}();

// LZW/1 coding of single chunks with a hashed string table. The table is
// allocated once and cleared before every chunk; the bit writer starts
// afresh in every chunk, so each chunk's codes begin on a byte boundary.
class LzwPacker {
public:
    static constexpr std::size_t kHashSize = 5119;  // a prime, so every probe sequence visits all slots
    static constexpr std::size_t kLbufSize = 4103;   // one chunk's codes, at most 4,096 bytes, plus slack
    static constexpr int kLastCodeTooLong = 4098;    // do_LZW: only the final code did not fit

    LzwPacker();

    // Marks every slot of the string table empty.
    void ClearTab();

    // Greedy LZW over count bytes of data into out (at least 4,097 bytes).
    // Returns the number of bytes of codes, -1 when they do not fit in
    // 4,096 bytes, or kLastCodeTooLong when only the last one does not.
    // The table must have been cleared.
    int do_LZW(const onebyt* data, int count, onebyt* out);

    // Appends code with the width for the next code number N; returns 0, or
    // -1 (writing nothing) when the code would end beyond byte 4,096.
    int put_code(unsigned code, unsigned N, onebyt* out);

    // The whole of pak_SHK, with this packer's table and lbuf.
    int Pack(int source, int archive, fourbyt length, onebyt* buffer);

private:
    // A string of the table: the string of code prefix followed by suffix.
    // code 0 marks an empty slot; table codes start at 257.
    struct Slot {
        twobyt code;
        twobyt prefix;
        onebyt suffix;
    };

    int StoreInstead(int source, int archive, fourbyt length, onebyt* buffer, off_t srcposn, off_t startposn);

    Buffer storage_;  // the allocation behind htab_
    Slot* htab_;
    onebyt lbuf_[kLbufSize];
    unsigned s_at_byte_ = 0;  // byte of lbuf that receives the next bit
    unsigned s_at_bit_ = 0;   // low bits of that byte already used (0 to 7)
};

}  // namespace tarlo
