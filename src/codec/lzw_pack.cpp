// pak_SHK: 4,096-byte blocks, run-length encoded, LZW-coded with a fresh
// table each, written as chunks straight into the archive; stored instead
// when the stream would grow longer than the file.
#include "codec/lzw_pack.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/crc.h"
#include "base/file_handle.h"
#include "base/settings.h"
#include "codec/dispatch.h"
#include "codec/spin.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

const char* const procName = "pak_SHK";

// Code width by the next code number N shifted right by 8.
constexpr onebyt bit_tab[16] = {0, 9, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12};

// mask[n] keeps the low n bits.
constexpr twobyt mask[13] = {0, 1, 3, 7, 0xF, 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// The codes of one chunk may fill this many bytes and no more.
constexpr unsigned kMaxCodeBytes = kChunkSize;

// The run-length form is built behind the block in the caller's buffer.
constexpr std::size_t kRleOffset = kChunkSize + 1;

constexpr int kChunksPerSpin = 15;

}  // namespace

int do_RLE(const onebyt* block, onebyt* out) {
    const onebyt* end = block + kChunkSize;
    onebyt* next = out;
    for (const onebyt* p = block; p < end;) {
        onebyt c = *p;
        const onebyt* q = p + 1;
        while (q < end && *q == c) ++q;
        std::size_t run = static_cast<std::size_t>(q - p);
        p = q;
        if (run >= 4) {
            for (; run > 256; run -= 256) {
                *next++ = kRleEscape;
                *next++ = c;
                *next++ = 0xFF;
            }
            *next++ = kRleEscape;
            *next++ = c;
            *next++ = static_cast<onebyt>(run - 1);
        } else if (c == kRleEscape) {
            // The escape byte can never stand for itself.
            *next++ = kRleEscape;
            *next++ = kRleEscape;
            *next++ = static_cast<onebyt>(run - 1);
        } else {
            for (; run > 0; --run) *next++ = c;
        }
    }
    return static_cast<int>(next - out);
}

LzwPacker::LzwPacker()
    : storage_(Malloc(kHashSize * sizeof(Slot))), htab_(reinterpret_cast<Slot*>(storage_.get())) {
    // Malloc's block is suitably aligned, and Slot is a plain record that
    // the allocation can hold directly.
    ClearTab();
}

void LzwPacker::ClearTab() {
    // Prefix and suffix are only read in slots whose code is set.
    for (std::size_t i = 0; i < kHashSize; ++i) htab_[i].code = 0;
}

int LzwPacker::put_code(unsigned code, unsigned N, onebyt* out) {
    unsigned width = bit_tab[N >> 8];
    if (((s_at_bit_ + width + 7) >> 3) + s_at_byte_ > kMaxCodeBytes) return -1;
    fourbyt value = static_cast<fourbyt>(code & mask[width]) << s_at_bit_;  // up to 19 bits
    onebyt* at = out + s_at_byte_;
    at[0] = static_cast<onebyt>((at[0] & mask[s_at_bit_]) | (value & 0xFF));
    at[1] = static_cast<onebyt>(value >> 8);
    if (s_at_bit_ + width >= 16) at[2] = static_cast<onebyt>(value >> 16);
    s_at_byte_ += (s_at_bit_ + width) >> 3;
    s_at_bit_ = (s_at_bit_ + width) & 7;
    return 0;
}

int LzwPacker::do_LZW(const onebyt* data, int count, onebyt* out) {
    s_at_byte_ = 0;
    s_at_bit_ = 0;
    if (count <= 0) return 0;
    // The 4,096-byte cap on the codes allows fewer than 3,700 of them, so N
    // stays below 4,096 and the table never fills.
    unsigned N = 257;
    unsigned P = data[0];
    for (int i = 1; i < count; ++i) {
        unsigned c = data[i];
        unsigned h = P ^ hashf[c];
        for (;;) {
            Slot& slot = htab_[h];
            if (slot.code == 0) {
                if (put_code(P, N, out) < 0) return -1;
                slot.code = static_cast<twobyt>(N);
                slot.prefix = static_cast<twobyt>(P);
                slot.suffix = static_cast<onebyt>(c);
                ++N;
                P = c;
                break;
            }
            if (slot.prefix == P && slot.suffix == c) {
                P = slot.code;
                break;
            }
            unsigned step = (288 - c) * 4;
            h = h >= step ? h - step : h + static_cast<unsigned>(kHashSize) - step;
        }
    }
    if (put_code(P, N, out) < 0) return kLastCodeTooLong;
    return static_cast<int>(s_at_byte_ + (s_at_bit_ != 0 ? 1 : 0));
}

