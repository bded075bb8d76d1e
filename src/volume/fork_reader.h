// Reading one fork of one entry of a volume: pulled a buffer at a time
// (ForkReader), or pushed whole into a sink (ReadFork). Memory stays bounded
// whatever the fork's length; sparse blocks and sectors read as zeros, and
// a block or sector that cannot be read comes out as zeros with its fault
// noted, so that a damaged fork is still its full length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_sink.h"
#include "base/types.h"
#include "volume/volume.h"

namespace tarlo {

// What reading a fork came to.
struct ForkResult {
    std::uint64_t written = 0;  // bytes handed out (ReadFork: before the write that failed)
    std::string damage;         // the first fault met, in words; empty when none
    std::size_t faults = 0;     // the faults met
    bool write_failed = false;  // ReadFork: the sink refused its bytes

    bool damaged() const { return faults > 0; }
    void Note(std::string words);
};

// Where unit n (a block or a sector) of a fork lies; the maps behind each
// file system (prodos_volume, dos33_volume) find it.
struct UnitPlace {
    enum class Kind : onebyt { kData, kZeros, kFault };
    Kind kind = Kind::kZeros;
    fourbyt unit = 0;  // kData: the block, or the sector address track × 16 + sector
};

class UnitMap {
public:
    virtual ~UnitMap() = default;
    // Where unit n lies; a fault is noted in result and reads as zeros.
    virtual UnitPlace Locate(fourbyt n, ForkResult& result) = 0;
    // Reads count units from first, neighbours on the image, into into.
    virtual bool Read(fourbyt first, std::size_t count, onebyt* into) = 0;
    // Whether units that follow each other by number may be read at once.
    virtual bool ReadsRuns() const = 0;
};

class ForkReader {
public:
    // The volume must outlive the reader. A directory, an absent fork and a
    // refused one read as empty.
    ForkReader(const Volume& volume, std::size_t index, Fork fork);
    ~ForkReader();
    ForkReader(const ForkReader&) = delete;
    ForkReader& operator=(const ForkReader&) = delete;

    // The bytes the fork holds, all of which Read hands out.
    std::uint64_t length() const { return length_; }
    // Reads up to capacity bytes into into; 0 at the end.
    std::size_t Read(onebyt* into, std::size_t capacity);
    const ForkResult& result() const { return result_; }

private:
    UnitPlace Place(fourbyt n);
    void LoadUnit(fourbyt n);

    const Volume& volume_;
    std::unique_ptr<UnitMap> map_;
    std::size_t unit_size_ = kBlockSize;
    std::uint64_t skip_ = 0;      // bytes before the fork's first (a DOS 3.3 file's length header)
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;  // of the next byte handed out
    ForkResult result_;
    // The last unit located, so that each is located (and its fault noted) once.
    fourbyt located_n_ = 0;
    UnitPlace located_{};
    bool has_located_ = false;
    // The unit whose bytes buffer_ holds, for reads that start or end inside one.
    std::vector<onebyt> buffer_;
    fourbyt buffered_n_ = 0;
    bool has_buffered_ = false;
};

// Reads the fork whole into sink, a buffer at a time.
ForkResult ReadFork(const Volume& volume, std::size_t index, Fork fork, ByteSink& sink);

}  // namespace tarlo
