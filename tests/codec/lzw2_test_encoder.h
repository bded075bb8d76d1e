// Test encoders for ShrinkIt's LZW/1 and LZW/2 thread streams: greedy LZW
// whose table follows the decoder's entry for entry, with per-chunk choices
// (run-length stage, LZW stage, LZW/2 clear codes) to reach every chunk form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "base/crc.h"
#include "base/types.h"

namespace tarlo::lzwtest {

using Bytes = std::vector<onebyt>;

constexpr std::size_t kChunk = 4096;
constexpr onebyt kEscape = 0xDB;

// Run-length encodes one 4,096-byte block: a run of 4 or more bytes, and any
// run of the escape byte, becomes triples E c n (n + 1 copies).
inline Bytes RleEncode(const onebyt* block) {
    Bytes out;
    std::size_t at = 0;
    while (at < kChunk) {
        const onebyt c = block[at];
        std::size_t run = 1;
        while (at + run < kChunk && block[at + run] == c) ++run;
        at += run;
        if (run < 4 && c != kEscape) {
            out.insert(out.end(), run, c);
            continue;
        }
        while (run > 0) {
            const std::size_t part = run > 256 ? 256 : run;
            out.insert(out.end(), {kEscape, c, static_cast<onebyt>(part - 1)});
            run -= part;
        }
    }
    return out;
}

// Emits codes for the decoder. Reading any code but a first one, the decoder
// defines entry N as (previous code, first byte of this code's string); the
// coder defines the same entry just before it matches that string, which also
// lets it use code N itself (a string that repeats the previous one).
class LzwCoder {
public:
    // A new table: N = 257 and the next code is a first code.
    void Reset() {
        table_.clear();
        next_ = 257;
        need_first_ = true;
    }

    // LZW/2's clear code, then a new table.
    void Clear() {
        Put(256);
        Reset();
    }

    // Codes count bytes; no string runs past their end.
    void Code(const onebyt* data, std::size_t count) {
        std::size_t at = 0;
        while (at < count) {
            if (need_first_) {
                Put(data[at]);
                prev_ = data[at];
                need_first_ = false;
                ++at;
                continue;
            }
            const bool defines = next_ < 4096;
            if (defines) table_[{prev_, data[at]}] = next_;
            unsigned code = data[at];
            std::size_t length = 1;
            while (at + length < count) {
                auto found = table_.find({code, data[at + length]});
                if (found == table_.end()) break;
                code = found->second;
                ++length;
            }
            if (defines && code == next_) ++codes_equal_to_n_;
            Put(code);
            if (defines) ++next_;
            prev_ = code;
            at += length;
        }
    }

    // The chunk's packed codes; the next chunk starts on a fresh byte.
    Bytes TakeChunk() {
        if (bits_ > 0) out_.push_back(static_cast<onebyt>(accumulator_));
        accumulator_ = 0;
        bits_ = 0;
        return std::exchange(out_, {});
    }

    unsigned next_code() const { return next_; }
    int codes_equal_to_n() const { return codes_equal_to_n_; }

private:
    // Appends code with the width the decoder uses: by N + 1.
    void Put(unsigned code) {
        const unsigned n = next_ + 1;
        const unsigned width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
        accumulator_ |= static_cast<unsigned long>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<onebyt>(accumulator_));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }

    std::map<std::pair<unsigned, onebyt>, unsigned> table_;  // (prefix, byte) -> code
    unsigned next_ = 257;
    unsigned prev_ = 0;
    bool need_first_ = true;
    int codes_equal_to_n_ = 0;
    Bytes out_;
    unsigned long accumulator_ = 0;
    unsigned bits_ = 0;
};

