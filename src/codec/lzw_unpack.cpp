// The ShrinkIt LZW decoder (LZW/1 and LZW/2): stream and chunk headers, the
// LZW and run-length stages, the CRC check, and the streaming input buffer.
#include "codec/lzw_unpack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/byteorder.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "codec/crlf.h"

namespace tarlo {
namespace {

const char kProcedure[] = "unpak_SHK";

constexpr std::size_t kChunkSize = 4096;  // every chunk expands to this many bytes
constexpr unsigned kClearCode = 256;      // LZW/2 only; undefined in LZW/1
constexpr unsigned kFirstTableCode = 257;
constexpr unsigned kTableSize = 4096;  // codes have at most 12 bits
constexpr std::size_t kCopyBlock = 16;  // strings are copied this many bytes a move

// The LZW output of consecutive chunks stays in a history, so that a string
// of an earlier LZW/2 chunk is copied from where it appeared; when the
// history is full, its last kWindow bytes move to the front. Behind the
// history lie the 256 bytes, where the codes below 256 find their strings:
// their places are beyond every place a string can have been seen, so a
// place that fell out of the history can never be mistaken for one of them.
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kAlphabetAt = kWindow + 4 * kChunkSize + kCopyBlock;
constexpr std::size_t kAlphabet = 256;
constexpr std::size_t kHistorySize = kAlphabetAt + kAlphabet + kCopyBlock;

// The expanded chunks are gathered and written this many bytes at a time.
constexpr std::size_t kGatherSize = 16 * kChunkSize;

// Where a string last appeared: its length in bits 48 to 63, its position in
// the thread's LZW output below. Position 0 is before every real one (they
// start at 1): such a string is spelled from the table instead.
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kOneLonger = std::uint64_t{1} << 48;
constexpr std::uint64_t kUnplaced = 0;

// Code width by (N + 1) >> 8, where N is the next table code (at most 4,096).
constexpr std::array<unsigned, 17> kCodeWidth = {0,  9,  10, 10, 11, 11, 11, 11, 12,
                                                 12, 12, 12, 12, 12, 12, 12, 12};

// The decoder state of one run: the table and the LZW/2 state carried from
// chunk to chunk, the history, the chunk buffers, and the position in the
// caller's buffer.
//
// Damage never leads outside the buffers and never loops: an undefined code
// or the end of the thread's bytes ends the chunk (the rest of it reads as
// zeros), and the CRC check then reports it. Every table entry's prefix is a
// smaller, defined code, so walking a string always ends at a byte. The
// first fault met is kept for the caller.
class LzwDecoder : public CodecState {
public:
    LzwDecoder();

    UnpackResult Expand(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                        fourbyt thread_eof, bool lzw2, twobyt thread_crc, const UnpackOptions& options);

private:
    bool Take(onebyt* bytes, std::size_t count);
    bool ReadChunkHeader(std::size_t& rle_length, bool& lzw);
    void Refill(std::size_t rle_length);
    const onebyt* ExpandChunk(std::size_t rle_length, bool lzw, std::size_t count);
    const onebyt* UndoLzw(std::size_t length);
    template <bool kLzw2>
    std::size_t DecodeCodes(onebyt* out, std::size_t length);
    void Walk(onebyt* put, unsigned code, std::size_t count);
    void PutClipped(onebyt* out, std::size_t room, unsigned code);
    void UndoRle(const onebyt* in, std::size_t count, onebyt* out);
    void ResetTable();
    void PlaceAlphabet();
    void Gather(const onebyt* bytes, std::size_t count);
    void WriteGathered();

    // Input: the context's buffer holds in_end_ bytes of the thread, the next
    // to use at in_pos_; unread_ bytes of the thread are still in the archive.
    CodecContext* context_ = nullptr;
    ByteSource* archive_ = nullptr;
    ByteSink* output_ = nullptr;
    UnpackOptions options_;
    UnpackResult result_;
    bool data_crc_ = false;   // result_.crc runs over the bytes as they are gathered
    bool broken_code_ = false;  // the last chunk's codes broke the rules
    onebyt* in_ = nullptr;
    std::size_t in_pos_ = 0;
    std::size_t in_end_ = 0;
    fourbyt unread_ = 0;

