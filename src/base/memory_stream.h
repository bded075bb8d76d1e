// A byte source over memory the caller holds, and a byte sink that gathers
// what is written in a vector the caller owns: an archive read from memory,
// a thread packed or expanded into memory.
#pragma once

#include <cstddef>
#include <vector>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/types.h"

namespace tarlo {

class MemorySource : public ByteSource {
public:
    // The bytes must outlive the source.
    MemorySource(const void* bytes, std::size_t size) : bytes_(static_cast<const onebyt*>(bytes)), size_(size) {}

    ssize_t Read(void* into, std::size_t count) override;
    ssize_t ReadAt(void* into, std::size_t count, off_t position) override;
    off_t Tell() override { return static_cast<off_t>(position_); }
    bool Seek(off_t position) override;
    off_t Size() override { return static_cast<off_t>(size_); }

private:
    const onebyt* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class MemorySink : public ByteSink {
public:
    // Writes into bytes from its start; the vector must outlive the sink.
    explicit MemorySink(std::vector<onebyt>& bytes) : bytes_(bytes) {}

    ssize_t Write(const void* bytes, std::size_t count) override;
    off_t Tell() override { return static_cast<off_t>(position_); }
    // A position past the end is filled with zeros when written there.
    bool Seek(off_t position) override;

private:
    std::vector<onebyt>& bytes_;
    std::size_t position_ = 0;
};

}  // namespace tarlo
