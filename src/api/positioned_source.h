// A source with a position of its own over the archive's source, which it
// reads only at given offsets: readers of one archive, and a reader's
// thread beside the caller's, never move each other's position.
#pragma once

#include "base/byte_source.h"

namespace tarlo::api {

class PositionedSource : public ByteSource {
public:
    explicit PositionedSource(ByteSource& base) : base_(base) {}

    ssize_t Read(void* into, std::size_t count) override {
        const ssize_t got = base_.ReadAt(into, count, position_);
        if (got > 0) position_ += got;
        return got;
    }
    ssize_t ReadAt(void* into, std::size_t count, off_t position) override {
        return base_.ReadAt(into, count, position);
    }
    off_t Tell() override { return position_; }
    bool Seek(off_t position) override {
        if (position < 0) return false;
        position_ = position;
        return true;
    }
    off_t Size() override { return base_.Size(); }

private:
    ByteSource& base_;
    off_t position_ = 0;
};

}  // namespace tarlo::api
