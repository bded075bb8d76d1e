// Finds record headers that check, by their signature and header CRC, in a
// stretch of an archive that could not be read record by record.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "base/byte_source.h"
#include "base/types.h"

namespace tarlo {

// Reads the file forward through one window and keeps the running CRC of
// every byte in it, so that the CRC of a candidate header is worked out
// from two of them instead of being read again: a stretch full of false
// signatures costs no more than its length, however long the headers they
// claim.
class RecordScanner {
public:
    // Scans the source, whose bytes end at end; it must outlive the scanner.
    RecordScanner(ByteSource& source, off_t end);

    // Whether a record header checks at offset: the signature, a further
    // attribute count and name length the reader accepts, every header byte
    // within the file, and a header_crc that matches.
    bool ChecksAt(off_t offset);

    // The first offset from from on at which a record header checks, or -1.
    off_t Find(off_t from);

private:
    // Makes the window hold the bytes before position; false when the file
    // ends first.
    bool Reach(off_t position);
    // Starts the window at offset, or drops what lies far behind it.
    void MoveTo(off_t offset);
    const onebyt* At(off_t offset) const { return data_.data() + (offset - base_); }
    // The CRC, seed 0, of the window's bytes from where it was last started
    // up to position.
    twobyt RunningAt(off_t position) const;
    // The CRC, seed 0, of the bytes from start up to end, both in the window.
    twobyt CrcBetween(off_t start, off_t end) const;

    ByteSource& source_;
    off_t end_;
    off_t base_ = 0;              // file offset of data_[0]
    std::vector<onebyt> data_;
    // running_[k]: RunningAt(base_ + 16 * k), for every k up to the window's end.
    std::vector<twobyt> running_;
};

// The register of a CRC-16 (polynomial 0x1021) after count zero bytes from
// crc: what the bytes before a stretch add to the stretch's CRC.
twobyt CrcAfterZeros(twobyt crc, std::uint64_t count);

}  // namespace tarlo
