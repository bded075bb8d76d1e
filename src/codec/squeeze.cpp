// The SQueeze decoder: the decode tree, the bit reader, the run-length stage
// with its remembered byte, and the decoder's own LF-to-CR translation, made
// as each block of output is written.
#include "codec/squeeze.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/byteorder.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "base/file_handle.h"
#include "codec/crlf.h"

namespace tarlo {
namespace {

const char kProcedure[] = "unpak_SQU";

constexpr int kMaxNodes = 256;  // a tree over 257 symbols has 256 inner nodes
constexpr int kTableSize = kMaxNodes + 1;
constexpr int kEndOfStream = 256;
constexpr std::int16_t kEndLeaf = -(kEndOfStream + 1);
// What ends decoding besides the end symbol: the input running out within a
// code, and a code that leads outside the tree or to no symbol.
constexpr int kRanOut = 257;
constexpr int kBrokenCode = 258;
constexpr onebyt kEscape = 0x90;
constexpr onebyt CR = 13;
constexpr onebyt LF = 10;
constexpr std::size_t kInputSize = 32 * 1024;
constexpr std::size_t kOutputSize = 32 * 1024;
constexpr std::size_t kLongestRun = 255;  // the most bytes one symbol writes

// Codes are decoded kLookupBits at a time through a table made from the tree
// for each stream: the entry for the next kLookupBits bits (the first bit the
// lowest) tells the symbol and how many bits its code takes, or, for a longer
// code, the node reached after kLookupBits bits. An entry holds the symbol or
// node in its low 9 bits, kNodeEntry for a node, and the bit count above.
constexpr unsigned kLookupBits = 11;
constexpr std::uint16_t kNodeEntry = 0x200;
constexpr unsigned kLengthShift = 12;

// The decoder, kept in a codec context. Input is read only within the
// stream's length, so a stream without its end symbol stops at its last
// bit; nothing is allocated per stream.
class SqDecoder : public CodecState {
public:
    UnpackResult Expand(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
                        const UnpackOptions& options);

private:
    bool ReadByte(onebyt& byte);
    bool ReadWord(std::int16_t& word);
    bool ReadTree();
    void BuildLookup(int node, unsigned depth, unsigned path);
    void Fill(unsigned path, unsigned length, std::uint16_t entry);
    void SetUpTranslation();
    void Refill();
    void TopUp();
    int DecodeSymbol();
    int WalkFrom(int node);
    void Decode();
    void Stop(int symbol);
    void Flush();

    // The last literal the run-length stage wrote, untranslated. It belongs
    // to the context, not to one stream: a stream that starts with a run
    // repeats the last byte of the stream expanded before it (0 for the
    // first). One run keeps one translation, so the repeated byte is
    // translated as it was.
    onebyt remembered_ = 0;

    CodecContext* context_ = nullptr;
    ByteSource* source_ = nullptr;
    ByteSink* destination_ = nullptr;
    fourbyt unread_ = 0;  // bytes of the stream still in the file
    UnpackOptions options_;
    UnpackResult result_;
    bool lf_to_cr_ = false;  // the translation: every LF is written as a CR
    // The input: a whole word is read from it only where 8 bytes remain.
    onebyt in_[kInputSize];
    std::size_t in_pos_ = 0;
    std::size_t in_end_ = 0;
    // Code bits not yet used, the next in bit 0, and how many there are.
    std::uint64_t bits_ = 0;
    unsigned bit_count_ = 0;
    onebyt out_[kOutputSize];
    std::size_t out_used_ = 0;

