// The UNIX compress codec: an LZW writer that finds strings through an
// open-addressed hash table, and a reader that spells each code's string
// backwards into its output, two bytes a step. Both move their data through
// large buffers of their own, read and written on the caller's handles.
#include "codec/compress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "codec/dispatch.h"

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

// The writer's largest table code and hash slots by maxbits - 12. The 16-bit
// table stops at 0xEFFF, so every stream written here keeps its codes there.
struct WriterLimits {
    unsigned largestCode;
    unsigned slots;  // a prime above the number of codes
};
constexpr WriterLimits kWriterLimits[] = {
    {0x0FFF, 5119}, {0x1FFF, 9923}, {0x3FFF, 18973}, {0x7FFF, 36109}, {0xEFFF, 65497},
};

constexpr std::size_t kInputSize = 256 * 1024;
constexpr std::size_t kOutputSize = 256 * 1024;  // at least the longest string
constexpr std::size_t kSlack = 4;  // the code reader may look 2 bytes past its group

// A hash slot holds a code and just enough of its key (prefix, c) to tell
// it from every other key whose probe sequence passes the slot: c, the probe
// number and whether the start slot was wrapped below the slot count fix the
// start slot, and the start slot and c fix the prefix. So one load both
// finds and checks an entry. Probe numbers stop at kLastProbe; such entries
// are checked against the whole key in keyOf.
//   bits 16-31 code, 8-15 c, 7 wrapped, 0-6 probe number (from 1)
constexpr std::uint32_t kEmptySlot = 0;  // codes of entries are 257 and up
constexpr std::uint32_t kWrapped = 0x80;
constexpr std::uint32_t kProbeBits = 0x7F;
constexpr std::uint32_t kLastProbe = 0x7F;

// An array that only grows; allocation failure is reported, not thrown.
template <typename T>
class Table {
public:
    bool Reserve(std::size_t count) {
        if (count <= size_) return true;
        data_.reset();
        size_ = 0;
        data_.reset(new (std::nothrow) T[count]());
        if (!data_) return false;
        size_ = count;
        return true;
    }
    T* get() const { return data_.get(); }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

// All state of the codec. The tables and buffers live for the whole run and
// only grow; everything else starts afresh with each stream.
class CompressCodec {
public:
    // Writes the stream of length source bytes to archive and sets
    // packedSize (except for want of memory). Returns the status.
    int Compress(int source, int archive, fourbyt length, int maxbits);
    // Expands the codes in the next remaining bytes of archive, whose
    // header asked for maxbits and block mode. Returns the status.
    int Decompress(int archive, int output, fourbyt remaining, int maxbits, bool blockMode);

private:
    bool AllocWriterTables(unsigned largestCode, unsigned slots);
    bool AllocReaderTables(unsigned largestCode);
    bool AllocBuffers();

    void StartInput(int fd, fourbyt limit);
    bool RefillInput();
    bool NextGroup(unsigned width, const onebyt*& group, unsigned& bits);
    void StartOutput(int fd);
    void FlushOutput();
    void Emit(const onebyt* bytes, std::size_t count);

    void PutCode(unsigned code, unsigned width);
    void FlushGroup();
    bool ClearWanted(fourbyt inCount);

    // Tables: the writer's hash slots and the key (c << 16 | prefix) of each
    // code; the reader's prefix, last two bytes with the prefix's prefix,
    // and string length of each code.
    Table<std::uint32_t> slot_;
    Table<std::uint32_t> keyOf_;
    Table<twobyt> prefixOf_;
    Table<std::uint32_t> tailOf_;
    Table<twobyt> lengthOf_;
    Table<onebyt> inBuffer_;
    Table<onebyt> outBuffer_;

    // Input: a file read up to a limit.
    int inFd_ = -1;
    fourbyt inRemaining_ = 0;  // bytes of the limit not yet read
    const onebyt* inPos_ = nullptr;
    const onebyt* inEnd_ = nullptr;
    bool readFailed_ = false;

    // Output.
    int outFd_ = -1;
    std::size_t outFill_ = 0;
    bool writeFailed_ = false;

    // The writer's code group: up to 8 codes of one width, least significant
    // bit first. It is not cleared between groups, so a short group's filler
    // holds bytes of an earlier one.
    onebyt group_[16 + kSlack] = {};
    unsigned groupBits_ = 0;
    unsigned groupWidth_ = 0;

