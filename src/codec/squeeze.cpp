// The SQueeze decoder: the decode tree, the bit reader, the run-length stage
// with its remembered byte, and the decoder's own LF-to-CR translation.
#include "codec/squeeze.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/settings.h"

namespace tarlo {
namespace {

const char kProcedure[] = "unpak_SQU";

constexpr int kMaxNodes = 256;  // a tree over 257 symbols has 256 inner nodes
constexpr int kTableSize = kMaxNodes + 1;
constexpr int kEndOfStream = 256;
constexpr std::int16_t kEndLeaf = -(kEndOfStream + 1);
constexpr onebyt kEscape = 0x90;
constexpr onebyt CR = 13;
constexpr onebyt LF = 10;
constexpr std::size_t kBufferSize = 8192;

// The last literal the run-length stage wrote. It belongs to the run, not to
// one stream: a stream that starts with a run repeats the last byte of the
// stream expanded before it (0 for the first).
onebyt remembered = 0;

// One stream's decoder. Input is read only within the stream's length, so a
// stream without its end symbol stops at its last byte; nothing is allocated
// per stream.
class SqDecoder {
public:
    SqDecoder(int source, int destination, fourbyt length)
        : source_(source), destination_(destination), unread_(length) {}

    void Expand();

private:
    bool ReadByte(onebyt& byte);
    bool ReadWord(std::int16_t& word);
    bool ReadTree();
    void SetUpTranslation();
    int DecodeSymbol();
    void RunLength(onebyt byte);
    void Put(onebyt byte);
    void Flush();

    int source_;
    int destination_;
    fourbyt unread_;  // bytes of the stream still in the file
    onebyt in_[kBufferSize];
    std::size_t in_pos_ = 0;
    std::size_t in_end_ = 0;
    onebyt out_[kBufferSize];
    std::size_t out_used_ = 0;

    // Children for a 0 bit and a 1 bit; a negative child v is the leaf of
    // symbol -(v + 1). Only the first numnodes_ entries were read.
    std::int16_t node_[kTableSize][2];
    int numnodes_ = 0;
    onebyt curin_ = 0;  // the input byte whose bits are in use, shifted as taken
    int bpos_ = 99;     // bit of curin_ last taken; above 7 fetches a new byte
    int state_ = 0;     // 1 right after an escape byte
    bool translate_ = false;  // LF is written as CR
};

void SqDecoder::Expand() {
    state_ = 0;
    SetUpTranslation();
    if (ReadTree()) {
        for (int symbol = DecodeSymbol(); symbol != kEndOfStream; symbol = DecodeSymbol()) {
            RunLength(static_cast<onebyt>(symbol));
        }
    }
    Flush();
}

bool SqDecoder::ReadByte(onebyt& byte) {
    if (in_pos_ == in_end_) {
        if (unread_ == 0) return false;
        std::size_t want = std::min<std::size_t>(kBufferSize, unread_);
        ssize_t got;
        do {
            got = ::read(source_, in_, want);
        } while (got < 0 && errno == EINTR);
        // A failed read ends the stream like its last byte would.
        if (got <= 0) {
            unread_ = 0;
            return false;
        }
        unread_ -= static_cast<fourbyt>(got);
        in_pos_ = 0;
        in_end_ = static_cast<std::size_t>(got);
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
    bpos_ = 99;
    std::int16_t count;
    bool valid = ReadWord(count) && count >= 0 && count <= kMaxNodes;
    if (valid) {
        numnodes_ = count;
        node_[0][0] = kEndLeaf;
        node_[0][1] = kEndLeaf;
        for (int k = 0; k < numnodes_ && valid; ++k) valid = ReadWord(node_[k][0]) && ReadWord(node_[k][1]);
    }
    if (!valid) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: usq: archived file has invalid decode tree\n", prgName);
    }
    return valid;
}

void SqDecoder::SetUpTranslation() {
    switch (settings.transfrom) {
        case -1:
        case 0: translate_ = false; break;
        case 1:
        case 2: translate_ = true; break;
        default:
            std::fflush(stdout);
            std::fprintf(stderr, "%s: unknown translation type %d\n", prgName, settings.transfrom);
            std::fprintf(stderr, "%s: assuming conversion from CR\n", prgName);
            translate_ = false;
            break;
    }
}

// The next symbol, or kEndOfStream at the end symbol, at the end of the input,
// or at a child that points outside the tree that was read or to a leaf
// beyond the end symbol.
int SqDecoder::DecodeSymbol() {
    int index = 0;
    for (;;) {
        if (++bpos_ > 7) {
            if (!ReadByte(curin_)) return kEndOfStream;
            bpos_ = 0;
        } else {
            curin_ >>= 1;
        }
        int child = node_[index][curin_ & 1];
        if (child < 0) return std::min(-(child + 1), kEndOfStream);  // no symbol lies beyond the end
        if (child >= numnodes_) return kEndOfStream;
        index = child;
    }
}

void SqDecoder::RunLength(onebyt byte) {
    if (state_ == 1) {
        state_ = 0;
        if (byte == 0) {
            Put(kEscape);
        } else {
            // The run's first byte went out before the escape.
            for (int i = 1; i < byte; ++i) Put(remembered);
        }
        return;
    }
    if (byte == kEscape) {
        state_ = 1;
        return;
    }
    if (translate_ && byte == LF) byte = CR;
    Put(byte);
    remembered = byte;
}

void SqDecoder::Put(onebyt byte) {
    if (out_used_ == kBufferSize) Flush();
    out_[out_used_++] = byte;
}

void SqDecoder::Flush() {
    if (out_used_ == 0) return;
    if (WriteFull(destination_, out_, out_used_) != static_cast<ssize_t>(out_used_)) {
        Fatal("Dest write failed", kProcedure);
    }
    out_used_ = 0;
}

}  // namespace

void unpak_SQU(int source, int destination, fourbyt length) {
    // The handles must be open ones: the streams are read and written
    // through them directly.
    if (::fcntl(source, F_GETFD) < 0) Fatal("Can't fdopen() archive", kProcedure);
    if (::fcntl(destination, F_GETFD) < 0) Fatal("Can't fdopen() dest file", kProcedure);
    const off_t start = ::lseek(source, 0, SEEK_CUR);
    {
        SqDecoder decoder(source, destination, length);
        decoder.Expand();
    }
    if (start < 0 || ::lseek(source, start + static_cast<off_t>(length), SEEK_SET) < 0) {
        Fatal("Can't reset final posn", kProcedure);
    }
}

}  // namespace tarlo
