// The reader behind tarlo_reader: a part expanded on a thread of its own
// into a bounded hand-off, from which tarlo_read takes the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include "api/archive_handle.h"
#include "api/hand_off.h"
#include "api/positioned_source.h"
#include "base/reporter.h"
#include "codec/codec_context.h"

struct tarlo_reader {
    tarlo_reader(tarlo_archive& archive, const tarlo::api::Entry& entry, tarlo_part part);
    // Cancels the expansion where it is and waits for its thread to end.
    ~tarlo_reader();
    tarlo_reader(const tarlo_reader&) = delete;
    tarlo_reader& operator=(const tarlo_reader&) = delete;

    // Takes up to capacity bytes; at the end, the part's outcome.
    tarlo_status Read(tarlo::onebyt* buffer, std::size_t capacity, std::size_t& got);

    tarlo_archive& archive;

private:
    void Expand();

    const tarlo::api::Entry& entry_;
    tarlo_part part_;
    tarlo::api::HandOff hand_off_;
    tarlo::api::PositionedSource source_;
    tarlo::SilentReporter reporter_;
    tarlo::CodecContext context_{reporter_};
    // Written by the expanding thread before it finishes the hand-off, read
    // after the hand-off says so.
    tarlo::api::PartOutcome outcome_;
    bool ended_ = false;
    std::thread expander_;  // started at the first read
};
