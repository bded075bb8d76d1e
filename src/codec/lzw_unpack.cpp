// The ShrinkIt LZW decoder (LZW/1 and LZW/2): stream and chunk headers, the
// LZW and run-length stages, the CRC check, and the streaming input buffer.
#include "codec/lzw_unpack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "codec/crlf.h"
#include "codec/spin.h"

namespace tarlo {
namespace {

const char kProcedure[] = "unpak_SHK";

constexpr std::size_t kChunkSize = 4096;  // every chunk expands to this many bytes
constexpr unsigned kClearCode = 256;      // LZW/2 only; undefined in LZW/1
constexpr unsigned kFirstTableCode = 257;
constexpr unsigned kTableSize = 4096;  // codes have at most 12 bits
constexpr std::size_t kCopyBlock = 16;  // strings up to this long are copied in one move
constexpr std::size_t kNowhere = 0xFFFF;  // no position in the chunk's output

// Code width by (N + 1) >> 8, where N is the next table code (at most 4,096).
constexpr std::array<unsigned, 17> kCodeWidth = {0,  9,  10, 10, 11, 11, 11, 11, 12,
                                                 12, 12, 12, 12, 12, 12, 12, 12};

// The decoder state of one run: the table and the LZW/2 state carried from
// chunk to chunk, the chunk buffers, and the position in the caller's buffer.
//
// Damage never leads outside the buffers and never loops: an undefined code
// or the end of the thread's bytes ends the chunk (the rest of it reads as
// zeros), and the CRC check then reports it. Every table entry's prefix is a
// smaller, defined code, so walking a string always ends at a byte.
class ShkDecoder {
public:
    ShkDecoder();

    void Expand(int archive_fd, int output_fd, fourbyt comp_thread_eof, fourbyt thread_eof,
                onebyt* buffer, bool lzw2, twobyt thread_crc);

private:
    bool Take(onebyt* bytes, std::size_t count);
    bool ReadChunkHeader(std::size_t& rle_length, bool& lzw);
    void Refill(std::size_t rle_length);
    const onebyt* ExpandChunk(std::size_t rle_length, bool lzw, std::size_t count);
    void UndoLzw(onebyt* out, std::size_t length);
    std::size_t DecodeCodes(onebyt* out, std::size_t length);
    void CopyEarlier(onebyt* put, const onebyt* from, std::size_t count);
    void Walk(onebyt* put, unsigned code, std::size_t count);
    void PutClipped(onebyt* out, std::size_t room, unsigned code);
    void UndoRle(const onebyt* in, std::size_t count, onebyt* out);
    void ResetTable();

    // Input: the caller's buffer holds in_end_ bytes of the thread, the next
    // to use at in_pos_; unread_ bytes of the thread are still in the file.
    int archive_fd_ = -1;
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
    // suffix_[c]; length_[c] is its length (1 for the single bytes). When
    // chunk_of_[c] is the current chunk's serial number, the string's bytes
    // also stand in that chunk's LZW output at start_[c] and are copied from
    // there; always so in LZW/1, whose table lasts one chunk.
    std::array<twobyt, kTableSize> prefix_{};
    std::array<onebyt, kTableSize> suffix_{};
    std::array<twobyt, kTableSize> length_{};
    std::array<twobyt, kTableSize> start_{};
    std::array<fourbyt, kTableSize> chunk_of_{};
    fourbyt chunk_serial_ = 0;  // counts LZW chunks over the run, from 1
    unsigned next_code_ = kFirstTableCode;  // N
    unsigned prev_code_ = 0;                // P
    onebyt first_char_ = 0;                 // F, the first byte of P's string
    bool need_first_code_ = true;           // the next code starts a table

