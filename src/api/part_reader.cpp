// Reading a part: tarlo_part_open, tarlo_read and tarlo_reader_close. The
// decoders push what they expand; a reader runs one on a thread of its own
// into a hand-off of 64 KiB, so that memory stays bounded whatever the
// part's length and however little the caller takes at a time.
#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "api/c_enum.h"
#include "api/export.h"
#include "api/reader_handle.h"

namespace {

// The hand-off holds at most this many expanded bytes between the expander and the caller.
constexpr std::size_t kHandOffBytes = 64 * 1024;

}  // namespace

// The entry is held by reference, so it must outlive the reader. source_ wraps the archive's
// source with a position of its own.
tarlo_reader::tarlo_reader(tarlo_archive& archive, const tarlo::api::Entry& entry, tarlo_part part)
    : archive(archive), entry_(entry), part_(part), hand_off_(kHandOffBytes), source_(*archive.source) {}

// Cancel comes first so an expander waiting on a full hand-off can end; the join then follows.
// Destroying a joinable std::thread would end the program.
tarlo_reader::~tarlo_reader() {
    hand_off_.Cancel();
    if (expander_.joinable()) expander_.join();
}

// Runs on the expander thread. Every exception is caught here, because one escaping a thread's
// function ends the program.
void tarlo_reader::Expand() {
    const tarlo::api::PartPlan& plan = entry_.parts[part_];
    try {
        tarlo::api::HandOffSink sink(hand_off_);
        const tarlo::UnpackResult result = tarlo::api::RunPart(plan, context_, source_, sink, entry_.name.c_str());
        outcome_ = tarlo::api::JudgePart(plan, result, entry_.name, part_);
    } catch (...) {
        try {
            // CaughtFailure builds strings and can itself throw. That case falls back to
            // TARLO_E_NOMEM, with the words left as they were.
            outcome_ = tarlo::api::CaughtFailure();
        } catch (...) {
            outcome_.status = TARLO_E_NOMEM;
        }
    }
    // Finish comes only after outcome_ is written, so a reader that sees the hand-off end reads
    // the final outcome.
    hand_off_.Finish();
}

// Starts the expansion on the first call. It returns bytes as long as the hand-off yields any. The
// first empty take joins the thread and marks the end. From then on, each call returns the part's
// outcome with got 0, so a clean end reads as TARLO_OK with no bytes.
tarlo_status tarlo_reader::Read(tarlo::onebyt* buffer, std::size_t capacity, std::size_t& got) {
    got = 0;
    // ended_ stops a second expansion: after the join the thread is no longer joinable, and
    // without the flag the next read would start one again.
    if (!ended_ && !expander_.joinable()) expander_ = std::thread([this] { Expand(); });
    if (!ended_) {
        // Asked for nothing, it waits for nothing.
        if (capacity == 0) return TARLO_OK;
        got = hand_off_.Take(buffer, capacity);
        if (got > 0) return TARLO_OK;
        expander_.join();
        ended_ = true;
    }
    // Each read past the end records a failing outcome on the archive again.
    if (outcome_.status != TARLO_OK) archive.Fail(outcome_.status, outcome_.words);
    return outcome_.status;
}

extern "C" {

// *reader is cleared before anything else, so the caller finds null on every failure that has a
// reader pointer to clear. Checks run in order: entry index, part number, whether the part exists,
// then whether its record version is read.
TARLO_EXPORT tarlo_status tarlo_part_open(tarlo_archive* archive, size_t index, tarlo_part part, tarlo_reader** reader) {
    if (reader != nullptr) *reader = nullptr;
    if (archive == nullptr || reader == nullptr) return TARLO_E_ARGUMENT;
    try {
        if (index >= archive->entries.size()) {
            return archive->Fail(TARLO_E_ARGUMENT, "no entry " + std::to_string(index) + ": the archive holds " +
                                                       std::to_string(archive->entries.size()));
        }
        // The enum is turned into a number first so that a value outside the declared parts can be
        // caught.
        const int part_number = tarlo::api::NumberOf(part);
        if (part_number < TARLO_PART_DATA || part_number > TARLO_PART_COMMENT) {
            return archive->Fail(TARLO_E_ARGUMENT, "no such part " + std::to_string(part_number));
        }
        const tarlo::api::Entry& entry = archive->entries[index];
        const tarlo::api::PartPlan& plan = entry.parts[part_number];
        if (plan.kind == tarlo::api::PartPlan::Kind::kNone) {
            return archive->Fail(TARLO_E_ARGUMENT, "'" + entry.name + "' has no such part");
        }
        if (plan.unsupported) {
            return archive->Fail(TARLO_E_UNSUPPORTED, "'" + entry.name + "' has a record version that is not read");
        }
        // The unique_ptr owns the reader until it is listed; if push_back throws, the reader is
        // deleted and nothing is handed out.
        auto made = std::make_unique<tarlo_reader>(*archive, entry, static_cast<tarlo_part>(part_number));
        const std::lock_guard lock(archive->mutex);
        archive->readers.push_back(made.get());
        *reader = made.release();
        return TARLO_OK;
    } catch (...) {
        // Only the status comes back here; no words are recorded on the archive.
        const tarlo::api::PartOutcome failure = tarlo::api::CaughtFailure();
        return failure.status;
    }
}

TARLO_EXPORT tarlo_status tarlo_read(tarlo_reader* reader, void* buffer, size_t capacity, size_t* got) {
    if (got != nullptr) *got = 0;
    // A null buffer is accepted only with zero capacity.
    if (reader == nullptr || got == nullptr || (buffer == nullptr && capacity > 0)) return TARLO_E_ARGUMENT;
    try {
        return reader->Read(static_cast<tarlo::onebyt*>(buffer), capacity, *got);
    } catch (...) {
        const tarlo::api::PartOutcome failure = tarlo::api::CaughtFailure();
        return failure.status;
    }
}

// The reader is unlisted under the archive's mutex, then deleted outside it. Deleting cancels and
// joins the expander, so this can wait for that thread to stop.
TARLO_EXPORT void tarlo_reader_close(tarlo_reader* reader) {
    if (reader == nullptr) return;
    {
        const std::lock_guard lock(reader->archive.mutex);
        std::vector<tarlo_reader*>& readers = reader->archive.readers;
        // The reader was listed by tarlo_part_open.
        readers.erase(std::find(readers.begin(), readers.end(), reader));
    }
    delete reader;
}

}  // extern "C"
