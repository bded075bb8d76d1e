// The UNIX compress codec: an LZW writer that finds strings through a table
// of byte pairs and an open-addressed hash table, and a reader that copies
// each code's string from where it last appeared in its output. Both move
// their data through large buffers of their own, read and written on the
// caller's handles.
#include "codec/compress.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/byteorder.h"
#include "base/crc.h"
#include "base/fatal.h"
#include "base/large_pages.h"
#include "codec/crlf.h"
#include "codec/dispatch.h"
#include "codec/spread.h"

namespace tarlo {
namespace {

constexpr onebyt kMagic[2] = {0x1F, 0x9D};
constexpr onebyt kBlockModeFlag = 0x80;
constexpr onebyt kWidthBits = 0x1F;
constexpr unsigned kClearCode = 256;
constexpr unsigned kFirstBlockCode = 257;  // first table code in block mode
constexpr unsigned kInitialWidth = 9;
constexpr unsigned kInitialLargest = 511;  // largest 9-bit code
constexpr int kSmallestWidth = 9;          // a narrower stream could not hold a table code
constexpr int kLargestWidth = 16;
constexpr fourbyt kCheckpointGap = 10000;  // input bytes between two ratio tests

// The status of a run (the codec's exit_stat).
enum Status : int {
    kOk = 0,
    kNoMemory = 2,
    kReadError = 4,
    kWriteError = 5,
    kBadCode = 7,
    kExpanded = 9,  // the stream came out longer than its input
};

// The writer's largest table code by maxbits - 12. The 16-bit table stops
// at 0xEFFF, so every stream written here keeps its codes there.
constexpr unsigned kWriterLargestCode[] = {0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xEFFF};

// The buffers through which the codec reads files, and the writer writes.
constexpr std::size_t kInputSize = 256 * 1024;
constexpr std::size_t kOutputSize = 256 * 1024;
// The reader's output buffer, the part of it kept when it is written out
// (more than the longest string), and the size of a block move.
constexpr std::size_t kWindow = 128 * 1024;
constexpr std::size_t kCopyBlock = 16;
constexpr std::size_t kReaderOutputSize = 1024 * 1024 + kCopyBlock;
constexpr std::size_t kLongestString = (std::size_t{1} << 16) - 256 + 1;  // the string being defined, at most
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << 48) - 1;
constexpr std::size_t kSlack = 4;  // the code reader may look 2 bytes past its group

// The writer finds strings through tables of its own design: the stream
// depends only on which strings the tables hold, never on where they keep
// them. A string of two bytes, the one looked up after every code written,
// has its own place in the pair table, found with one load and no search.
// Longer strings are kept in a hash table with eight slots for every code it
// can hold, up to kMostSlotBits (1 MB of slots): the emptier the table, the
// fewer lookups go past the first slot, and those are mispredicted
// branches; beyond that size the cache misses of a larger table cost more
// than they save. A short source makes few codes, and gets a table to match,
// which is quick to clear. Collisions go on to the next slot, which usually
// shares its cache line.
//
// The first slot of (prefix, c) is Spread(prefix) XOR spread(c): for a given
// c, every prefix has a different first slot, and consecutive codes land far
// apart. Codes are spread over as many bits as the table has (16 at most,
// which every code a stream can make fits in), so that the XOR stays inside
// the table without a mask on the path from one lookup to the next. A slot holds a code and just enough of
// its key to tell it from every other key that can reach the slot: c and the
// distance from the first slot fix the first slot, and the first slot and c
// fix the prefix. So one load both finds and checks an entry. Distances stop
// at kLastDistance; such entries are checked against the whole key in keyOf.
// Codes are kept spread, as the next lookup needs them so: that spares the
// multiplication on the path from one table load to the next.
//   bits 16-31 Spread(code), 8-15 c, 0-7 distance + 1
constexpr std::size_t kPairs = 256 * 256;  // the strings of two bytes
constexpr unsigned kLeastSlotBits = 10;
constexpr unsigned kMostSlotBits = 18;
constexpr std::uint32_t kEmptySlot = 0;  // distances start at 1
constexpr std::uint32_t kDistanceBits = 0xFF;
constexpr std::uint32_t kLastDistance = 0xFF;

// Spread and Unspread are inverse permutations of the 16-bit values; taken
// modulo a smaller power of two, they are inverse permutations of its values.
using WriterSpread = CodeSpread<16, 0x9E37>;
constexpr unsigned kMostSpreadBits = 16;
// The bytes' parts of the first slots are the top bits of (c + 1) times
// kGoldenRatio32, which scatters them over the whole table.

// The tables and buffers of one direction, each at its largest, in one
// block of memory that fits a 2 MB page: fresh memory costs a fault for
// every page touched, and a large page takes one. Only the parts a stream
// uses are ever touched. Allocation failure is reported, not thrown.
class Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { ReleaseLarge(base_, size_); }

