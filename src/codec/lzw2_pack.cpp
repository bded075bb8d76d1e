// pak_LZW2, its run-length stage and its coder. A code's string is defined
// the way the decoder defines it: reading any code but a first one, the
// decoder adds entry N as (previous code, first byte of this code's string).
// The coder adds the same entry just before it matches the next string,
// which lets it use code N itself, and carries the previous code across
// chunk boundaries as the decoder does.
#include "codec/lzw2_pack.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/fatal.h"
#include "codec/dispatch.h"
#include "codec/lzw_pack.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

const char* const procName = "pak_LZW2";
constexpr int kChunksPerSpin = 15;
constexpr onebyt kVolume = 0xFE;  // the volume byte GS/ShrinkIt writes

std::uint64_t Slot(std::uint32_t stamp, unsigned key, unsigned code) {
    return static_cast<std::uint64_t>(stamp) << 32 | static_cast<std::uint64_t>(key) << 12 | code;
}

std::size_t Hash(unsigned key) { return (key * 2654435761u) >> 19; }  // 13 bits

std::size_t Distance(const onebyt* from, const onebyt* to) { return static_cast<std::size_t>(to - from); }

}  // namespace

// do_RLE writes a remainder of 1 to 3 bytes as one more escape code, right
// behind a 256-byte code of the same byte (a run is never followed by its own
// byte). Those codes are rewritten in place as plain bytes; the output only
// shrinks, so the bytes ahead are never overwritten before they are read.
int do_RLE_2(const onebyt* block, onebyt* out) {
    const onebyt* const end = out + do_RLE(block, out);
    const onebyt* from = out;
    onebyt* to = out;
    for (;;) {
        const auto* escape = static_cast<const onebyt*>(std::memchr(from, kRleEscape, Distance(from, end)));
        // The plain bytes up to the next escape code, and that code, stay.
        const onebyt* const kept_end = escape != nullptr ? escape + 3 : end;
        const onebyt c = escape != nullptr ? escape[1] : 0;
        const bool full = escape != nullptr && escape[2] == 0xFF;
        std::memmove(to, from, Distance(from, kept_end));
        to += Distance(from, kept_end);
        from = kept_end;
        if (escape == nullptr) return static_cast<int>(to - out);
        if (full && c != kRleEscape && end - from >= 3 && from[0] == kRleEscape && from[1] == c && from[2] < 3) {
            const std::size_t left = from[2] + 1u;
            from += 3;
            std::memset(to, c, left);
            to += left;
        }
    }
}

Lzw2Coder::Lzw2Coder() : slots_(kSlots, 0) { Reset(); }

void Lzw2Coder::Reset() {
    if (++stamp_ == 0) {  // every stamp used: empty the slots for real
        std::fill(slots_.begin(), slots_.end(), 0);
        stamp_ = 1;
    }
    next_ = kFirstCode;
    need_first_ = true;
}

unsigned Lzw2Coder::Find(unsigned prefix, onebyt c) const {
    const unsigned key = prefix << 8 | c;
    for (std::size_t at = Hash(key);; at = (at + 1) & (kSlots - 1)) {
        const std::uint64_t slot = slots_[at];
        if (static_cast<std::uint32_t>(slot >> 32) != stamp_) return 0;
        if (((slot >> 12) & 0xFFFFF) == key) return static_cast<unsigned>(slot & 0xFFF);
    }
}

void Lzw2Coder::Define(unsigned prefix, onebyt c, unsigned code) {
    const unsigned key = prefix << 8 | c;
    std::size_t at = Hash(key);
    while (static_cast<std::uint32_t>(slots_[at] >> 32) == stamp_) at = (at + 1) & (kSlots - 1);
    slots_[at] = Slot(stamp_, key, code);
}

// A code takes the width the decoder reads it with: by N + 1.
void Lzw2Coder::Put(unsigned code) {
    const unsigned n = next_ + 1;
    const unsigned width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
    accumulator_ |= static_cast<std::uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
        codes_.push_back(static_cast<onebyt>(accumulator_));
        accumulator_ >>= 8;
        bits_ -= 8;
    }
}