    std::array<onebyt, kChunkSize + kCopyBlock> lbuf_{};  // LZW output, with slack for CopyEarlier
    std::array<onebyt, kChunkSize> rbuf_{};  // run-length output
};

ShkDecoder::ShkDecoder() { std::fill(length_.begin(), length_.begin() + 256, twobyt{1}); }

void ShkDecoder::ResetTable() {
    next_code_ = kFirstTableCode;
    need_first_code_ = true;
}

// Copies the next count bytes of the thread; false when fewer remain, which
// ends the stream.
bool ShkDecoder::Take(onebyt* bytes, std::size_t count) {
    if (in_end_ - in_pos_ < count) {
        in_pos_ = in_end_;
        return false;
    }
    std::memcpy(bytes, in_ + in_pos_, count);
    in_pos_ += count;
    return true;
}

bool ShkDecoder::ReadChunkHeader(std::size_t& rle_length, bool& lzw) {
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
void ShkDecoder::Refill(std::size_t rle_length) {
    if (rle_length + 6 <= PAKBUFSIZ - in_pos_) return;
    const std::size_t kept = in_end_ - in_pos_;
    std::memmove(in_, in_ + in_pos_, kept);
    in_pos_ = 0;
    in_end_ = kept;
    if (unread_ == 0) return;
    const std::size_t wanted = std::min<std::size_t>(PAKBUFSIZ - kept, unread_);
    if (ReadFull(archive_fd_, in_ + kept, wanted) != static_cast<ssize_t>(wanted)) {
        Fatal("Unable to read [middle]", kProcedure);
    }
    in_end_ += wanted;
    unread_ -= static_cast<fourbyt>(wanted);
    if (settings.verbose) Spin();
}

// Returns the chunk's 4,096 expanded bytes.
const onebyt* ShkDecoder::ExpandChunk(std::size_t rle_length, bool lzw, std::size_t count) {
    if (lzw) {
        const std::size_t coded = std::min(rle_length, kChunkSize);
        UndoLzw(lbuf_.data(), coded);
        if (rle_length == kChunkSize) return lbuf_.data();
        UndoRle(lbuf_.data(), coded, rbuf_.data());
        return rbuf_.data();
    }

    // LZW/2 starts a new table after every chunk stored without LZW.
    ResetTable();
    const std::size_t available = in_end_ - in_pos_;
    const onebyt* data = in_ + in_pos_;
    if (rle_length != kChunkSize) {
        const std::size_t used = std::min(rle_length, available);
        UndoRle(data, used, rbuf_.data());
        in_pos_ += used;
        return rbuf_.data();
    }
    in_pos_ += std::min(count, available);
    if (available >= kChunkSize) return data;
    // A plain chunk cut short by the end of the thread: the rest reads as zeros.
    std::copy(data, data + available, rbuf_.begin());
    std::fill(rbuf_.begin() + static_cast<std::ptrdiff_t>(available), rbuf_.end(), onebyt{0});
    return rbuf_.data();
}

// Decodes one chunk's codes into exactly length bytes of out.
void ShkDecoder::UndoLzw(onebyt* out, std::size_t length) {
    if (!lzw2_) ResetTable();
    bit_pos_ = in_pos_ * 8;
    bit_end_ = in_end_ * 8;
    const std::size_t produced = DecodeCodes(out, length);
    std::fill(out + produced, out + length, onebyt{0});
    // The chunk's last byte is used up even when its high bits are not.
    in_pos_ = (bit_pos_ + 7) / 8;
}

// The LZW loop. The state is held in locals while it runs: the byte stores
// into out could otherwise alias the members and force reloads. Returns the
// number of bytes produced, fewer than length only when the stream is damaged.
std::size_t ShkDecoder::DecodeCodes(onebyt* out, std::size_t length) {
    const onebyt* const in = in_;
    const std::size_t bit_end = bit_end_;
    const bool lzw2 = lzw2_;
    if (++chunk_serial_ == 0) {  // after 2^32 chunks: forget all positions
        chunk_of_.fill(0);
        chunk_serial_ = 1;
    }
    const fourbyt chunk = chunk_serial_;
    std::size_t bit_pos = bit_pos_;
    unsigned next_code = next_code_;
    unsigned prev_code = prev_code_;
    onebyt first_char = first_char_;
    bool need_first_code = need_first_code_;
    std::size_t prev_start = kNowhere;  // where P's string starts in out
    std::size_t produced = 0;

    while (produced < length) {
        // Codes are packed from bit 0 up; a width of 9 to 12 bits spans two
        // or three bytes.
        const unsigned width = kCodeWidth[(next_code + 1) >> 8];
        if (bit_pos + width > bit_end) break;  // the thread's bytes ran out
        const std::size_t at = bit_pos >> 3;
        const unsigned shift = bit_pos & 7;
        fourbyt window = in[at] | fourbyt{in[at + 1]} << 8;
        if (shift + width > 16) window |= fourbyt{in[at + 2]} << 16;
        bit_pos += width;
        const unsigned code = (window >> shift) & ((1u << width) - 1);

        if (code == kClearCode) {
            if (!lzw2) break;
            next_code = kFirstTableCode;
            need_first_code = true;
            continue;
        }
        if (need_first_code) {
            if (code > 255) break;  // only a byte can start a table
            prev_start = produced;
            out[produced++] = static_cast<onebyt>(code);
            prev_code = code;
            first_char = static_cast<onebyt>(code);
            need_first_code = false;
            continue;
        }

        // A code equal to N is the string being defined: P's string and F.
        const bool defining = code == next_code;
        std::size_t string_length;
        if (code < next_code) {
            string_length = length_[code];
        } else if (defining) {
            string_length = length_[prev_code] + 1u;
        } else {
            break;  // not defined yet
        }
        if (string_length > length - produced) {
            PutClipped(out + produced, length - produced, defining ? prev_code : code);
            produced = length;
            break;
        }

        onebyt* const put = out + produced;
        const unsigned head = defining ? prev_code : code;
        const std::size_t head_length = length_[head];
        if (head < 256) {
            put[0] = static_cast<onebyt>(head);
        } else if (chunk_of_[head] == chunk) {
            CopyEarlier(put, out + start_[head], head_length);
        } else {
            Walk(put, head, head_length);
        }
        if (defining) put[head_length] = first_char;
        first_char = put[0];

        if (next_code < kTableSize) {  // a full table stays as it is
            prefix_[next_code] = static_cast<twobyt>(prev_code);
            suffix_[next_code] = first_char;
            length_[next_code] = static_cast<twobyt>(length_[prev_code] + 1);
            // The new string is P's string and the byte just written after
            // it, together in out unless P's string ended the last chunk.
            chunk_of_[next_code] = prev_start != kNowhere ? chunk : 0;
            start_[next_code] = static_cast<twobyt>(prev_start);
            ++next_code;
        }
        prev_code = code;
        prev_start = produced;
        produced += string_length;
    }

    bit_pos_ = bit_pos;
    next_code_ = next_code;
    prev_code_ = prev_code;
    first_char_ = first_char;
    need_first_code_ = need_first_code;
    return produced;
}

// Copies a string written earlier in the chunk: source and destination do
// not overlap. A short one is copied as 16 bytes at once; the bytes past its
// end land in the slack of lbuf or where the next strings go.
inline void ShkDecoder::CopyEarlier(onebyt* put, const onebyt* from, std::size_t count) {
    if (count <= kCopyBlock) {
        std::memmove(put, from, kCopyBlock);
    } else {
        std::memcpy(put, from, count);
    }
}

// Writes code's string of count bytes from the table: prefix links give it
// from its end, so it is written backwards into place.
inline void ShkDecoder::Walk(onebyt* put, unsigned code, std::size_t count) {
    onebyt* end = put + count;
    while (code > 255) {
        *--end = suffix_[code];
        code = prefix_[code];
    }
    *--end = static_cast<onebyt>(code);
}

// A damaged stream's last string runs past the chunk: keeps the part of
// code's string that fits in room. (For the string being defined, code is P:
// the byte F after P's string never fits.)
void ShkDecoder::PutClipped(onebyt* out, std::size_t room, unsigned code) {
    std::size_t index = length_[code];
    while (code > 255) {
        if (--index < room) out[index] = suffix_[code];
        code = prefix_[code];
    }
    if (room > 0) out[0] = static_cast<onebyt>(code);
}

// Expands run-length data into exactly 4,096 bytes: E c n stands for n + 1
// copies of c. Data that ends early or runs past the end is reported; the
// bytes not produced read as zeros.
void ShkDecoder::UndoRle(const onebyt* in, std::size_t count, onebyt* out) {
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
        std::fputs("internal error: bad undo_RLE\n", stderr);
        std::memset(out + made, 0, kChunkSize - made);
    }
}

void ShkDecoder::Expand(int archive_fd, int output_fd, fourbyt comp_thread_eof,
                        fourbyt thread_eof, onebyt* buffer, bool lzw2, twobyt thread_crc) {
    archive_fd_ = archive_fd;
    in_ = buffer;
    lzw2_ = lzw2;
    ResetTable();
    CrlfStart();
    twobyt crc = lzw2 ? 0xFFFF : 0;

    const std::size_t first = std::min<std::size_t>(comp_thread_eof, PAKBUFSIZ);
    if (ReadFull(archive_fd, buffer, first) != static_cast<ssize_t>(first)) {
        Fatal("Bad read during uncompress", kProcedure);
    }
    in_pos_ = 0;
    in_end_ = first;
    unread_ = comp_thread_eof - static_cast<fourbyt>(first);

    // LZW/1: CRC (2 bytes), volume, escape. LZW/2: volume, escape.
    onebyt header[4] = {};
    const std::size_t header_size = lzw2 ? 2 : 4;
    bool more = Take(header, header_size);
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
        if (crlf(output_fd, chunk, count) != static_cast<ssize_t>(count)) {
            Fatal("Bad write", kProcedure);
        }
    }
    CrlfFinish(output_fd);

    // A stream that ended before all of thread_eof was written is damaged
    // even if the check value happens to agree.
    if (crc != expected || remaining > 0) {
        std::fputs("WARNING: CRC does not match...", stderr);
        if (settings.verbose) {
            std::fprintf(stderr, "CRC is %.4x vs %.4x\n", static_cast<unsigned>(crc),
                         static_cast<unsigned>(expected));
        } else {
            std::fputs("extract with V suboption to see filenames.\n", stderr);
        }
    }
}

}  // namespace

void unpak_SHK(int archive_fd, int output_fd, fourbyt comp_thread_eof, fourbyt thread_eof,
               onebyt* buffer, int lzw2, twobyt thread_crc) {
    // Kept for the run; every thread starts its table, CRC and input afresh.
    static ShkDecoder decoder;
    decoder.Expand(archive_fd, output_fd, comp_thread_eof, thread_eof, buffer, lzw2 != 0,
                   thread_crc);
}

}  // namespace tarlo