    bool lzw2_ = false;
    onebyt escape_ = 0;

    // Bit reader over the buffer, restarted on a byte boundary every chunk.
    std::size_t bit_pos_ = 0;
    std::size_t bit_end_ = 0;

    // The table: entry c (from 257) is the string of prefix_[c] followed by
    // suffix_[c]; seen_[c] tells where it last appeared in the history, for
    // every code, the bytes included. The last entry takes what no code needs.
    std::array<twobyt, kTableSize> prefix_{};
    std::array<onebyt, kTableSize> suffix_{};
    std::array<std::uint64_t, kTableSize + 1> seen_{};
    unsigned next_code_ = kFirstTableCode;  // N
    unsigned prev_code_ = 0;                // P
    std::uint64_t prev_seen_ = kUnplaced;   // where P's string appeared
    onebyt first_char_ = 0;                 // F, the first byte of P's string
    bool need_first_code_ = true;           // the next code starts a table

    // The history: history_[i] is the byte at position history_base_ + i of
    // the LZW output, and the next chunk's output goes at history_end_.
    std::array<onebyt, kHistorySize> history_{};
    std::size_t history_end_ = 0;
    std::uint64_t history_base_ = 1;

    std::array<onebyt, kChunkSize> rbuf_{};  // run-length output
    std::array<onebyt, kGatherSize> gather_{};  // expanded bytes not yet written
    std::size_t gathered_ = 0;
};

LzwDecoder::LzwDecoder() {
    for (std::size_t byte = 0; byte < kAlphabet; ++byte) history_[kAlphabetAt + byte] = static_cast<onebyt>(byte);
}

// Points the codes below 256 at the bytes behind the history, after the
// history's positions moved.
void LzwDecoder::PlaceAlphabet() {
    for (std::size_t byte = 0; byte < kAlphabet; ++byte) {
        seen_[byte] = kOneLonger | (history_base_ + kAlphabetAt + byte);
    }
}

void LzwDecoder::ResetTable() {
    next_code_ = kFirstTableCode;
    need_first_code_ = true;
}

// Copies the next count bytes of the thread; false when fewer remain, which
// ends the stream.
bool LzwDecoder::Take(onebyt* bytes, std::size_t count) {
    if (in_end_ - in_pos_ < count) {
        in_pos_ = in_end_;
        result_.Note(Damage::kEndedEarly);
        return false;
    }
    std::memcpy(bytes, in_ + in_pos_, count);
    in_pos_ += count;
    return true;
}

bool LzwDecoder::ReadChunkHeader(std::size_t& rle_length, bool& lzw) {
    onebyt header[3];
    if (!lzw2_) {
        if (!Take(header, 3)) return false;
        rle_length = header[0] | header[1] << 8;
        lzw = header[2] != 0;
        return true;
    }
    if (!Take(header, 2)) return false;
    const unsigned word = header[0] | header[1] << 8;
    rle_length = word & 0x1FFF;
    lzw = (word & 0x8000) != 0;
    // An LZW chunk's word is followed by two bytes the decoder has no use for.
    return !lzw || Take(header, 2);
}

// Keeps at least rle_length + 6 bytes ahead in the buffer when the thread has
// them: a chunk's data is never longer than its RLE length, so the chunk and
// the next chunk header are then in the buffer.
void LzwDecoder::Refill(std::size_t rle_length) {
    if (rle_length + 6 <= PAKBUFSIZ - in_pos_) return;
    const std::size_t kept = in_end_ - in_pos_;
    std::memmove(in_, in_ + in_pos_, kept);
    in_pos_ = 0;
    in_end_ = kept;
    if (unread_ == 0) return;
    const std::size_t wanted = std::min<std::size_t>(PAKBUFSIZ - kept, unread_);
    if (archive_->Read(in_ + kept, wanted) != static_cast<ssize_t>(wanted)) {
        WriteGathered();
        Fatal("Unable to read [middle]", kProcedure);
    }
    in_end_ += wanted;
    unread_ -= static_cast<fourbyt>(wanted);
    if (context_->options.verbose) {
        // The progress mark follows the bytes expanded before it.
        WriteGathered();
        context_->Spin();
    }
}

// Returns the chunk's 4,096 expanded bytes.
const onebyt* LzwDecoder::ExpandChunk(std::size_t rle_length, bool lzw, std::size_t count) {
    if (lzw) {
        const std::size_t coded = std::min(rle_length, kChunkSize);
        const onebyt* decoded = UndoLzw(coded);
        if (rle_length == kChunkSize) return decoded;
        UndoRle(decoded, coded, rbuf_.data());
        return rbuf_.data();
    }

    // LZW/2 starts a new table after every chunk stored without LZW.
    ResetTable();
    const std::size_t available = in_end_ - in_pos_;
    const onebyt* data = in_ + in_pos_;
    if (rle_length != kChunkSize) {
        const std::size_t used = std::min(rle_length, available);
        if (used < rle_length) result_.Note(unread_ == 0 ? Damage::kEndedEarly : Damage::kBrokenStream);
        UndoRle(data, used, rbuf_.data());
        in_pos_ += used;
        return rbuf_.data();
    }
    in_pos_ += std::min(count, available);
    if (available >= kChunkSize) return data;
    // A plain chunk cut short by the end of the thread: the rest reads as zeros.
    if (available < count) result_.Note(Damage::kEndedEarly);
    std::copy(data, data + available, rbuf_.begin());
    std::fill(rbuf_.begin() + static_cast<std::ptrdiff_t>(available), rbuf_.end(), onebyt{0});
    return rbuf_.data();
}

// Decodes one chunk's codes into exactly length bytes at the end of the
// history, and returns them.
const onebyt* LzwDecoder::UndoLzw(std::size_t length) {
    if (!lzw2_) ResetTable();
    // LZW/1 never looks back past its chunk: every chunk starts where the
    // last one did. LZW/2 keeps the window.
    if (!lzw2_) {
        history_end_ = 0;
    } else if (history_end_ + length + kCopyBlock > kAlphabetAt) {
        const std::size_t kept = std::min(kWindow, history_end_);
        std::memmove(history_.data(), history_.data() + history_end_ - kept, kept);
        history_base_ += history_end_ - kept;
        history_end_ = kept;
        PlaceAlphabet();
    }
    onebyt* const out = history_.data() + history_end_;
    bit_pos_ = in_pos_ * 8;
    bit_end_ = in_end_ * 8;
    const std::size_t produced = lzw2_ ? DecodeCodes<true>(out, length) : DecodeCodes<false>(out, length);
    // Codes that stop short of the chunk's end ran out of the thread's bytes,
    // unless the thread has more: then the chunk is longer than its header
    // allows.
    if (broken_code_) {
        result_.Note(Damage::kBrokenStream);
    } else if (produced < length) {
        result_.Note(unread_ == 0 ? Damage::kEndedEarly : Damage::kBrokenStream);
    }
    if (produced < length) {
        std::fill(out + produced, out + length, onebyt{0});
        // The next chunk's output does not follow P's string.
        prev_seen_ &= ~kPositionMask;
    }
    history_end_ += length;
    // The chunk's last byte is used up even when its high bits are not.
    in_pos_ = (bit_pos_ + 7) / 8;
    return out;
}

// The LZW loop. The state is held in locals while it runs: the byte stores
// into out could otherwise alias the members and force reloads. Returns the
// number of bytes produced, fewer than length only when the stream is damaged.
//
// Each string is copied from where it last appeared, kCopyBlock bytes a move:
// a new code's string is P's string and the byte after it, so it appears
// right where P's string did. The moves may write up to kCopyBlock - 1 bytes
// past the string, into room that the next strings overwrite.
//
// LZW/1 starts a table and a history in every chunk, so its strings all lie
// in the chunk: it needs neither the prefix links nor the latest places.
template <bool kLzw2>
std::size_t LzwDecoder::DecodeCodes(onebyt* out, std::size_t length) {
    const onebyt* const in = in_;
    const std::size_t bit_end = bit_end_;
    const std::size_t byte_end = bit_end / 8;
    const onebyt* const history = history_.data();
    const std::uint64_t base = history_base_;
    const std::uint64_t out_position = base + static_cast<std::uint64_t>(out - history);
    std::uint64_t* const seen = seen_.data();
    std::size_t bit_pos = bit_pos_;
    unsigned next_code = next_code_;
    unsigned prev_code = prev_code_;
    std::uint64_t prev_seen = prev_seen_;
    onebyt first_char = first_char_;
    bool need_first_code = need_first_code_;
    bool broken = false;
    std::size_t produced = 0;

    while (produced < length) {
        // Codes are packed from bit 0 up; a width of 9 to 12 bits spans two
        // or three bytes.
        const unsigned width = kCodeWidth[(next_code + 1) >> 8];
        if (bit_pos + width > bit_end) break;  // the thread's bytes ran out
        const std::size_t at = bit_pos >> 3;
        std::uint32_t window;
        if (at + 4 <= byte_end) [[likely]] {
            window = GetLE32(in + at);
        } else {
            window = in[at] | std::uint32_t{in[at + 1]} << 8;
            if (at + 2 < byte_end) window |= std::uint32_t{in[at + 2]} << 16;
        }
        const unsigned code = (window >> (bit_pos & 7)) & ((1u << width) - 1);
        bit_pos += width;
        const std::uint64_t position = out_position + produced;
        onebyt* const put = out + produced;

        // Bytes and defined strings take one path; the rest is rare.
        std::uint64_t head_seen;
        bool defining = false;
        if ((code >= next_code) | (code == kClearCode) | need_first_code) [[unlikely]] {
            if (code == kClearCode) {
                if (!kLzw2) {
                    broken = true;
                    break;
                }
                next_code = kFirstTableCode;
                need_first_code = true;
                continue;
            }
            if (need_first_code) {
                if (code > 255) {  // only a byte can start a table
                    broken = true;
                    break;
                }
                need_first_code = false;
                *put = static_cast<onebyt>(code);
                first_char = static_cast<onebyt>(code);
                prev_code = code;
                prev_seen = kOneLonger | position;
                ++produced;
                continue;
            }
            if (code != next_code) {  // not defined yet
                broken = true;
                break;
            }
            // The string being defined: P's string and F.
            defining = true;
            head_seen = prev_seen;
        } else {
            head_seen = seen[code];
        }
        const std::size_t head_length = static_cast<std::size_t>(head_seen >> 48);
        const std::size_t string_length = head_length + (defining ? 1 : 0);
        const std::uint64_t from = head_seen & kPositionMask;
        const bool placed = from >= base;
        if (!kLzw2 && !placed) {  // cannot happen: every LZW/1 string lies in its chunk
            broken = true;
            break;
        }
        if (string_length > length - produced) [[unlikely]] {
            // A damaged stream's last string runs past the chunk: the part
            // that fits is kept. (For the string being defined, F never fits.)
            const std::size_t room = length - produced;
            if (placed) {
                std::memmove(put, history + (from - base), room);
            } else {
                PutClipped(put, room, defining ? prev_code : code);
            }
            produced = length;
            prev_seen &= ~kPositionMask;  // the next chunk does not follow P's string
            broken = true;
            break;
        }
        if (placed) [[likely]] {
            const onebyt* const copy = history + (from - base);
            for (std::size_t done = 0; done < head_length; done += kCopyBlock) {
                std::memmove(put + done, copy + done, kCopyBlock);
            }
            // F stays P's first byte for the string being defined.
            if (!defining) first_char = *copy;
        } else {
            Walk(put, defining ? prev_code : code, head_length);
            if (!defining) first_char = *put;
        }
        if (defining) put[head_length] = first_char;

        if (next_code < kTableSize) {
            if constexpr (kLzw2) {
                prefix_[next_code] = static_cast<twobyt>(prev_code);
                suffix_[next_code] = first_char;
            }
            seen[next_code] = prev_seen + kOneLonger;
            ++next_code;
        }
        prev_code = code;
        prev_seen = (static_cast<std::uint64_t>(string_length) << 48) | position;
        // An LZW/2 string is copied from its latest place, the likeliest to
        // be within the history; the bytes keep theirs at the front.
        if constexpr (kLzw2) seen[code > 255 ? code : kTableSize] = prev_seen;
        produced += string_length;
    }

    bit_pos_ = bit_pos;
    next_code_ = next_code;
    prev_code_ = prev_code;
    prev_seen_ = prev_seen;
    first_char_ = first_char;
    need_first_code_ = need_first_code;
    broken_code_ = broken;
    return produced;
}

// Writes code's string of count bytes from the table: prefix links give it
// from its end, so it is written backwards into place.
void LzwDecoder::Walk(onebyt* put, unsigned code, std::size_t count) {
    onebyt* end = put + count;
    while (code > 255) {
        *--end = suffix_[code];
        code = prefix_[code];
    }
    *--end = static_cast<onebyt>(code);
}

// Keeps the part of code's string that fits in room, spelled from the table.
void LzwDecoder::PutClipped(onebyt* out, std::size_t room, unsigned code) {
    std::size_t index = code < 256 ? 1 : static_cast<std::size_t>(seen_[code] >> 48);
    while (code > 255) {
        if (--index < room) out[index] = suffix_[code];
        code = prefix_[code];
    }
    if (room > 0) out[0] = static_cast<onebyt>(code);
}

// Expands run-length data into exactly 4,096 bytes: E c n stands for n + 1
// copies of c. Data that ends early or runs past the end is reported; the
// bytes not produced read as zeros.
void LzwDecoder::UndoRle(const onebyt* in, std::size_t count, onebyt* out) {
    std::size_t taken = 0;
    std::size_t made = 0;
    bool overrun = false;
    while (made < kChunkSize && taken < count) {
        const auto* escape =
            static_cast<const onebyt*>(std::memchr(in + taken, escape_, count - taken));
        const std::size_t literal_end =
            escape != nullptr ? static_cast<std::size_t>(escape - in) : count;
        const std::size_t literals = std::min(literal_end - taken, kChunkSize - made);
        std::memcpy(out + made, in + taken, literals);
        made += literals;
        taken += literals;
        if (made == kChunkSize || taken == count) break;

        if (count - taken < 3) {  // a run cut short
            taken = count;
            break;
        }
        std::size_t run = in[taken + 2] + 1u;
        if (run > kChunkSize - made) {
            run = kChunkSize - made;
            overrun = true;
        }
        std::memset(out + made, in[taken + 1], run);
        made += run;
        taken += 3;
    }
    if (made != kChunkSize || overrun) {
        result_.Note(Damage::kBrokenStream);
        if (!options_.quiet) {
            // The report follows the bytes expanded before it.
            WriteGathered();
            context_->Tell(Notice{.kind = NoticeKind::kBadRun});
        }
        std::memset(out + made, 0, kChunkSize - made);
    }
}

// Adds expanded bytes to those waiting to be written.
void LzwDecoder::Gather(const onebyt* bytes, std::size_t count) {
    if (kGatherSize - gathered_ < count) WriteGathered();
    std::memcpy(gather_.data() + gathered_, bytes, count);
    gathered_ += count;
    result_.written += count;
}

// Writes the gathered bytes, through crlf when translating.
void LzwDecoder::WriteGathered() {
    if (gathered_ == 0) return;
    const std::size_t count = std::exchange(gathered_, 0);
    if (data_crc_) result_.crc = CalcCRC(result_.crc, gather_.data(), count);
    const ssize_t written = options_.translate
                                 ? crlf(*context_, *output_, gather_.data(), count, options_.lf_line_ends)
                                 : output_->Write(gather_.data(), count);
    if (written != static_cast<ssize_t>(count)) Fatal("Bad write", kProcedure);
}

UnpackResult LzwDecoder::Expand(CodecContext& context, ByteSource& archive, ByteSink& output,
                                fourbyt comp_thread_eof, fourbyt thread_eof, bool lzw2, twobyt thread_crc,
                                const UnpackOptions& options) {
    context_ = &context;
    archive_ = &archive;
    output_ = &output;
    onebyt* const buffer = context.buffer();
    options_ = options;
    result_ = UnpackResult();
    // LZW/2's own check value is the data's CRC; LZW/1's is another.
    data_crc_ = options.want_crc && !lzw2;
    broken_code_ = false;
    in_ = buffer;
    lzw2_ = lzw2;
    gathered_ = 0;
    // A new thread starts a new history; no string of the last one is
    // within reach.
    history_base_ += history_end_ + kHistorySize;
    history_end_ = 0;
    PlaceAlphabet();
    prev_seen_ = kUnplaced;
    ResetTable();
    if (options.translate) CrlfStart(context);
    twobyt crc = lzw2 ? 0xFFFF : 0;

    const std::size_t first = std::min<std::size_t>(comp_thread_eof, PAKBUFSIZ);
    if (archive.Read(buffer, first) != static_cast<ssize_t>(first)) {
        Fatal("Bad read during uncompress", kProcedure);
    }
    in_pos_ = 0;
    in_end_ = first;
    unread_ = comp_thread_eof - static_cast<fourbyt>(first);

    // LZW/1: CRC (2 bytes), volume, escape. LZW/2: volume, escape.
    onebyt header[4] = {};
    const std::size_t header_size = lzw2 ? 2 : 4;
    // An empty thread may lack even the stream header: nothing is missing.
    bool more = thread_eof == 0 && in_end_ < header_size ? false : Take(header, header_size);
    const twobyt expected = lzw2 ? thread_crc : static_cast<twobyt>(header[0] | header[1] << 8);
    escape_ = header[header_size - 1];

    fourbyt remaining = thread_eof;
    while (more && remaining > 0) {
        std::size_t rle_length = 0;
        bool lzw = false;
        more = ReadChunkHeader(rle_length, lzw);
        if (!more) break;
        Refill(rle_length);
        const std::size_t count = std::min<std::size_t>(remaining, kChunkSize);
        remaining -= static_cast<fourbyt>(count);
        const onebyt* chunk = ExpandChunk(rle_length, lzw, count);
        // LZW/1's check value covers the padding of the last chunk too.
        crc = CalcCRC(crc, chunk, lzw2 ? count : kChunkSize);
        Gather(chunk, count);
    }
    WriteGathered();
    if (options.translate) CrlfFinish(context, output);
    if (lzw2) result_.crc = crc;

    // A stream that ended before all of thread_eof was written is damaged
    // even if the check value happens to agree.
    if (crc != expected || remaining > 0) {
        result_.Note(remaining > 0 ? Damage::kEndedEarly : Damage::kCheckValue);
    }
    if ((crc != expected || remaining > 0) && !options.quiet) {
        context.Tell(Notice{.kind = NoticeKind::kCrcMismatch,
                            .number = crc,
                            .other = expected,
                            .verbose = context.options.verbose});
    }
    return result_;
}

}  // namespace

UnpackResult unpak_SHK(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                       fourbyt thread_eof, int lzw2, twobyt thread_crc, const UnpackOptions& options) {
    // Kept in the context; every thread starts its table, CRC and input afresh.
    LzwDecoder& decoder = context.state<LzwDecoder>(CodecSlot::kLzwDecoder);
    return decoder.Expand(context, archive, output, comp_thread_eof, thread_eof, lzw2 != 0, thread_crc, options);
}

}  // namespace tarlo
