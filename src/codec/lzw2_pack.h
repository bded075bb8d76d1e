// The ShrinkIt Dynamic LZW Type II (LZW/2) compressor, in the form of
// GS/ShrinkIt's own streams: the string table carries over from chunk to
// chunk and is cleared (code 256) when its next code would pass 4,094; every
// LZW-coded chunk's header word is followed by the chunk's whole length in
// the stream; a chunk that LZW does not shrink goes through the run-length
// stage only, and the table starts afresh after it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/types.h"

namespace tarlo {

// Compresses length bytes of source (positioned at its first byte) into the
// archive at its current position. Returns 3 when an LZW/2 stream was
// written, 0 when the data was stored instead because the stream would have
// been longer; packedSize is set to the bytes written and the archive is
// left just behind them. buffer is pakbuf. The stream carries no check
// value: the record's thread_crc covers the data.
int pak_LZW2(int source, int archive, fourbyt length, onebyt* buffer);

// LZW/2 coding with a table that lives from chunk to chunk.
class Lzw2Coder {
public:
    Lzw2Coder();

    // A new table: N = 257, and the next code is a first code.
    void Reset();

    // Codes count bytes onto the chunk's codes, clearing the table (code
    // 256) before the code that would take the next code past 4,094.
    void Code(const onebyt* data, std::size_t count);

    // The chunk's codes, ending on a byte boundary; the next chunk's codes
    // start afresh.
    std::vector<onebyt> TakeChunk();

private:
    static constexpr unsigned kFirstCode = 257;
    static constexpr unsigned kLastCode = 4094;
    static constexpr unsigned kClearCode = 256;
    static constexpr std::size_t kSlots = 8192;  // at most 3,838 strings: never more than half full

    void Put(unsigned code);
    // The code of the string prefix + c, or 0 when the table has none.
    unsigned Find(unsigned prefix, onebyt c) const;
    void Define(unsigned prefix, onebyt c, unsigned code);

    // Slot: the generation (stamp) that made it, the key prefix << 8 | c and
    // the code. A slot of an older generation is empty, so a reset takes a
    // new stamp instead of clearing the table.
    std::vector<std::uint64_t> slots_;
    std::uint32_t stamp_ = 0;
    unsigned next_ = kFirstCode;
    unsigned prev_ = 0;
    bool need_first_ = true;

    std::vector<onebyt> codes_;
    std::uint64_t accumulator_ = 0;
    unsigned bits_ = 0;
};

}  // namespace tarlo