int LzwPacker::Pack(int source, int archive, fourbyt length, onebyt* buffer) {
    off_t srcposn = ::lseek(source, 0, SEEK_CUR);
    if (srcposn < 0) Fatal("Bad seek (srcposn)", procName);
    off_t startposn = ::lseek(archive, 0, SEEK_CUR);
    if (startposn < 0) Fatal("Bad seek (startposn)", procName);

    // Room for the stream header, written once the CRC is known.
    ::lseek(archive, 4, SEEK_CUR);
    std::uint64_t comp_len = 4;  // wide, so that it cannot wrap near 4 GB

    onebyt* block = buffer;
    onebyt* rle = buffer + kRleOffset;
    twobyt crc = 0;
    fourbyt remaining = length;
    int chunks = 0;
    bool last = false;
    while (!last) {
        std::size_t take = kChunkSize;
        if (remaining <= static_cast<fourbyt>(kChunkSize)) {
            // The last block is padded with zeros; an empty file still
            // gives one block.
            take = remaining;
            std::memset(block + take, 0, kChunkSize - take);
            last = true;
        }
        if (take > 0 && ReadFull(source, block, take) != static_cast<ssize_t>(take)) {
            Fatal("Source read failed", procName);
        }
        remaining -= static_cast<fourbyt>(take);
        crc = CalcCRC(crc, block, kChunkSize);

        int rle_len = do_RLE(block, rle);
        const onebyt* chosen = rle;
        if (rle_len >= kChunkSize) {
            // An RLE length of exactly 4,096 tells the decoder the bytes are raw.
            chosen = block;
            rle_len = kChunkSize;
        }
        ClearTab();
        int lzw_len = do_LZW(chosen, rle_len, lbuf_);

        const onebyt* data = lbuf_;
        int data_len = lzw_len;
        onebyt lzw_flag = 1;
        if (lzw_len < 0 || lzw_len > rle_len) {
            data = chosen;
            data_len = rle_len;
            lzw_flag = 0;
        }

        const onebyt header[3] = {static_cast<onebyt>(rle_len & 0xFF), static_cast<onebyt>(rle_len >> 8), lzw_flag};
        if (WriteFull(archive, header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
            Fatal("Dest hdr write failed", procName);
        }
        comp_len += 3 + static_cast<unsigned>(data_len);
        // Headers included, the stream may be as long as the file but no longer.
        if (comp_len > length) return StoreInstead(source, archive, length, buffer, srcposn, startposn);
        if (WriteFull(archive, data, static_cast<std::size_t>(data_len)) != data_len) {
            Fatal("Dest write failed", procName);
        }
        if (++chunks == kChunksPerSpin) {
            chunks = 0;
            Spin();
        }
    }

    off_t endposn = ::lseek(archive, 0, SEEK_CUR);
    if (endposn < 0) Fatal("Bad seek (now)", procName);
    if (::lseek(archive, startposn, SEEK_SET) < 0) Fatal("Bad seek (to4)", procName);
    const onebyt stream_header[4] = {static_cast<onebyt>(crc & 0xFF), static_cast<onebyt>(crc >> 8), 0, kRleEscape};
    if (WriteFull(archive, stream_header, sizeof stream_header) != static_cast<ssize_t>(sizeof stream_header)) {
        Fatal("Dest hdr write failed", procName);
    }
    if (::lseek(archive, endposn, SEEK_SET) < 0) Fatal("Bad seek (last)", procName);

    if (static_cast<std::uint64_t>(endposn - startposn) != comp_len) {
        std::printf("internal error: comp_len=%ld, endposn=%ld, startposn=%ld (%ld)\n", static_cast<long>(comp_len),
                    static_cast<long>(endposn), static_cast<long>(startposn), static_cast<long>(endposn - startposn));
    }
    packedSize = static_cast<fourbyt>(comp_len);
    return kFormatLzw1;
}

int LzwPacker::StoreInstead(int source, int archive, fourbyt length, onebyt* buffer, off_t srcposn,
                            off_t startposn) {
    if (settings.verbose) {
        std::printf("storing...");
        std::fflush(stdout);
    }
    if (::lseek(source, srcposn, SEEK_SET) < 0) Fatal("Bad seek (srcposn in bad_compress)", procName);
    if (::lseek(archive, startposn, SEEK_SET) < 0) Fatal("Bad seek (startposn in bad_compress)", procName);
    // Whatever the abandoned stream wrote beyond the stored bytes stays;
    // the caller's next write or its final truncation deals with it.
    FCopy(source, archive, length, buffer, 0);
    packedSize = length;
    return kFormatStored;
}

int pak_SHK(int source, int archive, fourbyt length, onebyt* buffer) {
    // One packer, and so one table, for the whole run.
    static std::unique_ptr<LzwPacker> packer;
    if (!packer) packer = std::make_unique<LzwPacker>();
    return packer->Pack(source, archive, length, buffer);
}

}  // namespace tarlo
