// BufferedInput: a read buffer that follows relative and absolute seeks.
#include "base/buffered_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>


namespace tarlo {
namespace {

constexpr std::size_t kAfterJump = 4096;

}  // namespace

BufferedInput::BufferedInput(ByteSource& source, std::size_t buffer_size) : source_(source), buffer_(buffer_size) {
    off_t start = source_.Tell();
    position_ = start < 0 ? 0 : start;
    buffer_start_ = position_;
}

ssize_t BufferedInput::read(void* destination, std::size_t count) {
    auto* out = static_cast<onebyt*>(destination);
    std::size_t done = 0;
    while (done < count) {
        off_t buffer_end = buffer_start_ + static_cast<off_t>(buffer_fill_);
        if (position_ >= buffer_start_ && position_ < buffer_end) {
            std::size_t offset = static_cast<std::size_t>(position_ - buffer_start_);
            std::size_t take = std::min(count - done, buffer_fill_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, take);
            done += take;
            position_ += static_cast<off_t>(take);
            continue;
        }
        // Large reads go straight to the destination; small ones refill.
        if (!source_.Seek(position_)) return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (count - done >= buffer_.size()) {
            ssize_t got = source_.Read(out + done, count - done);
            if (got < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
            done += static_cast<std::size_t>(got);
            position_ += got;
            buffer_fill_ = 0;
            break;
        }
        // Reading on near the end of the buffer, a whole buffer is read. After
        // a long jump (past a thread's data) the next jump is likely as long,
        // and a record's headers are short: a small read will do.
        const bool near = buffer_fill_ > 0 && position_ >= buffer_end &&
                          position_ - buffer_end < static_cast<off_t>(buffer_.size());
        const std::size_t wanted = near ? buffer_.size() : std::min(kAfterJump, buffer_.size());
        ssize_t got = source_.Read(buffer_.data(), wanted);
        buffer_start_ = position_;
        if (got <= 0) {
            buffer_fill_ = 0;
            if (got < 0 && done == 0) return -1;
            if (got == 0) errno = 0;  // the end of the file, not an error
            break;
        }
        buffer_fill_ = static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool BufferedInput::skip(off_t offset) {
    if (offset < 0 && -offset > position_) return false;
    position_ += offset;
    return true;
}

bool BufferedInput::seek(off_t position) {
    if (position < 0) return false;
    position_ = position;
    return true;
}

}  // namespace tarlo
