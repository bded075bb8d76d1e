// The bounded hand-off between a decoder that pushes its output and a
// caller that pulls it: the decoder runs on a thread of its own and writes
// into a HandOffSink, which waits while the buffer is full; the caller takes
// bytes as it asks for them. Cancelling makes every later write fail, so
// that the decoder ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "base/byte_sink.h"
#include "base/types.h"

namespace tarlo::api {

class HandOff {
public:
    explicit HandOff(std::size_t capacity) : ring_(capacity) {}

    // Puts all count bytes in, waiting for room; false once cancelled.
    bool Put(const onebyt* bytes, std::size_t count);
    // Takes up to capacity bytes, waiting until as many are there (or half
    // the ring, when capacity is larger) or the producer has finished; 0
    // means the end.
    std::size_t Take(onebyt* into, std::size_t capacity);
    // The producer has written its last byte.
    void Finish();
    // The consumer wants no more bytes.
    void Cancel();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<onebyt> ring_;
    std::size_t head_ = 0;   // the next byte to take
    std::size_t held_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    std::size_t wanted_ = 0;         // what the waiting caller waits for; 0 when it does not wait
    bool producer_waiting_ = false;  // the decoder waits for room
};

class HandOffSink : public ByteSink {
public:
    explicit HandOffSink(HandOff& hand_off) : hand_off_(hand_off) {}

    ssize_t Write(const void* bytes, std::size_t count) override;
    off_t Tell() override { return written_; }
    bool Seek(off_t) override { return false; }

private:
    HandOff& hand_off_;
    off_t written_ = 0;
};

// A sink that counts what is written and keeps none of it.
class CountingSink : public ByteSink {
public:
    ssize_t Write(const void*, std::size_t count) override {
        written_ += static_cast<off_t>(count);
        return static_cast<ssize_t>(count);
    }
    off_t Tell() override { return written_; }
    bool Seek(off_t) override { return false; }

private:
    off_t written_ = 0;
};

}  // namespace tarlo::api
