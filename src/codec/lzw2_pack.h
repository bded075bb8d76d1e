// The ShrinkIt Dynamic LZW Type II (LZW/2) compressor, writing the streams
// GS/ShrinkIt itself writes: volume byte 0xFE; 1 to 3 bytes left after a
// long run's escape codes written plain; the string table carried from chunk
// to chunk, without the entry the decoder makes across a chunk boundary; and
// the table cleared (code 256) once entry 4,093 is made. Every LZW-coded
// chunk's header word is followed by the chunk's whole length; a chunk that
// LZW does not shrink goes through the run-length stage only, and the table
// starts afresh after it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "codec/pack_result.h"

namespace tarlo {

// Compresses length bytes of source (positioned at its first byte) into the
// archive at its current position. Returns method 3 when an LZW/2 stream
// was written, 0 when the data was stored instead because the stream would
// have been longer, with the bytes written; the archive is left just behind
// them. The stream carries no check value: the record's thread_crc covers
// the data. The packer's table is the context's.
PackResult pak_LZW2(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length);

// The run-length stage of LZW/2: do_RLE's, except that the 1 to 3 bytes a
// run has left after its 256-byte escape codes stand for themselves (the
// escape byte excepted). Encodes one kChunkSize-byte block into out (room
// for 8,192 bytes) and returns the number of bytes written.
int do_RLE_2(const onebyt* block, onebyt* out);

// LZW/2 coding with a table that lives from chunk to chunk.
class Lzw2Coder {
public:
    Lzw2Coder();

    // A new table: N = 257, and the next code is a first code.
    void Reset();

    // Codes count bytes onto the chunk's codes. The code the decoder reads
    // with N = 4,093 (making its last entry) is a single byte, and the clear
    // code 256 follows it, read with N = 4,094: in the same chunk, or first
    // in the next LZW chunk when the chunk ends there.
    void Code(const onebyt* data, std::size_t count);

    // The chunk's codes, ending on a byte boundary; the next chunk's codes
    // start on a fresh byte, and the table carries over to them.
    std::vector<onebyt> TakeChunk();

private:
    static constexpr unsigned kFirstCode = 257;
    static constexpr unsigned kLastEntry = 4093;
    static constexpr unsigned kClearAt = kLastEntry + 1;  // N when the clear code is read
    static constexpr unsigned kClearCode = 256;
    static constexpr std::size_t kSlots = 8192;  // at most 3,836 strings: never more than half full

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
    bool chunk_start_ = true;  // the next code is its chunk's first

    std::vector<onebyt> codes_;
    std::uint64_t accumulator_ = 0;
    unsigned bits_ = 0;
};

}  // namespace tarlo