    // Allocates size bytes on the first call; false when there is no memory.
    bool Reserve(std::size_t size) {
        if (base_ != nullptr) return true;
        base_ = static_cast<onebyt*>(AllocateLarge(size));
        size_ = base_ != nullptr ? size : 0;
        used_ = 0;
        return base_ != nullptr;
    }
    // The next count elements of the block.
    template <typename T>
    T* Take(std::size_t count) {
        T* const taken = reinterpret_cast<T*>(base_ + used_);
        used_ += (count * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
        return taken;
    }

private:
    static constexpr std::size_t kAlignment = 64;
    onebyt* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// All state of the codec. The tables and buffers live for the whole run and
// only grow; everything else starts afresh with each stream.
class CompressCodec : public CodecState {
public:
    // Writes the stream of length source bytes to archive; Packed() then
    // tells its length (except for want of memory). Returns the status.
    int Compress(ByteSource& source, ByteSink& archive, fourbyt length, int maxbits);
    fourbyt Packed() const { return packed_; }
    // Expands the codes in the next remaining bytes of archive, whose
    // header asked for maxbits and block mode, writing no more than limit
    // bytes. Returns the status; Overran() tells whether the codes stood for
    // more than limit bytes.
    // With crc given, the CRC-16 is continued over the bytes written.
    int Decompress(ByteSource& archive, ByteSink& output, fourbyt remaining, int maxbits, bool blockMode,
                   std::uint64_t limit, twobyt* crc = nullptr);
    bool Overran() const { return overran_; }
    // The bytes the last Decompress wrote.
    std::uint64_t Expanded() const { return expanded_; }

private:
    bool AllocWriterTables();
    bool AllocReaderTables();
    bool WriteOutput(const onebyt* bytes, std::size_t count);

    void StartInput(ByteSource& source, fourbyt limit);
    bool RefillInput();
    bool NextGroup(unsigned width, const onebyt*& group, unsigned& bits);
    void StartOutput(ByteSink& sink);
    void FlushOutput();
    void Emit(const onebyt* bytes, std::size_t count);

    // The bytes of the input taken so far, up to in.
    fourbyt InputCount(const onebyt* in) const { return inTaken_ - static_cast<fourbyt>(inEnd_ - in); }

    static constexpr unsigned kNotFound = ~0u;
    unsigned Probe(unsigned spreadPrefix, unsigned c, unsigned& slot, std::uint32_t& tag) const;
    unsigned EndString(unsigned prefix, unsigned c, fourbyt inCount, bool& cleared);
    void ClearTable();
    void StartGroup(unsigned width);
    void PutCode(unsigned code, unsigned width);
    void FlushGroup();
    bool ClearWanted(fourbyt inCount);

    // Tables: the writer's hash slots, keys and pairs; the reader's prefix
    // and last byte of each code's string, and where it last appeared. Each
    // direction has its block and its input buffer.
    Block writerBlock_;
    Block readerBlock_;
    std::uint32_t* slot_ = nullptr;
    std::uint32_t* keyOf_ = nullptr;
    twobyt* pairs_ = nullptr;
    twobyt* prefixOf_ = nullptr;
    onebyt* suffixOf_ = nullptr;
    std::uint64_t* lastSeen_ = nullptr;
    onebyt* inBuffer_ = nullptr;
    onebyt* writerIn_ = nullptr;
    onebyt* readerIn_ = nullptr;
    onebyt* outBuffer_ = nullptr;
    onebyt* readerOut_ = nullptr;

    // Input: a file read up to a limit.
    ByteSource* in_ = nullptr;
    fourbyt inRemaining_ = 0;  // bytes of the limit not yet read
    const onebyt* inPos_ = nullptr;
    const onebyt* inEnd_ = nullptr;
    fourbyt inTaken_ = 0;  // bytes read into the buffer so far
    bool readFailed_ = false;

    // Output.
    ByteSink* out_ = nullptr;
    fourbyt packed_ = 0;
    std::size_t outFill_ = 0;
    bool writeFailed_ = false;

    // The writer's code group: up to 8 codes of one width, least significant
    // bit first. It is not cleared between groups, so a short group's filler
    // holds bytes of an earlier one.
    onebyt group_[16 + kSlack] = {};
    unsigned groupBits_ = 0;
    unsigned groupWidth_ = 0;

    // The writer's table and code state.
    struct WriterState {
        std::uint32_t* table = nullptr;
        std::uint32_t* keyOf = nullptr;  // the key (c << 16 | prefix) of each code
        twobyt* pairs = nullptr;         // Spread(code) of each two-byte string, or 0
        unsigned slotMask = 0;
        unsigned spreadMask = 0;  // the bits that codes are spread over
        unsigned largestCode = 0;
        unsigned width = kInitialWidth;
        unsigned widthLargest = kInitialLargest;
        unsigned nextFree = kFirstBlockCode;
        unsigned spread[256] = {};  // the part of the first slot that c gives

        unsigned Spread(unsigned code) const { return WriterSpread::Spread(code) & spreadMask; }
        unsigned Unspread(unsigned spread) const { return WriterSpread::Unspread(spread) & spreadMask; }
    };
    WriterState writer_;

    bool overran_ = false;  // the reader's codes went on past its limit
    std::uint64_t expanded_ = 0;  // bytes the reader wrote
    twobyt* outputCrc_ = nullptr;  // continued over them when given

    fourbyt outCount_ = 0;  // bytes of the stream written (whole groups)
    fourbyt checkpoint_ = 0;
    std::int32_t bestRatio_ = 0;
};

bool CompressCodec::AllocWriterTables() {
    constexpr std::size_t kSlots = std::size_t{1} << kMostSlotBits;
    constexpr std::size_t kCodes = kWriterLargestCode[kLargestWidth - 12] + 1;
    if (writerIn_ == nullptr) {
        if (!writerBlock_.Reserve(kInputSize + kSlack + kOutputSize + 4 * kSlots + 4 * kCodes + 2 * kPairs + 5 * 64)) {
            return false;
        }
        writerIn_ = writerBlock_.Take<onebyt>(kInputSize + kSlack);
        outBuffer_ = writerBlock_.Take<onebyt>(kOutputSize);
        slot_ = writerBlock_.Take<std::uint32_t>(kSlots);
        keyOf_ = writerBlock_.Take<std::uint32_t>(kCodes);
        pairs_ = writerBlock_.Take<twobyt>(kPairs);
    }
    inBuffer_ = writerIn_;
    return true;
}

bool CompressCodec::AllocReaderTables() {
    constexpr std::size_t kCodes = std::size_t{1} << kLargestWidth;
    if (readerIn_ == nullptr) {
        if (!readerBlock_.Reserve(kInputSize + kSlack + kReaderOutputSize + 256 + kCopyBlock + 11 * kCodes + 5 * 64)) {
            return false;
        }
        readerIn_ = readerBlock_.Take<onebyt>(kInputSize + kSlack);
        // The output buffer, and behind it the 256 bytes (with the slack of
        // a block move).
        readerOut_ = readerBlock_.Take<onebyt>(kReaderOutputSize + 256 + kCopyBlock);
        for (unsigned byte = 0; byte < 256; ++byte) readerOut_[kReaderOutputSize + byte] = static_cast<onebyt>(byte);
        lastSeen_ = readerBlock_.Take<std::uint64_t>(kCodes);
        prefixOf_ = readerBlock_.Take<twobyt>(kCodes);
        suffixOf_ = readerBlock_.Take<onebyt>(kCodes);
    }
    inBuffer_ = readerIn_;
    return true;
}

void CompressCodec::StartInput(ByteSource& source, fourbyt limit) {
    in_ = &source;
    inRemaining_ = limit;
    inPos_ = inEnd_ = inBuffer_;
    inTaken_ = 0;
    readFailed_ = false;
}

// Moves the unread bytes to the front of the buffer and reads more behind
// them. Returns false when nothing new arrived.
bool CompressCodec::RefillInput() {
    onebyt* buffer = inBuffer_;
    const std::size_t kept = static_cast<std::size_t>(inEnd_ - inPos_);
    std::memmove(buffer, inPos_, kept);
    inPos_ = buffer;
    inEnd_ = buffer + kept;
    if (inRemaining_ == 0 || readFailed_) return false;
    const std::size_t wanted = std::min<std::size_t>(kInputSize - kept, inRemaining_);
    const ssize_t got = in_->Read(buffer + kept, wanted);
    if (got < 0) {
        readFailed_ = true;
        return false;
    }
    // A file that ends early ends the data.
    inRemaining_ = static_cast<std::size_t>(got) < wanted ? 0 : inRemaining_ - static_cast<fourbyt>(got);
    inEnd_ += got;
    inTaken_ += static_cast<fourbyt>(got);
    return got > 0;
}

// Takes the reader's next group: width bytes, or what is left of the input.
bool CompressCodec::NextGroup(unsigned width, const onebyt*& group, unsigned& bits) {
    if (static_cast<std::size_t>(inEnd_ - inPos_) < width) RefillInput();
    const std::size_t count = std::min<std::size_t>(width, static_cast<std::size_t>(inEnd_ - inPos_));
    if (count == 0) return false;
    group = inPos_;
    inPos_ += count;
    bits = static_cast<unsigned>(count * 8);
    return true;
}

void CompressCodec::StartOutput(ByteSink& sink) {
    out_ = &sink;
    outFill_ = 0;
    writeFailed_ = false;
}

// After a failed write the rest of the output is dropped; the caller reports
// the failure when the stream is done.
void CompressCodec::FlushOutput() {
    if (outFill_ > 0 && !writeFailed_ &&
        out_->Write(outBuffer_, outFill_) != static_cast<ssize_t>(outFill_)) {
        writeFailed_ = true;
    }
    outFill_ = 0;
}

void CompressCodec::Emit(const onebyt* bytes, std::size_t count) {
    if (kOutputSize - outFill_ < count) FlushOutput();
    std::memcpy(outBuffer_ + outFill_, bytes, count);
    outFill_ += count;
}

// A change of width writes the group built so far as full bytes of its own
// width and starts a new one.
void CompressCodec::StartGroup(unsigned width) {
    if (groupBits_ > 0) {
        Emit(group_, groupWidth_);
        outCount_ += groupWidth_;
    }
    groupBits_ = 0;
    groupWidth_ = width;
}

// Adds a code of the given width to the group, and writes the group when it
// holds 8 codes. Runs for every code written, so it works on the four bytes
// around the code at once: the low bits of the first byte below the code
// stay, the second byte and the bits above the code are replaced, and the
// third byte only when the code reaches into it.
inline void CompressCodec::PutCode(unsigned code, unsigned width) {
    if (width != groupWidth_) StartGroup(width);
    const unsigned shift = groupBits_ & 7;
    onebyt* const bytes = group_ + (groupBits_ >> 3);
    const std::uint32_t keep = ((1u << shift) - 1) | (shift + width > 16 ? 0xFF000000u : 0xFFFF0000u);
    PutLE32(bytes, (GetLE32(bytes) & keep) | (code << shift));
    groupBits_ += width;
    if (groupBits_ == width * 8) {
        // A full group: its 16 bytes are copied at once, of which width count.
        if (kOutputSize - outFill_ < sizeof group_) FlushOutput();
        std::memcpy(outBuffer_ + outFill_, group_, 16);
        outFill_ += width;
        outCount_ += width;
        groupBits_ = 0;
    }
}

// Writes the last group with only the bytes its codes need.
void CompressCodec::FlushGroup() {
    if (groupBits_ > 0) {
        const unsigned count = (groupBits_ + 7) / 8;
        Emit(group_, count);
        outCount_ += count;
    }
    groupBits_ = 0;
    groupWidth_ = 0;
    FlushOutput();
}

// The ratio test at a checkpoint with the table full: clear when the ratio
// of input to output no longer improves. The ratio is a signed 32-bit value,
// scaled by 256.
bool CompressCodec::ClearWanted(fourbyt inCount) {
    checkpoint_ = inCount + kCheckpointGap;
    std::int32_t ratio;
    if (inCount > 0x7FFFFF) {
        const fourbyt divisor = outCount_ >> 8;
        ratio = divisor == 0 ? 0x7FFFFFFF : static_cast<std::int32_t>(inCount / divisor);
    } else {
        ratio = static_cast<std::int32_t>((inCount << 8) / outCount_);
    }
    if (ratio > bestRatio_) {
        bestRatio_ = ratio;
        return false;
    }
    bestRatio_ = 0;
    return true;
}

// Looks (prefix, c) up beyond its first slot, which holds another key.
// Returns the entry's spread code, or kNotFound with slot and tag where it
// would go.
unsigned CompressCodec::Probe(unsigned spreadPrefix, unsigned c, unsigned& slot, std::uint32_t& tag) const {
    for (;;) {
        slot = (slot + 1) & writer_.slotMask;
        if ((tag & kDistanceBits) < kLastDistance) ++tag;
        const std::uint32_t held = writer_.table[slot];
        if (held == kEmptySlot) return kNotFound;
        if ((held & 0xFFFF) == tag &&
            ((tag & kDistanceBits) < kLastDistance ||
             writer_.keyOf[writer_.Unspread(held >> 16)] == ((c << 16) | writer_.Unspread(spreadPrefix)))) {
            return held >> 16;
        }
    }
}

// The string (prefix, c) is new: writes prefix. Returns the code the new
// string gets, or 0 when the table is full; then, at a checkpoint, the ratio
// test may clear the table, which sets cleared.
unsigned CompressCodec::EndString(unsigned prefix, unsigned c, fourbyt inCount, bool& cleared) {
    WriterState& w = writer_;
    PutCode(prefix, w.width);
    if (w.nextFree <= w.largestCode) {
        const unsigned code = w.nextFree++;
        if (code > w.widthLargest) {
            w.widthLargest += code;
            ++w.width;
        }
        return code;
    }
    if (inCount >= checkpoint_ && ClearWanted(inCount)) {
        // The byte in hand goes out as a literal before the clear code, and
        // the next byte starts the first string of the new table.
        PutCode(c, w.width);
        PutCode(kClearCode, w.width);
        ClearTable();
        cleared = true;
    }
    return 0;
}

void CompressCodec::ClearTable() {
    std::fill(writer_.table, writer_.table + writer_.slotMask + 1, kEmptySlot);
    std::fill(writer_.pairs, writer_.pairs + kPairs, twobyt{0});
    writer_.width = kInitialWidth;
    writer_.widthLargest = kInitialLargest;
    writer_.nextFree = kFirstBlockCode;
}

int CompressCodec::Compress(ByteSource& source, ByteSink& archive, fourbyt length, int maxbits) {
    const unsigned largestCode = kWriterLargestCode[maxbits - 12];
    // Every byte after the first makes at most one entry. The slots must
    // also outnumber the codes, or two prefixes could share a first slot.
    const std::uint64_t entries = std::min<std::uint64_t>(largestCode - kClearCode, length);
    const std::uint64_t wanted = std::max(8 * entries, kClearCode + entries + 1);
    unsigned tableBits = kLeastSlotBits;
    while (tableBits < kMostSlotBits && (std::uint64_t{1} << tableBits) < wanted) ++tableBits;
    const std::size_t slots = std::size_t{1} << tableBits;
    if (!AllocWriterTables()) return kNoMemory;

    WriterState& w = writer_;
    w.table = slot_;
    w.keyOf = keyOf_;
    w.pairs = pairs_;
    w.slotMask = static_cast<unsigned>(slots - 1);
    w.spreadMask = (1u << std::min(tableBits, kMostSpreadBits)) - 1;
    w.largestCode = largestCode;
    for (unsigned c = 0; c < 256; ++c) w.spread[c] = ((c + 1) * kGoldenRatio32) >> (32 - tableBits);
    ClearTable();

    checkpoint_ = kCheckpointGap;
    bestRatio_ = 0;
    std::memset(group_, 0, sizeof group_);
    groupBits_ = 0;
    groupWidth_ = 0;
    StartOutput(archive);
    StartInput(source, length);

    const onebyt header[3] = {kMagic[0], kMagic[1], static_cast<onebyt>(maxbits | kBlockModeFlag)};
    Emit(header, sizeof header);
    outCount_ = sizeof header;

    if (inPos_ == inEnd_ && !RefillInput()) {
        FlushOutput();
        if (writeFailed_) return kWriteError;
        if (readFailed_) return kReadError;
        packed_ = outCount_;
        return kOk;
    }
    // The loop runs once per input byte, and most bytes extend the pending
    // string: that path is kept to one table load, with its state in
    // registers. A pending string of one byte is extended through the pair
    // table, directly; a longer one through the hash table. The bytes' parts
    // of the first slots are read where they are, at a fixed distance from
    // this object, which spares a register.
    std::uint32_t* const table = w.table;
    twobyt* const pairs = w.pairs;
    const onebyt* in = inPos_;
    const onebyt* inEnd = inEnd_;
    // Takes the next input byte; false at the end of the input.
    auto take = [&](unsigned& byte) {
        if (in == inEnd) {
            inPos_ = in;
            if (!RefillInput()) return false;
            in = inPos_;
            inEnd = inEnd_;
        }
        byte = *in++;
        return true;
    };

    unsigned single = *in++;  // the pending string, while it is one byte
    unsigned last = 0;        // the pending string's code when the input ends
    bool pending = true;      // false when the input ends right after a clear
    for (;;) {
        unsigned c;
        if (!take(c)) {
            last = single;
            break;
        }
        twobyt& pair = pairs[(single << 8) | c];
        if (pair == 0) {
            bool cleared = false;
            const unsigned code = EndString(single, c, InputCount(in), cleared);
            if (code != 0) pair = static_cast<twobyt>(w.Spread(code));
            single = c;
            if (cleared && !take(single)) {
                pending = false;
                break;
            }
            continue;
        }

        unsigned prefix = pair;  // the pending string's spread code
        bool ended = false;      // whether the string ended before the input
        while (take(c)) {
            unsigned slot = prefix ^ w.spread[c];
            std::uint32_t tag = (c << 8) | 1;
            const std::uint32_t held = table[slot];
            if ((held & 0xFFFF) == tag) {
                prefix = held >> 16;
                continue;
            }
            if (held != kEmptySlot) {
                const unsigned code = Probe(prefix, c, slot, tag);
                if (code != kNotFound) {
                    prefix = code;
                    continue;
                }
            }
            bool cleared = false;
            const unsigned code = EndString(w.Unspread(prefix), c, InputCount(in), cleared);
            if (code != 0) {
                table[slot] = (w.Spread(code) << 16) | tag;
                // Only an entry far from its first slot is ever checked
                // against its whole key; storing the others would only crowd
                // the cache.
                if ((tag & kDistanceBits) == kLastDistance) w.keyOf[code] = (c << 16) | w.Unspread(prefix);
            }
            single = c;
            ended = true;
            if (cleared && !take(single)) pending = false;
            break;
        }
        if (!ended) last = w.Unspread(prefix);
        if (!ended || !pending) break;
    }
    // The loop ends in RefillInput, which has left inPos_ where it stopped.
    if (pending) PutCode(last, w.width);
    FlushGroup();

    if (writeFailed_) return kWriteError;
    if (readFailed_) return kReadError;
    packed_ = outCount_;
    return outCount_ > InputCount(inPos_) ? kExpanded : kOk;
}

// The reader writes each code's string by copying an earlier occurrence of
// it from its own output, 16 bytes a move: every code remembers where its
// string last appeared (a new code's string is the previous string and the
// byte after it, so it appears right there). The output buffer keeps the
// last kWindow bytes when it is written out; a string that lies further back
// is spelled from the table's prefix links instead, and then appears anew.
int CompressCodec::Decompress(ByteSource& archive, ByteSink& output, fourbyt remaining, int maxbits, bool blockMode,
                              std::uint64_t limit, twobyt* crc) {
    const unsigned largestCode = (1u << maxbits) - 1;
    overran_ = false;
    expanded_ = 0;
    outputCrc_ = crc;
    if (!AllocReaderTables()) return kNoMemory;
    StartInput(archive, remaining);
    StartOutput(output);

    // lastSeen[code]: bits 48-63 the string's length, 0-47 the position in
    // the whole output where it last appeared.
    std::uint64_t* const lastSeen = lastSeen_;
    twobyt* const prefixOf = prefixOf_;
    onebyt* const suffixOf = suffixOf_;
    onebyt* const bufferStart = readerOut_;
    onebyt* const bufferEnd = bufferStart + kReaderOutputSize;
    onebyt* out = bufferStart;
    onebyt* unwritten = bufferStart;   // the bytes from here to out are not in the file yet
    std::uint64_t bufferPosition = 0;  // the output position of bufferStart

    // The group being read: its bytes, how many bits it holds, and where the
    // next code starts.
    const onebyt* group = nullptr;
    unsigned groupBits = 0;
    unsigned bitPos = 0;
    unsigned groupWidth = 0;

    unsigned width = kInitialWidth;
    unsigned widthLargest = kInitialLargest;
    unsigned nextFree = 0;
    bool full = false;
    bool restartPending = true;

    // A new width starts a new group: the rest of the old one is filler.
    auto nextCode = [&](unsigned& code) {
        if (width != groupWidth) {
            bitPos = groupBits;
            groupWidth = width;
        }
        if (bitPos + width > groupBits) {
            // A group too short for one code is the cut end of a stream.
            if (!NextGroup(width, group, groupBits) || groupBits < width) return false;
            bitPos = 0;
        }
        const onebyt* bytes = group + (bitPos >> 3);
        const std::uint32_t window = bytes[0] | (bytes[1] << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16);
        code = (window >> (bitPos & 7)) & ((1u << width) - 1);
        bitPos += width;
        return true;
    };
    // The bytes' own strings lie behind the buffer, at places beyond any
    // output written so far, which move with the buffer.
    auto placeBytes = [&] {
        for (unsigned byte = 0; byte < 256; ++byte) {
            lastSeen[byte] = (std::uint64_t{1} << 48) | (bufferPosition + kReaderOutputSize + byte);
        }
    };
    placeBytes();
    // Keeps room for the longest string (and the slack of a block move),
    // writing out the buffer but its last kWindow bytes when it is full.
    auto room = [&] {
        if (static_cast<std::size_t>(bufferEnd - out) >= kLongestString + kCopyBlock) return true;
        if (!WriteOutput(unwritten, static_cast<std::size_t>(out - unwritten))) return false;
        const std::size_t kept = std::min<std::size_t>(kWindow, static_cast<std::size_t>(out - bufferStart));
        std::memmove(bufferStart, out - kept, kept);
        bufferPosition += static_cast<std::size_t>(out - bufferStart) - kept;
        out = unwritten = bufferStart + kept;
        placeBytes();
        return true;
    };

    int status = kOk;
    unsigned code = kClearCode;
    unsigned previous = 0;           // the code before this one
    std::uint64_t previousSeen = 0;  // its length and position, as in lastSeen
    unsigned first = 0;              // the first byte of the previous code's string
    for (;;) {
        if (!room()) break;
        const std::uint64_t position = bufferPosition + static_cast<std::uint64_t>(out - bufferStart);
        if (code == kClearCode && restartPending) {
            width = kInitialWidth;
            widthLargest = kInitialLargest;
            full = false;
            restartPending = blockMode;
            nextFree = blockMode ? kFirstBlockCode : kClearCode;
            bitPos = groupBits;  // a clear code ends its group
            if (!nextCode(previous)) break;
            // A fresh table knows only bytes; anything else would hang the
            // next entry on a string that does not exist.
            if (previous > 255) {
                status = kBadCode;
                break;
            }
            if (position >= limit) {
                overran_ = true;
                break;
            }
            first = previous;
            *out++ = static_cast<onebyt>(first);
            previousSeen = (std::uint64_t{1} << 48) | position;
        } else {
            // Bytes and strings take one path, the bytes' strings being 1
            // byte long behind the buffer.
            const bool defining = code >= nextFree && !full;
            if (defining && code != nextFree) {
                status = kBadCode;
                break;
            }
            // The code being defined is the previous string and its own
            // first byte; the previous string was the last one written.
            const std::uint64_t source = defining ? previousSeen : lastSeen[code];
            const std::size_t count = static_cast<std::size_t>(source >> 48) + (defining ? 1 : 0);
            const std::uint64_t from = source & kPositionMask;
            onebyt head = static_cast<onebyt>(first);  // the string's first byte
            if (from >= bufferPosition) {
                // The earlier occurrence ends at or before out (for the
                // string being defined, its last byte is set afterwards),
                // and every byte this copy writes lies at or after out:
                // the blocks read only original bytes of the occurrence.
                // Up to 15 bytes land past the string, in room that the
                // next string overwrites.
                const onebyt* copy = bufferStart + (from - bufferPosition);
                for (std::size_t done = 0; done < count; done += kCopyBlock) {
                    std::memmove(out + done, copy + done, kCopyBlock);
                }
                if (defining) {
                    out[count - 1] = head;
                } else {
                    head = *copy;
                }
            } else {
                // Spelled backwards from the end along the prefix links (the
                // string being defined always lies in the buffer).
                unsigned link = code;
                onebyt* cursor = out + count;
                while (link > 255) {
                    *--cursor = suffixOf[link];
                    link = prefixOf[link];
                }
                *--cursor = static_cast<onebyt>(link);
                head = *out;
            }
            const std::uint64_t seen = (static_cast<std::uint64_t>(count) << 48) | position;
            lastSeen[code] = seen;
            if (position + count > limit) {
                // Only the bytes up to the limit are kept.
                out += limit - position;
                overran_ = true;
                break;
            }

            // The table lags one code behind the writer's, so it widens at
            // 2^n - 1 where the writer widened at 2^n.
            if (!full) {
                prefixOf[nextFree] = static_cast<twobyt>(previous);
                suffixOf[nextFree] = head;
                lastSeen[nextFree] = previousSeen + (std::uint64_t{1} << 48);
                if (nextFree == widthLargest && widthLargest == largestCode) {
                    full = true;
                } else {
                    if (nextFree == widthLargest) {
                        ++width;
                        widthLargest = 2 * widthLargest + 1;
                    }
                    ++nextFree;
                }
            }
            first = head;
            out += count;
            previous = code;
            previousSeen = seen;
        }
        if (!nextCode(code)) break;
    }
    if (!WriteOutput(unwritten, static_cast<std::size_t>(out - unwritten))) return kWriteError;
    if (status != kOk) return status;
    return readFailed_ ? kReadError : kOk;
}

// Writes count bytes to the output file; false once a write has failed.
bool CompressCodec::WriteOutput(const onebyt* bytes, std::size_t count) {
    if (count == 0 || writeFailed_) return !writeFailed_;
    if (outputCrc_ != nullptr) *outputCrc_ = CalcCRC(*outputCrc_, bytes, count);
    if (out_->Write(bytes, count) != static_cast<ssize_t>(count)) {
        writeFailed_ = true;
    } else {
        expanded_ += count;
    }
    return !writeFailed_;
}

CompressCodec& Codec(CodecContext& context) { return context.state<CompressCodec>(CodecSlot::kCompressCodec); }

// Tells a run's status; read and write errors end the work with the status
// as a refusal. A bad code is damage in one member, which the caller reports
// and goes on from; quiet leaves its notice, and that of missing memory, to
// the caller.
int CheckError(CodecContext& context, int status, const char* direction, const char* name, bool quiet = false) {
    NoticeKind kind;
    switch (status) {
        case kOk:
        case kExpanded:
            return status;
        case kNoMemory:
        case kBadCode:
            if (!quiet) {
                context.Tell(status == kNoMemory ? Notice{.kind = NoticeKind::kNoMemory, .name = name, .detail = direction}
                                                 : Notice{.kind = NoticeKind::kBadToken, .name = name});
            }
            return status;
        case kReadError: kind = NoticeKind::kReadError; break;
        case kWriteError: kind = NoticeKind::kWriteError; break;
        default:
            context.Tell(Notice{.kind = NoticeKind::kInternalError, .number = status});
            throw Refusal(status);
    }
    context.Tell(Notice{.kind = kind, .name = name});
    throw Refusal(status);
}

}  // namespace

int u_compress(CodecContext& context, ByteSource& source, ByteSink& archive, fourbyt length, int maxbits,
               const char* name, fourbyt& packed_size) {
    static const char* const procName = "u_compress";
    if (maxbits < 12 || maxbits > kLargestWidth) Fatal("code width out of range", procName);
    if (source.Tell() < 0) Fatal("Bad posn lseek(1)", procName);
    if (archive.Tell() < 0) Fatal("Bad posn lseek(2)", procName);
    CompressCodec& codec = Codec(context);
    const int status = CheckError(context, codec.Compress(source, archive, length, maxbits), "compress", name);
    packed_size = codec.Packed();
    return status;
}

UnpackResult u_expand(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                      const char* name, std::uint64_t thread_eof, const UnpackOptions& options, int* status) {
    static const char* const procName = "u_decompress";
    UnpackResult result;
    // A stream header that is not one: its notice unless quiet, and nothing
    // is written.
    auto refuse = [&](NoticeKind kind, int bits, int limit) {
        if (!options.quiet) context.Tell(Notice{.kind = kind, .number = bits, .other = limit});
        result.Note(Damage::kBrokenStream);
        result.expanded = false;
        if (status != nullptr) *status = -1;
        return result;
    };
    if (archive.Tell() < 0) Fatal("Bad posn lseek(1)", procName);

    onebyt header[3];
    const fourbyt wanted = std::min<fourbyt>(sizeof header, comp_thread_eof);
    const ssize_t got = archive.Read(header, wanted);
    if (got < 0) CheckError(context, kReadError, "decompress", name);
    if (got < static_cast<ssize_t>(sizeof header) || header[0] != kMagic[0] || header[1] != kMagic[1]) {
        return refuse(NoticeKind::kNotCompressed, 0, 0);
    }
    const int maxbits = header[2] & kWidthBits;
    const bool blockMode = (header[2] & kBlockModeFlag) != 0;
    if (maxbits > kLargestWidth) return refuse(NoticeKind::kTooManyBits, maxbits, kLargestWidth);
    if (maxbits < kSmallestWidth) return refuse(NoticeKind::kTooFewBits, maxbits, kSmallestWidth);
    CompressCodec& codec = Codec(context);
    twobyt* const crc = options.want_crc ? &result.crc : nullptr;
    // Line ends are translated where this system's are LF, as adding then
    // translated them; otherwise the bytes go out as decoded.
    std::optional<CrlfSink> translated;
    if (options.translate && options.lf_line_ends && context.options.translating()) {
        translated.emplace(context, output, true);
    }
    const int run_status = codec.Decompress(archive, translated ? *translated : output,
                                            comp_thread_eof - sizeof header, maxbits, blockMode, thread_eof, crc);
    if (translated) translated->Finish();
    const int checked = CheckError(context, run_status, "decompress", name, options.quiet);
    if (status != nullptr) *status = checked;
    result.written = codec.Expanded();
    if (checked == kNoMemory) {
        result.Note(Damage::kNoMemory);
        result.expanded = false;
    } else if (checked == kBadCode) {
        result.Note(Damage::kBrokenStream);
    }
    if (codec.Overran()) {
        result.Note(Damage::kTooLong);
        if (!options.quiet) {
            context.Tell(Notice{.kind = NoticeKind::kExpandsPastLength,
                                .number = static_cast<long long>(thread_eof),
                                .name = name});
        }
    } else if (thread_eof != kNoLengthLimit && result.written < thread_eof) {
        // The codes ran out before the data did.
        result.Note(Damage::kEndedEarly);
    }
    return result;
}

int u_decompress(CodecContext& context, ByteSource& archive, ByteSink& output, fourbyt comp_thread_eof,
                 const char* name, std::uint64_t thread_eof) {
    int status = 0;
    u_expand(context, archive, output, comp_thread_eof, name, thread_eof, {}, &status);
    return status;
}

}  // namespace tarlo
