// Test encoders for ShrinkIt's LZW/1 and LZW/2 thread streams: greedy LZW
// whose table follows the decoder's entry for entry, with per-chunk choices
// (run-length stage, LZW stage, LZW/2 clear codes) to reach every chunk form;
// and a model of the LZW/2 streams GS/ShrinkIt itself writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The habits of GS/ShrinkIt's LZW/2 writer. Each can be turned off: with
// all of them off the model writes the streams Tarlo wrote before it
// followed them.
struct GsHabits {
    bool volume_fe = true;          // the volume byte is 0xFE, not 0
    bool plain_remainders = true;   // 1 to 3 bytes left after a long run's codes are plain bytes
    bool unused_boundary = true;    // the entry made across a chunk boundary is counted, never used
    bool clear_at_4094 = true;      // entry 4,093 comes from a byte's code and the clear is read at
                                    // N = 4,094, not at 4,095 after an ordinary code
};

// A model stream, and how often the rare cases came up in it.
struct GsEncoded {
    Bytes stream;
    int clears = 0;                      // clear codes written
    int clears_opening_chunks = 0;       // clear codes that are their chunk's first code
    int clears_dropped = 0;              // a clear due, then a chunk without LZW resets instead
    int last_entries_across_chunks = 0;  // entry 4,093 is the one made across a chunk boundary
    int chunks_ending_on_first_codes = 0;
};

// GS/ShrinkIt's run-length stage: runs of 4 or more in codes of at most 256
// bytes; what is left, 1 to 3 bytes, plain unless it is the escape byte.
inline Bytes GsRleEncode(const Bytes& block, bool plain_remainders = true) {
    Bytes out;
    for (std::size_t at = 0; at < block.size();) {
        const onebyt c = block[at];
        std::size_t run = 0;
        while (at + run < block.size() && block[at + run] == c) ++run;
        at += run;
        if (run >= 4) {
            while (run >= 4 || (run > 0 && !plain_remainders)) {
                const std::size_t part = std::min<std::size_t>(run, 256);
                out.insert(out.end(), {kEscape, c, static_cast<onebyt>(part - 1)});
                run -= part;
            }
        }
        if (run > 0 && c == kEscape) {
            out.insert(out.end(), {kEscape, kEscape, static_cast<onebyt>(run - 1)});
        } else {
            out.insert(out.end(), run, c);
        }
    }
    return out;
}

// GS/ShrinkIt's LZW stage, as the decoder reads it. Every code but a first
// one is read with the decoder's N, with N + 1 fixing its width, and makes
// entry N: the previous code's string and this code's first byte.
class GsLzw2Model {
public:
    explicit GsLzw2Model(GsHabits habits) : habits_(habits) {}

    // The decoder starts afresh: at a clear and after a chunk without LZW.
    void Reset() {
        strings_.clear();
        n_ = 257;
        first_ = true;
    }

    unsigned n() const { return n_; }
    unsigned clear_n() const { return habits_.clear_at_4094 ? 4094 : 4095; }