void Lzw2Coder::Code(const onebyt* data, std::size_t count) {
    // The decoder's entry from the last chunk's last code and this chunk's
    // first byte is counted but never entered, as GS/ShrinkIt does: its
    // code is never used.
    bool enter = !std::exchange(chunk_start_, false);
    std::size_t at = 0;
    while (at < count) {
        // The clear goes right before the next code, never at a chunk's end,
        // where the decoder, its output complete, would not read it.
        if (next_ == kClearAt) {
            Put(kClearCode);
            Reset();
        }
        if (need_first_) {
            Put(data[at]);
            prev_ = data[at];
            need_first_ = false;
            enter = true;
            ++at;
            continue;
        }
        unsigned code = data[at];
        std::size_t length = 1;
        // The code that makes the last entry is the byte alone.
        if (next_ != kLastEntry) {
            if (enter) Define(prev_, data[at], next_);
            while (at + length < count) {
                const unsigned longer = Find(code, data[at + length]);
                if (longer == 0) break;
                code = longer;
                ++length;
            }
        }
        enter = true;
        Put(code);
        prev_ = code;
        at += length;
        ++next_;
    }
}

std::vector<onebyt> Lzw2Coder::TakeChunk() {
    if (bits_ > 0) codes_.push_back(static_cast<onebyt>(accumulator_));
    accumulator_ = 0;
    bits_ = 0;
    chunk_start_ = true;
    return std::exchange(codes_, {});
}

namespace {

class Lzw2Packer : public CodecState {
public:
    PackResult Pack(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length);

private:
    void Write(ByteSink& archive, const onebyt* bytes, std::size_t count);

    Lzw2Coder coder_;
    std::vector<onebyt> out_;
};

void Lzw2Packer::Write(ByteSink& archive, const onebyt* bytes, std::size_t count) {
    if (archive.Write(bytes, count) != static_cast<ssize_t>(count)) Fatal("Dest write failed", procName);
}

PackResult Lzw2Packer::Pack(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length) {
    onebyt* const buffer = context.buffer();
    const off_t srcposn = source.Tell();
    if (srcposn < 0) Fatal("Bad seek (srcposn)", procName);
    const off_t startposn = archive.Tell();
    if (startposn < 0) Fatal("Bad seek (startposn)", procName);

    coder_.Reset();
    out_.clear();
    out_.push_back(kVolume);
    out_.push_back(kRleEscape);  // escape character
    std::uint64_t written = out_.size();
    onebyt* block = buffer;
    onebyt* rle = buffer + kChunkSize + 1;
    fourbyt remaining = length;
    int chunks = 0;
    while (remaining > 0) {
        const std::size_t size = std::min<fourbyt>(remaining, kChunkSize);
        if (source.Read(block, size) != static_cast<ssize_t>(size)) Fatal("Source read failed", procName);
        // The decoder always expands a chunk to 4,096 bytes: the last is padded.
        std::memset(block + size, 0, kChunkSize - size);
        remaining -= static_cast<fourbyt>(size);

        const int rle_length = do_RLE_2(block, rle);
        const onebyt* input = rle_length < kChunkSize ? rle : block;
        const std::size_t input_length = std::min(rle_length, kChunkSize);
        coder_.Code(input, input_length);
        const std::vector<onebyt> codes = coder_.TakeChunk();
        const bool lzw = codes.size() < input_length;
        const unsigned word = static_cast<unsigned>(input_length) | (lzw ? 0x8000u : 0u);
        out_.push_back(static_cast<onebyt>(word));
        out_.push_back(static_cast<onebyt>(word >> 8));
        if (lzw) {
            const std::size_t total = codes.size() + 4;  // the chunk's length, its header included
            out_.push_back(static_cast<onebyt>(total));
            out_.push_back(static_cast<onebyt>(total >> 8));
            out_.insert(out_.end(), codes.begin(), codes.end());
            written += total;
        } else {
            // The decoder starts a new table after a chunk without LZW.
            coder_.Reset();
            out_.insert(out_.end(), input, input + input_length);
            written += 2 + input_length;
        }
        // As soon as the stream is longer than the data, the data is stored.
        if (written > length) return StoreInstead(context, source, archive, length, srcposn, startposn, procName);
        if (out_.size() >= 60000) {
            Write(archive, out_.data(), out_.size());
            out_.clear();
        }
        if (++chunks == kChunksPerSpin) {
            chunks = 0;
            context.Spin();
        }
    }
    if (written > length) return StoreInstead(context, source, archive, length, srcposn, startposn, procName);
    Write(archive, out_.data(), out_.size());
    return {kFormatLzw2, static_cast<fourbyt>(written)};
}

}  // namespace

PackResult pak_LZW2(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length) {
    // One packer, and so one table, for the context's life.
    return context.state<Lzw2Packer>(CodecSlot::kLzw2Packer).Pack(context, source, archive, length);
}

}  // namespace tarlo