    fourbyt outCount_ = 0;  // bytes of the stream written (whole groups)
    fourbyt checkpoint_ = 0;
    std::int32_t bestRatio_ = 0;
};

bool CompressCodec::AllocBuffers() {
    return inBuffer_.Reserve(kInputSize + kSlack) && outBuffer_.Reserve(kOutputSize);
}

bool CompressCodec::AllocWriterTables(unsigned largestCode, unsigned slots) {
    return AllocBuffers() && slot_.Reserve(slots) && keyOf_.Reserve(largestCode + 1);
}

bool CompressCodec::AllocReaderTables(unsigned largestCode) {
    return AllocBuffers() && prefixOf_.Reserve(largestCode + 1) && tailOf_.Reserve(largestCode + 1) &&
           lengthOf_.Reserve(largestCode + 1);
}

void CompressCodec::StartInput(int fd, fourbyt limit) {
    inFd_ = fd;
    inRemaining_ = limit;
    inPos_ = inEnd_ = inBuffer_.get();
    readFailed_ = false;
}

// Moves the unread bytes to the front of the buffer and reads more behind
// them. Returns false when nothing new arrived.
bool CompressCodec::RefillInput() {
    onebyt* buffer = inBuffer_.get();
    const std::size_t kept = static_cast<std::size_t>(inEnd_ - inPos_);
    std::memmove(buffer, inPos_, kept);
    inPos_ = buffer;
    inEnd_ = buffer + kept;
    if (inRemaining_ == 0 || readFailed_) return false;
    const std::size_t wanted = std::min<std::size_t>(kInputSize - kept, inRemaining_);
    const ssize_t got = ReadFull(inFd_, buffer + kept, wanted);
    if (got < 0) {
        readFailed_ = true;
        return false;
    }
    // A file that ends early ends the data.
    inRemaining_ = static_cast<std::size_t>(got) < wanted ? 0 : inRemaining_ - static_cast<fourbyt>(got);
    inEnd_ += got;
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

void CompressCodec::StartOutput(int fd) {
    outFd_ = fd;
    outFill_ = 0;
    writeFailed_ = false;
}

// After a failed write the rest of the output is dropped; the caller reports
// the failure when the stream is done.
void CompressCodec::FlushOutput() {
    if (outFill_ > 0 && !writeFailed_ &&
        WriteFull(outFd_, outBuffer_.get(), outFill_) != static_cast<ssize_t>(outFill_)) {
        writeFailed_ = true;
    }
    outFill_ = 0;
}

void CompressCodec::Emit(const onebyt* bytes, std::size_t count) {
    if (kOutputSize - outFill_ < count) FlushOutput();
    std::memcpy(outBuffer_.get() + outFill_, bytes, count);
    outFill_ += count;
}

// Adds a code of the given width to the group. A change of width writes the
// group built so far as full bytes of its own width and starts a new one.
void CompressCodec::PutCode(unsigned code, unsigned width) {
    if (width != groupWidth_) {
        if (groupBits_ > 0) {
            Emit(group_, groupWidth_);
            outCount_ += groupWidth_;
        }
        groupBits_ = 0;
        groupWidth_ = width;
    }
    const unsigned shift = groupBits_ & 7;
    onebyt* bytes = group_ + (groupBits_ >> 3);
    bytes[0] = static_cast<onebyt>((bytes[0] & ((1u << shift) - 1)) | (code << shift));
    bytes[1] = static_cast<onebyt>(code >> (8 - shift));
    if (shift + width > 16) bytes[2] = static_cast<onebyt>(code >> (16 - shift));
    groupBits_ += width;
    if (groupBits_ == width * 8) {
        Emit(group_, width);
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

int CompressCodec::Compress(int source, int archive, fourbyt length, int maxbits) {
    const WriterLimits limits = kWriterLimits[maxbits - 12];
    const unsigned largestCode = limits.largestCode;
    const unsigned slots = limits.slots;
    if (!AllocWriterTables(largestCode, slots)) return kNoMemory;

    // Slot of (prefix, c): hashOffset[c] XOR prefix; collisions step back by
    // probeStep[c], wrapping around the (prime) number of slots.
    const unsigned shift = static_cast<unsigned>(maxbits - 10);
    unsigned hashOffset[256];
    unsigned probeStep[256];
    for (unsigned c = 0; c < 256; ++c) {
        hashOffset[c] = ((((c & 7) << 7) ^ c) << shift) & 0xFFFF;
        probeStep[c] = (288 - c) << shift;
    }
    std::uint32_t* const table = slot_.get();
    std::uint32_t* const keyOf = keyOf_.get();
    std::fill(table, table + slots, kEmptySlot);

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

    fourbyt inCount = 1;
    if (inPos_ == inEnd_ && !RefillInput()) {
        FlushOutput();
        if (writeFailed_) return kWriteError;
        if (readFailed_) return kReadError;
        packedSize = outCount_;
        return kOk;
    }
    unsigned prefix = *inPos_++;  // the pending string's code
    bool pending = true;
    unsigned width = kInitialWidth;
    unsigned widthLargest = kInitialLargest;
    unsigned nextFree = kFirstBlockCode;
    const onebyt* in = inPos_;
    const onebyt* inEnd = inEnd_;
    for (;;) {
        if (in == inEnd) {
            inPos_ = in;
            if (!RefillInput()) break;
            in = inPos_;
            inEnd = inEnd_;
        }
        const unsigned c = *in++;
        ++inCount;

        unsigned slot = hashOffset[c] ^ prefix;
        std::uint32_t tag = (c << 8) | 1;
        if (slot >= slots) {
            slot -= slots;
            tag |= kWrapped;
        }
        std::uint32_t held = table[slot];
        if ((held & 0xFFFF) == tag) {
            prefix = held >> 16;
            continue;
        }
        if (held != kEmptySlot) {
            const std::uint32_t key = (c << 16) | prefix;
            const unsigned step = probeStep[c];
            for (;;) {
                slot = slot >= step ? slot - step : slot + slots - step;
                if ((tag & kProbeBits) < kLastProbe) ++tag;
                held = table[slot];
                if (held == kEmptySlot) break;
                if ((held & 0xFFFF) == tag && ((tag & kProbeBits) < kLastProbe || keyOf[held >> 16] == key)) break;
            }
            if (held != kEmptySlot) {
                prefix = held >> 16;
                continue;
            }
        }

        PutCode(prefix, width);
        if (nextFree <= largestCode) {
            table[slot] = (nextFree << 16) | tag;
            keyOf[nextFree] = (c << 16) | prefix;
            if (nextFree > widthLargest) {
                widthLargest += nextFree;
                ++width;
            }
            ++nextFree;
            prefix = c;
        } else if (inCount >= checkpoint_ && ClearWanted(inCount)) {
            // The byte in hand goes out as a literal before the clear code,
            // and the next byte starts the first string of the new table.
            PutCode(c, width);
            PutCode(kClearCode, width);
            std::fill(table, table + slots, kEmptySlot);
            width = kInitialWidth;
            widthLargest = kInitialLargest;
            nextFree = kFirstBlockCode;
            if (in == inEnd) {
                inPos_ = in;
                if (!RefillInput()) {
                    pending = false;
                    break;
                }
                in = inPos_;
                inEnd = inEnd_;
            }
            prefix = *in++;
            ++inCount;
        } else {
            prefix = c;
        }
    }
    inPos_ = in;
    if (pending) PutCode(prefix, width);
    FlushGroup();

    if (writeFailed_) return kWriteError;
    if (readFailed_) return kReadError;
    packedSize = outCount_;
    return outCount_ > inCount ? kExpanded : kOk;
}

int CompressCodec::Decompress(int archive, int output, fourbyt remaining, int maxbits, bool blockMode) {
    const unsigned largestCode = (1u << maxbits) - 1;
    if (!AllocReaderTables(largestCode)) return kNoMemory;
    StartInput(archive, remaining);
    StartOutput(output);

    // tailOf[code]: bits 0-7 the string's last byte, 8-15 the byte before
    // it, 16-31 the code of the string without the two (when it has more).
    twobyt* const prefixOf = prefixOf_.get();
    std::uint32_t* const tailOf = tailOf_.get();
    for (unsigned byte = 0; byte < 256; ++byte) tailOf[byte] = byte;
    twobyt* const lengthOf = lengthOf_.get();
    std::fill(lengthOf, lengthOf + 256, twobyt{1});
    onebyt* const outStart = outBuffer_.get();
    onebyt* out = outStart;
    onebyt* const outEnd = outStart + kOutputSize;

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
    auto room = [&](std::size_t count) {
        if (static_cast<std::size_t>(outEnd - out) >= count) return true;
        outFill_ = static_cast<std::size_t>(out - outStart);
        FlushOutput();
        out = outStart;
        return !writeFailed_;
    };

    int status = kOk;
    unsigned code = kClearCode;
    unsigned previous = 0;  // the code before this one
    unsigned first = 0;     // the first byte of the previous code's string
    for (;;) {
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
            first = previous;
            if (!room(1)) break;
            *out++ = static_cast<onebyt>(first);
        } else {
            unsigned link = code;
            unsigned repeat = 0;
            if (code >= nextFree && !full) {
                if (code != nextFree) {
                    status = kBadCode;
                    break;
                }
                // The code being defined: the previous string and its own first byte.
                link = previous;
                repeat = 1;
            }
            const std::size_t count = lengthOf[link] + repeat;
            if (!room(count)) break;
            // The string is spelled from its end, two bytes a step, straight
            // into the output.
            onebyt* cursor = out + count;
            if (repeat) *--cursor = static_cast<onebyt>(first);
            while (cursor - out >= 2) {
                const std::uint32_t tail = tailOf[link];
                cursor -= 2;
                cursor[1] = static_cast<onebyt>(tail);
                cursor[0] = static_cast<onebyt>(tail >> 8);
                link = tail >> 16;
            }
            if (cursor != out) *--cursor = static_cast<onebyt>(link);
            first = *out;
            out += count;

            // The table lags one code behind the writer's, so it widens at
            // 2^n - 1 where the writer widened at 2^n.
            if (!full) {
                prefixOf[nextFree] = static_cast<twobyt>(previous);
                tailOf[nextFree] = (static_cast<std::uint32_t>(prefixOf[previous]) << 16) |
                                   ((tailOf[previous] & 0xFF) << 8) | first;
                lengthOf[nextFree] = static_cast<twobyt>(lengthOf[previous] + 1);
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
            previous = code;
        }
        if (!nextCode(code)) break;
    }
    outFill_ = static_cast<std::size_t>(out - outStart);
    FlushOutput();

    if (writeFailed_) return kWriteError;
    if (status != kOk) return status;
    return readFailed_ ? kReadError : kOk;
}

CompressCodec& Codec() {
    static CompressCodec codec;
    return codec;
}

// Reports a run's status; read, write and code errors end the program.
int CheckError(int status, const char* direction, const char* name) {
    const char* format = nullptr;
    switch (status) {
        case kOk:
        case kExpanded:
            return status;
        case kNoMemory:
            std::fflush(stdout);
            std::fprintf(stderr, "%s: not enough memory to %s '%s'.\n", prgName, direction, name);
            return status;
        case kReadError:
            format = "%s: read error on input '%s'.\n";
            break;
        case kWriteError:
            format = "%s: write error on output '%s'.\n";
            break;
        case kBadCode:
            format = "%s: file token bad in '%s'.\n";
            break;
        default:
            std::fflush(stdout);
            std::fprintf(stderr, "%s: internal error -- illegal return value = %d.\n", prgName, status);
            Quit(status);
    }
    std::fflush(stdout);
    std::fprintf(stderr, format, prgName, name);
    Quit(status);
}

}  // namespace

int u_compress(int source, int archive, fourbyt length, int maxbits, const char* name) {
    static const char* procName = "u_compress";
    if (maxbits < 12 || maxbits > kLargestWidth) Fatal("code width out of range", procName);
    if (::lseek(source, 0, SEEK_CUR) < 0) Fatal("Bad posn lseek(1)", procName);
    if (::lseek(archive, 0, SEEK_CUR) < 0) Fatal("Bad posn lseek(2)", procName);
    return CheckError(Codec().Compress(source, archive, length, maxbits), "compress", name);
}

int u_decompress(int archive, int output, fourbyt comp_thread_eof, const char* name) {
    static const char* procName = "u_decompress";
    if (::lseek(archive, 0, SEEK_CUR) < 0) Fatal("Bad posn lseek(1)", procName);

    onebyt header[3];
    const fourbyt wanted = std::min<fourbyt>(sizeof header, comp_thread_eof);
    const ssize_t got = ReadFull(archive, header, wanted);
    if (got < 0) return CheckError(kReadError, "decompress", name);
    if (got < static_cast<ssize_t>(sizeof header) || header[0] != kMagic[0] || header[1] != kMagic[1]) {
        std::fflush(stdout);
        std::fprintf(stderr, "decompress: not in compressed format\n");
        return -1;
    }
    const int maxbits = header[2] & kWidthBits;
    const bool blockMode = (header[2] & kBlockModeFlag) != 0;
    if (maxbits > kLargestWidth) {
        std::fflush(stdout);
        std::fprintf(stderr, "decompress: compressed with %d bits, can only handle %d bits\n", maxbits,
                     kLargestWidth);
        return -1;
    }
    if (maxbits < kSmallestWidth) {
        std::fflush(stdout);
        std::fprintf(stderr, "decompress: compressed with %d bits, need at least %d bits\n", maxbits,
                     kSmallestWidth);
        return -1;
    }
    const int status = Codec().Decompress(archive, output, comp_thread_eof - sizeof header, maxbits, blockMode);
    return CheckError(status, "decompress", name);
}

}  // namespace tarlo