    // One chunk's codes, packed; the table carries on from the last chunk.
    Bytes CodeChunk(const Bytes& input, GsEncoded& counts) {
        std::vector<std::pair<unsigned, unsigned>> codes;  // code, width
        auto put = [&](unsigned code) {
            const unsigned n = n_ + 1;
            codes.emplace_back(code, n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12);
        };
        std::size_t at = 0;
        while (at < input.size()) {
            if (n_ == clear_n()) {
                put(256);
                ++counts.clears;
                if (at == 0) ++counts.clears_opening_chunks;
                Reset();
            }
            if (first_) {
                put(input[at]);
                prev_ = input[at];
                first_ = false;
                ++at;
                if (at == input.size()) ++counts.chunks_ending_on_first_codes;
                continue;
            }
            const bool across = at == 0;
            if (across && n_ == 4093) ++counts.last_entries_across_chunks;
            // A string made twice (across a boundary) keeps its first code.
            if (!across || !habits_.unused_boundary) strings_.try_emplace({prev_, input[at]}, n_);
            unsigned code = input[at];
            std::size_t length = 1;
            const bool byte_alone = habits_.clear_at_4094 && n_ == 4093;
            while (!byte_alone && at + length < input.size()) {
                const auto found = strings_.find({code, input[at + length]});
                if (found == strings_.end()) break;
                code = found->second;
                ++length;
            }
            put(code);
            ++n_;
            prev_ = code;
            at += length;
        }
        // Least significant bit first; the chunk ends on a byte boundary.
        Bytes packed;
        std::size_t bit = 0;
        for (const auto& [code, width] : codes) {
            for (unsigned i = 0; i < width; ++i, ++bit) {
                if (bit % 8 == 0) packed.push_back(0);
                if ((code >> i) & 1) packed.back() = static_cast<onebyt>(packed.back() | 1 << (bit % 8));
            }
        }
        return packed;
    }

private:
    GsHabits habits_;
    std::map<std::pair<unsigned, onebyt>, unsigned> strings_;  // the strings the writer may use
    unsigned n_ = 257;
    unsigned prev_ = 0;
    bool first_ = true;
};

// The LZW/2 stream GS/ShrinkIt writes for data: the last chunk padded with
// zeros; a chunk run-length encoded when that is shorter than 4,096 bytes;
// LZW-coded when its codes are shorter than its input, and then its header
// word followed by its whole length.
inline GsEncoded EncodeGsLzw2(const Bytes& data, GsHabits habits = {}) {
    GsEncoded result;
    GsLzw2Model model(habits);
    result.stream = {static_cast<onebyt>(habits.volume_fe ? 0xFE : 0), kEscape};
    for (std::size_t start = 0; start < data.size(); start += kChunk) {
        Bytes block(data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(std::min(start + kChunk, data.size())));
        block.resize(kChunk, 0);
        Bytes input = GsRleEncode(block, habits.plain_remainders);
        if (input.size() >= kChunk) input = block;

        const bool clear_due = model.n() == model.clear_n();
        GsEncoded counts;
        Bytes codes = model.CodeChunk(input, counts);
        const bool lzw = codes.size() < input.size();
        if (lzw) {
            result.clears += counts.clears;
            result.clears_opening_chunks += counts.clears_opening_chunks;
            result.last_entries_across_chunks += counts.last_entries_across_chunks;
            result.chunks_ending_on_first_codes += counts.chunks_ending_on_first_codes;
        } else {
            model.Reset();
            if (clear_due) ++result.clears_dropped;
        }
        const unsigned word = static_cast<unsigned>(input.size()) | (lzw ? 0x8000u : 0u);
        result.stream.push_back(static_cast<onebyt>(word));
        result.stream.push_back(static_cast<onebyt>(word >> 8));
        const Bytes& body = lzw ? codes : input;
        if (lzw) {
            result.stream.push_back(static_cast<onebyt>(body.size() + 4));
            result.stream.push_back(static_cast<onebyt>((body.size() + 4) >> 8));
        }
        result.stream.insert(result.stream.end(), body.begin(), body.end());
    }
    return result;
}

// Random letters a to l, or random bytes of another alphabet: LZW/2 shrinks
// them, and with twelve letters its table fills about every 10,000 bytes,
// so a few seeds put its rare cases in a small file.
inline Bytes Letters(std::size_t size, unsigned seed, const Bytes& alphabet = Bytes{'a', 'b', 'c', 'd', 'e', 'f',
                                                                                     'g', 'h', 'i', 'j', 'k', 'l'}) {
    Bytes out;
    std::uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return out;
}

// The check value an LZW/2 thread header carries for data.
inline twobyt Lzw2ThreadCrc(const Bytes& data) { return CalcCRC(0xFFFF, data.data(), data.size()); }

}  // namespace tarlo::lzwtest
