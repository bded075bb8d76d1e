// The archive handle behind tarlo_archive: the source the archive is read
// from, its entries as the C API hands them out, and for each part the plan
// by which it is expanded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/byte_sink.h"
#include "base/byte_source.h"
#include "base/file_handle.h"
#include "base/reporter.h"
#include "codec/codec_context.h"
#include "codec/unpack_result.h"
#include "nufx/binary2_file.h"
#include "nufx/reader.h"
#include "tarlo/tarlo.h"

namespace tarlo::api {

inline constexpr std::size_t kParts = 4;

// How one part of an entry comes out of the archive.
struct PartPlan {
    enum class Kind { kNone, kThread, kComment, kStoredBytes, kSqueezed };
    Kind kind = Kind::kNone;
    const RecordNode* record = nullptr;  // kThread, kComment
    const ThreadNode* thread = nullptr;
    THblock header{};        // kThread: the thread's header, thread_eof the length it expands to
    off_t offset = 0;        // kStoredBytes, kSqueezed: where the bytes (the SQ stream) start
    fourbyt length = 0;      // their length
    twobyt checksum = 0;     // kSqueezed: the SQ header's
    bool unsupported = false;  // a record version that is not expanded
};

// A squeezed member's length, known once it is expanded: the first
// tarlo_entry_get to ask, in whichever thread, expands it, once.
struct PendingLength {
    std::once_flag once;
    std::uint64_t length = 0;
};

struct Entry {
    std::string name;        // high bits cleared
    tarlo_entry fields{};    // name points into name
    PartPlan parts[kParts];
    // A squeezed member's data length, found through a const archive.
    std::unique_ptr<PendingLength> pending;
};

// A codec context of its own for one call, telling nothing.
struct QuietCodecs {
    SilentReporter reporter;
    CodecContext context{reporter};
};

// What expanding a part came to: its status and, for a failure, the words.
struct PartOutcome {
    tarlo_status status = TARLO_OK;
    std::string words;
};

// Expands a part into sink with the checks of the program's integrity test
// and extraction. Reads source only at offsets.
UnpackResult RunPart(const PartPlan& plan, CodecContext& context, ByteSource& source, ByteSink& sink,
                     const char* name);

// The status and words for what RunPart returned.
PartOutcome JudgePart(const PartPlan& plan, const UnpackResult& result, const std::string& name, tarlo_part part);

// The status and words for an exception caught at the C boundary.
PartOutcome CaughtFailure();

}  // namespace tarlo::api

// Several threads may call on one archive at once. What tarlo_open sets
// stays as it is until tarlo_close; the source is read only at given
// offsets. The rest is kept under the mutex.
struct tarlo_archive {
    tarlo_format format = TARLO_FORMAT_NUFX;
    tarlo::FileHandle file;                       // opened by path
    std::unique_ptr<tarlo::ByteSource> source;    // the file's, or the caller's memory
    std::unique_ptr<tarlo::ArchiveList> list;     // NuFX
    tarlo::Binary2Listing binary2;                // plain Binary II
    std::vector<tarlo::api::Entry> entries;

    mutable std::mutex mutex;
    std::unordered_map<std::thread::id, std::string> errors;  // each thread's last failure
    std::vector<tarlo_reader*> readers;  // open, closed with the archive

    // Keeps the words of the calling thread's failure and returns its status.
    tarlo_status Fail(tarlo_status status, std::string words) {
        const std::lock_guard lock(mutex);
        errors[std::this_thread::get_id()] = std::move(words);
        return status;
    }
    // The calling thread's last failure; only that thread changes the text.
    const char* Error() const {
        const std::lock_guard lock(mutex);
        const auto found = errors.find(std::this_thread::get_id());
        return found == errors.end() ? "" : found->second.c_str();
    }
};

namespace tarlo::api {

// Fills the handle's entries from its NuFX list or Binary II listing.
void ListNufxEntries(tarlo_archive& archive);
void ListBinary2Entries(tarlo_archive& archive);

}  // namespace tarlo::api
