// What expanding a thread came to: whether its data came out whole, and if
// not, the first fault met. The decoders return it; the operations report it.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace tarlo {

enum class Damage : onebyt {
    kNone,
    kBrokenStream,   // a code, run, tree or header the method does not allow
    kEndedEarly,     // the compressed bytes ran out before the data did
    kTooShort,       // fewer bytes than thread_eof came out, the stream being whole
    kTooLong,        // the data goes on past thread_eof
    kCheckValue,     // the data does not match its CRC (or checksum)
    kUnknownMethod,  // no decoder for the thread's method; nothing was expanded
    kNoMemory,       // the decoder's tables could not be had; nothing was expanded
    kTooLarge,       // a disk image's blocks come to more than a thread holds; nothing was expanded
};

struct UnpackResult {
    Damage damage = Damage::kNone;
    // False when nothing usable was written (an unknown method, a stream
    // header that is not one, no memory): the output is to be dropped.
    bool expanded = true;
    std::uint64_t written = 0;  // bytes expanded, before any line-end translation
    std::uint64_t padding = 0;  // zeros written after them, to give a cut disk image its length
    twobyt crc = 0xFFFF;        // CRC-16 from 0xFFFF over them, when it was asked for
    twobyt checksum = 0;        // the sum of their values modulo 65,536 (SQueeze's check value)

    bool intact() const { return damage == Damage::kNone; }
    // Keeps the first fault: a later one is most often its consequence (a
    // broken stream fails its CRC too).
    void Note(Damage fault) {
        if (damage == Damage::kNone) damage = fault;
    }
    // Notes data that came out at another length than expected.
    void CheckLength(std::uint64_t expected) {
        if (written < expected) Note(Damage::kTooShort);
        if (written > expected) Note(Damage::kTooLong);
    }
};

// How a thread is expanded.
struct UnpackOptions {
    bool translate = true;       // line ends as transfrom and transto ask; false writes the bytes as they are
    bool lf_line_ends = false;   // this system's line end is LF rather than CR LF
    bool quiet = false;          // the decoders' own warnings are left to the caller
    bool want_crc = false;       // UnpackResult::crc is computed
    bool pad_image = true;       // a disk image cut short is followed by zeros (ExpandThread)
};

}  // namespace tarlo