    // Children for a 0 bit and a 1 bit; a negative child v is the leaf of
    // symbol -(v + 1). Only the first numnodes_ entries were read.
    std::int16_t node_[kTableSize][2];
    int numnodes_ = 0;
    std::uint16_t lookup_[1u << kLookupBits];
};

UnpackResult SqDecoder::Expand(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
                               const UnpackOptions& options) {
    context_ = &context;
    source_ = &source;
    destination_ = &destination;
    unread_ = length;
    options_ = options;
    result_ = UnpackResult();
    in_pos_ = in_end_ = 0;
    bits_ = 0;
    bit_count_ = 0;
    out_used_ = 0;
    numnodes_ = 0;
    lf_to_cr_ = false;
    SetUpTranslation();
    if (ReadTree()) {
        BuildLookup(0, 0, 0);
        Decode();
    } else {
        result_.Note(Damage::kBrokenStream);
    }
    Flush();
    return result_;
}

bool SqDecoder::ReadByte(onebyt& byte) {
    if (in_pos_ == in_end_) {
        Refill();
        if (in_pos_ == in_end_) return false;
    }
    byte = in_[in_pos_++];
    return true;
}

bool SqDecoder::ReadWord(std::int16_t& word) {
    onebyt low;
    onebyt high;
    if (!ReadByte(low) || !ReadByte(high)) return false;
    word = static_cast<std::int16_t>(static_cast<twobyt>(low | (high << 8)));
    return true;
}

// False when the tree is unusable, after saying so; nothing is expanded then.
// A tree cut short by the end of the stream is as unusable as a bad count.
bool SqDecoder::ReadTree() {
    std::int16_t count;
    bool valid = ReadWord(count) && count >= 0 && count <= kMaxNodes;
    if (valid) {
        numnodes_ = count;
        node_[0][0] = kEndLeaf;
        node_[0][1] = kEndLeaf;
        for (int k = 0; k < numnodes_ && valid; ++k) valid = ReadWord(node_[k][0]) && ReadWord(node_[k][1]);
    }
    if (!valid && !options_.quiet) context_->Tell(Notice{.kind = NoticeKind::kInvalidTree});
    return valid;
}

// The symbol a child stands for when it is no node of the tree: a leaf's
// symbol, or a broken code for a child that points outside the tree that
// was read or a leaf beyond the end symbol.
int LeafSymbol(int child, int numnodes) {
    if (child >= numnodes) return kBrokenCode;
    const int symbol = -(child + 1);
    return symbol > kEndOfStream ? kBrokenCode : symbol;
}

// Makes the lookup entries below node, which the bits of path (depth of
// them) lead to from the root. A child that is no node ends the stream with
// its symbol. The walk stops at kLookupBits bits, so a tree whose nodes lead
// to each other goes on for as long as the input does.
void SqDecoder::BuildLookup(int node, unsigned depth, unsigned path) {
    for (unsigned bit = 0; bit < 2; ++bit) {
        const int child = node_[node][bit];
        const unsigned reached = path | bit << depth;
        if (child < 0 || child >= numnodes_) {
            Fill(reached, depth + 1, static_cast<std::uint16_t>(LeafSymbol(child, numnodes_)));
        } else if (depth + 1 == kLookupBits) {
            Fill(reached, kLookupBits, static_cast<std::uint16_t>(child | kNodeEntry));
        } else {
            BuildLookup(child, depth + 1, reached);
        }
    }
}

// Sets the entry of every kLookupBits-bit pattern that starts with the
// length bits of path.
void SqDecoder::Fill(unsigned path, unsigned length, std::uint16_t entry) {
    entry = static_cast<std::uint16_t>(entry | length << kLengthShift);
    for (unsigned rest = path; rest < (1u << kLookupBits); rest += 1u << length) lookup_[rest] = entry;
}

void SqDecoder::SetUpTranslation() {
    if (!options_.translate) return;
    bool translate = false;  // LF is written as CR
    const std::int16_t from = SourceConvention(*context_);
    switch (from) {
        case -1:
        case 0: break;
        case 1:
        case 2: translate = true; break;
        default: context_->Tell(Notice{.kind = NoticeKind::kUnknownSqueezeTranslation, .number = from}); break;
    }
    lf_to_cr_ = translate;
}

// Moves the unread input to the front and reads more of the stream behind it.
void SqDecoder::Refill() {
    const std::size_t kept = in_end_ - in_pos_;
    std::memmove(in_, in_ + in_pos_, kept);
    in_pos_ = 0;
    in_end_ = kept;
    if (unread_ == 0) return;
    const std::size_t want = std::min<std::size_t>(kInputSize - kept, unread_);
    const ssize_t got = source_->Read(in_ + kept, want);
    // A failed read ends the stream like its last byte would.
    if (got <= 0) {
        unread_ = 0;
        return;
    }
    unread_ -= static_cast<fourbyt>(got);
    in_end_ += static_cast<std::size_t>(got);
}

// The next symbol: a byte, kEndOfStream, kRanOut when the bits run out in the
// middle of a code, or kBrokenCode.
inline int SqDecoder::DecodeSymbol() {
    TopUp();
    const unsigned entry = lookup_[bits_ & ((1u << kLookupBits) - 1)];
    const unsigned length = entry >> kLengthShift;
    if (length > bit_count_) return WalkFrom(0);  // the input ends within the code
    bits_ >>= length;
    bit_count_ -= length;
    if ((entry & kNodeEntry) == 0) return static_cast<int>(entry & 0x1FF);
    return WalkFrom(static_cast<int>(entry & 0xFF));
}

// Tops the bits up to at least 56, whole bytes at a time, while the input
// lasts. The bits above the count hold the next input byte's or zeros, so a
// byte added again lands on the same bits.
inline void SqDecoder::TopUp() {
    if (in_end_ - in_pos_ < 8) Refill();
    if (in_end_ - in_pos_ >= 8) {
        bits_ |= GetLE64(in_ + in_pos_) << bit_count_;
        in_pos_ += (63 - bit_count_) >> 3;
        bit_count_ |= 56;
    } else {
        while (bit_count_ <= 56 && in_pos_ < in_end_) {
            bits_ |= std::uint64_t{in_[in_pos_++]} << bit_count_;
            bit_count_ += 8;
        }
    }
}

// Follows the code bit by bit from node, for codes longer than a lookup and
// at the end of the input. In a tree whose nodes lead to each other the code
// goes on for as long as the input does.
int SqDecoder::WalkFrom(int node) {
    for (;;) {
        if (bit_count_ == 0) TopUp();
        if (bit_count_ == 0) return kRanOut;
        const int child = node_[node][bits_ & 1];
        bits_ >>= 1;
        --bit_count_;
        if (child < 0 || child >= numnodes_) return LeafSymbol(child, numnodes_);
        node = child;
    }
}

// The symbols through the run-length stage: a byte other than the escape is
// written and remembered; the escape and a count n repeat the remembered byte
// n - 1 more times, or, with 0, write the escape byte itself.
//
// The state used for every symbol is held in locals while this runs: the byte
// stores into out_ could otherwise alias the members and force reloads. A
// code whose lookup is complete takes the path here; the rest go through the
// members.
void SqDecoder::Decode() {
    onebyt last = remembered_;
    const onebyt* const in = in_;
    onebyt* const out = out_;
    const std::uint16_t* const lookup = lookup_;
    std::uint64_t bits = bits_;
    unsigned count = bit_count_;
    std::size_t in_pos = in_pos_;
    std::size_t in_end = in_end_;
    std::size_t used = out_used_;
    auto symbol_after = [&]() -> int {
        if (in_end - in_pos >= 8) [[likely]] {
            bits |= GetLE64(in + in_pos) << count;
            in_pos += (63 - count) >> 3;
            count |= 56;
            const unsigned entry = lookup[bits & ((1u << kLookupBits) - 1)];
            if ((entry & kNodeEntry) == 0) [[likely]] {  // at least 56 bits are there
                const unsigned length = entry >> kLengthShift;
                bits >>= length;
                count -= length;
                return static_cast<int>(entry & 0x1FF);
            }
        }
        bits_ = bits;
        bit_count_ = count;
        in_pos_ = in_pos;
        in_end_ = in_end;
        const int symbol = DecodeSymbol();
        bits = bits_;
        count = bit_count_;
        in_pos = in_pos_;
        in_end = in_end_;
        return symbol;
    };
    for (;;) {
        if (used > kOutputSize - kLongestRun) {
            out_used_ = used;
            Flush();
            used = 0;
        }
        int symbol = symbol_after();
        if (symbol >= kEndOfStream) {
            Stop(symbol);
            break;
        }
        if (symbol != kEscape) {
            last = static_cast<onebyt>(symbol);
            out[used++] = last;
            continue;
        }
        symbol = symbol_after();
        if (symbol >= kEndOfStream) {
            Stop(symbol);
            break;
        }
        if (symbol == 0) {
            out[used++] = kEscape;
        } else {
            // The run's first byte went out before the escape.
            std::memset(out + used, last, static_cast<std::size_t>(symbol - 1));
            used += static_cast<std::size_t>(symbol - 1);
        }
    }
    bits_ = bits;
    bit_count_ = count;
    in_pos_ = in_pos;
    in_end_ = in_end;
    out_used_ = used;
    remembered_ = last;
}

// Notes why decoding stopped short of the end symbol. A tree of no nodes
// stands for an empty stream, which needs no code bits at all.
void SqDecoder::Stop(int symbol) {
    if (symbol == kRanOut && numnodes_ > 0) result_.Note(Damage::kEndedEarly);
    if (symbol == kBrokenCode) result_.Note(Damage::kBrokenStream);
}

// Writes the block out, translated; its bytes are counted and checked as
// they were expanded.
void SqDecoder::Flush() {
    if (out_used_ == 0) return;
    result_.written += out_used_;
    if (options_.want_crc) result_.crc = CalcCRC(result_.crc, out_, out_used_);
    unsigned sum = result_.checksum;
    for (std::size_t i = 0; i < out_used_; ++i) sum += out_[i];
    result_.checksum = static_cast<twobyt>(sum);
    if (lf_to_cr_) {
        onebyt* const end = out_ + out_used_;
        for (onebyt* at = out_; at < end; ++at) {
            at = static_cast<onebyt*>(std::memchr(at, LF, static_cast<std::size_t>(end - at)));
            if (at == nullptr) break;
            *at = CR;
        }
    }
    if (destination_->Write(out_, out_used_) != static_cast<ssize_t>(out_used_)) {
        Fatal("Dest write failed", kProcedure);
    }
    out_used_ = 0;
}

}  // namespace

UnpackResult unpak_SQU(CodecContext& context, ByteSource& source, ByteSink& destination, fourbyt length,
                       const UnpackOptions& options) {
    // Descriptors must be open ones: the streams are read and written
    // through them directly.
    if (!source.IsOpen()) Fatal("Can't fdopen() archive", kProcedure);
    if (!destination.IsOpen()) Fatal("Can't fdopen() dest file", kProcedure);
    const off_t start = source.Tell();
    SqDecoder& decoder = context.state<SqDecoder>(CodecSlot::kSqueezeDecoder);
    const UnpackResult result = decoder.Expand(context, source, destination, length, options);
    if (start < 0 || !source.Seek(start + static_cast<off_t>(length))) {
        Fatal("Can't reset final posn", kProcedure);
    }
    return result;
}

}  // namespace tarlo
