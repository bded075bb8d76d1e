// The ring buffer between a decoder's thread and the caller's.
#include "api/hand_off.h"

#include <algorithm>
#include <cstring>

namespace tarlo::api {

// Each side wakes the other only when there is enough to do: the caller
// once the bytes it waits for are there, the decoder once half the ring is
// free. Waking at every write would pass the processor back and forth for
// each few bytes the decoders write at a time.
bool HandOff::Put(const onebyt* bytes, std::size_t count) {
    std::unique_lock lock(mutex_);
    while (count > 0) {
        if (held_ == ring_.size()) {
            producer_waiting_ = true;
            changed_.wait(lock, [&] { return cancelled_ || held_ <= ring_.size() / 2; });
            producer_waiting_ = false;
        }
        if (cancelled_) return false;
        const std::size_t tail = (head_ + held_) % ring_.size();
        const std::size_t piece = std::min({count, ring_.size() - held_, ring_.size() - tail});
        std::memcpy(ring_.data() + tail, bytes, piece);
        held_ += piece;
        bytes += piece;
        count -= piece;
        if (wanted_ != 0 && held_ >= wanted_) changed_.notify_all();
    }
    return true;
}

std::size_t HandOff::Take(onebyt* into, std::size_t capacity) {
    std::unique_lock lock(mutex_);
    wanted_ = std::max<std::size_t>(1, std::min(capacity, ring_.size() / 2));
    changed_.wait(lock, [&] { return held_ >= wanted_ || finished_; });
    wanted_ = 0;
    std::size_t taken = 0;
    while (taken < capacity && held_ > 0) {
        const std::size_t piece = std::min({capacity - taken, held_, ring_.size() - head_});
        std::memcpy(into + taken, ring_.data() + head_, piece);
        head_ = (head_ + piece) % ring_.size();
        held_ -= piece;
        taken += piece;
    }
    if (producer_waiting_ && held_ <= ring_.size() / 2) changed_.notify_all();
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
