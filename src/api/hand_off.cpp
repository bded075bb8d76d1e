// The ring buffer between a decoder's thread and the caller's.
#include "api/hand_off.h"

#include <algorithm>
#include <cstring>

namespace tarlo::api {

bool HandOff::Put(const onebyt* bytes, std::size_t count) {
    std::unique_lock lock(mutex_);
    while (count > 0) {
        changed_.wait(lock, [&] { return cancelled_ || held_ < ring_.size(); });
        if (cancelled_) return false;
        const std::size_t tail = (head_ + held_) % ring_.size();
        const std::size_t piece = std::min({count, ring_.size() - held_, ring_.size() - tail});
        std::memcpy(ring_.data() + tail, bytes, piece);
        held_ += piece;
        bytes += piece;
        count -= piece;
        changed_.notify_all();
    }
    return true;
}

std::size_t HandOff::Take(onebyt* into, std::size_t capacity) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ > 0 || finished_; });
    std::size_t taken = 0;
    while (taken < capacity && held_ > 0) {
        const std::size_t piece = std::min({capacity - taken, held_, ring_.size() - head_});
        std::memcpy(into + taken, ring_.data() + head_, piece);
        head_ = (head_ + piece) % ring_.size();
        held_ -= piece;
        taken += piece;
    }
    changed_.notify_all();
    return taken;
}

void HandOff::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void HandOff::Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

ssize_t HandOffSink::Write(const void* bytes, std::size_t count) {
    if (!hand_off_.Put(static_cast<const onebyt*>(bytes), count)) return -1;
    written_ += static_cast<off_t>(count);
    return static_cast<ssize_t>(count);
}

}  // namespace tarlo::api