// How one chunk is stored. The run-length form is used when it is shorter
// than 4,096 bytes, and LZW when its codes are no longer than their input
// (otherwise the chunk goes without LZW, as the real compressor does).
struct ChunkForm {
    bool rle = true;
    bool lzw = true;
    std::vector<std::size_t> clear_at = {};  // LZW/2: clear codes before these input offsets
    twobyt extra_word_bits = 0;              // LZW/2: bits 13 and 14 of the header word
};

struct Encoded {
    Bytes stream;
    int codes_equal_to_n = 0;
    unsigned highest_next_code = 257;  // the largest N the table reached
};

inline Encoded Encode(const Bytes& data, bool lzw2, const std::vector<ChunkForm>& forms = {}) {
    Encoded result;
    LzwCoder coder;
    Bytes& stream = result.stream;
    const std::size_t chunks = (data.size() + kChunk - 1) / kChunk;
    twobyt crc = 0;
    if (lzw2) {
        stream = {0, kEscape};
    } else {
        stream = {0, 0, 0, kEscape};  // the CRC is filled in at the end
    }
    for (std::size_t index = 0; index < chunks; ++index) {
        const ChunkForm form = index < forms.size() ? forms[index] : ChunkForm{};
        Bytes block(kChunk, 0);
        const std::size_t start = index * kChunk;
        const std::size_t size = data.size() - start < kChunk ? data.size() - start : kChunk;
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(start),
                  data.begin() + static_cast<std::ptrdiff_t>(start + size), block.begin());
        crc = CalcCRC(crc, block.data(), kChunk);

        Bytes input = block;
        if (form.rle) {
            Bytes packed = RleEncode(block.data());
            if (packed.size() < kChunk) input = std::move(packed);
        }
        Bytes body = input;
        bool lzw = false;
        if (form.lzw) {
            LzwCoder saved = coder;
            if (!lzw2) coder.Reset();
            std::size_t from = 0;
            for (std::size_t clear : form.clear_at) {
                coder.Code(input.data() + from, clear - from);
                coder.Clear();
                from = clear;
            }
            coder.Code(input.data() + from, input.size() - from);
            Bytes codes = coder.TakeChunk();
            if (codes.size() <= input.size()) {
                lzw = true;
                body = std::move(codes);
            } else {
                coder = saved;
            }
        }
        if (!lzw) coder.Reset();
        result.highest_next_code = std::max(result.highest_next_code, coder.next_code());

        const std::size_t rle_length = input.size();
        if (lzw2) {
            const unsigned word = static_cast<unsigned>(rle_length) | (lzw ? 0x8000u : 0u) |
                                  form.extra_word_bits;
            stream.push_back(static_cast<onebyt>(word));
            stream.push_back(static_cast<onebyt>(word >> 8));
            if (lzw) {  // the chunk's size with its header, which the decoder skips
                const std::size_t total = body.size() + 4;
                stream.push_back(static_cast<onebyt>(total));
                stream.push_back(static_cast<onebyt>(total >> 8));
            }
        } else {
            stream.push_back(static_cast<onebyt>(rle_length));
            stream.push_back(static_cast<onebyt>(rle_length >> 8));
            stream.push_back(lzw ? 1 : 0);
        }
        stream.insert(stream.end(), body.begin(), body.end());
    }
    result.codes_equal_to_n = coder.codes_equal_to_n();
    if (!lzw2) {
        stream[0] = static_cast<onebyt>(crc);
        stream[1] = static_cast<onebyt>(crc >> 8);
    }
    return result;
}

inline Bytes EncodeLzw1(const Bytes& data, const std::vector<ChunkForm>& forms = {}) {
    return Encode(data, false, forms).stream;
}

inline Bytes EncodeLzw2(const Bytes& data, const std::vector<ChunkForm>& forms = {}) {
    return Encode(data, true, forms).stream;
}

// The check value an LZW/2 thread header carries for data.
inline twobyt Lzw2ThreadCrc(const Bytes& data) { return CalcCRC(0xFFFF, data.data(), data.size()); }

}  // namespace tarlo::lzwtest
