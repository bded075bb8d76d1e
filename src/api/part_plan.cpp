// Expanding one part as its plan says, and judging what came out.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "api/archive_handle.h"
#include "base/fatal.h"
#include "codec/dispatch.h"
#include "codec/squeeze.h"
#include "codec/thread_expand.h"

namespace tarlo::api {
namespace {

// Names a part for messages; a value outside the four known parts reads as "part".
const char* PartName(tarlo_part part) {
    switch (part) {
        case TARLO_PART_DATA: return "data fork";
        case TARLO_PART_RESOURCE: return "resource fork";
        case TARLO_PART_DISK: return "disk image";
        case TARLO_PART_COMMENT: return "comment";
    }
    return "part";
}

}  // namespace

// Expands one part from source into sink as plan.kind says. kNone writes nothing and returns a
// default result. Thread plans go to ExpandThread with the plan's header and format. The other
// kinds seek to their bytes first, and a failed seek goes to Fatal with the caller's name. name is
// used only for ExpandThread.
UnpackResult RunPart(const PartPlan& plan, CodecContext& context, ByteSource& source, ByteSink& sink,
                     const char* name) {
    // Both threads and squeezed members are expanded untranslated and without messages.
    const UnpackOptions raw{.translate = false, .quiet = true};
    UnpackResult result;
    switch (plan.kind) {
        case PartPlan::Kind::kNone: break;
        case PartPlan::Kind::kThread:
            return ExpandThread(context, source, sink, *plan.record, *plan.thread, plan.header,
                                plan.header.thread_format, name, raw, false);
        case PartPlan::Kind::kComment: {
            // A comment is never longer than the space its thread occupies.
            const THblock& header = plan.thread->thblock;
            // With thread_eof 200 and comp_thread_eof 1000, only 200 bytes are copied. With
            // thread_eof 1000 and comp_thread_eof 200, 200 are copied, and CheckLength then judges
            // them against the 1000 the header claims.
            const fourbyt length = std::min(header.thread_eof, header.comp_thread_eof);
            if (!source.Seek(plan.thread->fileposn)) Fatal("Seek failed", "ReadComment");
            FCopy(context, source, sink, length, CopyOptions{});
            result.written = length;
            result.CheckLength(header.thread_eof);
            break;
        }
        case PartPlan::Kind::kStoredBytes:
            if (!source.Seek(plan.offset)) Fatal("Seek failed", "ReadMember");
            // Stored bytes are copied as they are, and the result counts the full planned length
            // as written.
            FCopy(context, source, sink, plan.length, CopyOptions{});
            result.written = plan.length;
            break;
        case PartPlan::Kind::kSqueezed:
            if (!source.Seek(plan.offset)) Fatal("Seek failed", "ReadMember");
            result = unpak_SQU(context, source, sink, plan.length, raw);
            // The squeezed member's checksum is compared with the one the plan holds, and a
            // mismatch is noted as a check-value fault.
            if (result.checksum != plan.checksum) result.Note(Damage::kCheckValue);
            break;
    }
    return result;
}

// Returns an empty outcome for an intact result. Otherwise it builds "'name' (part) is damaged: …"
// with a status to match. The expected length is only worked out for thread plans; the other kinds
// pass 0. Squeezed members report the squeeze method, not the header's format.
PartOutcome JudgePart(const PartPlan& plan, const UnpackResult& result, const std::string& name, tarlo_part part) {
    if (result.intact()) return {};
    const bool squeezed = plan.kind == PartPlan::Kind::kSqueezed;
    const std::uint64_t expected =
        plan.kind == PartPlan::Kind::kThread ? ExpandedLength(plan.record->rhblock, plan.header) : 0;
    const int method = squeezed ? kFormatSqueeze : plan.header.thread_format;
    std::string words = "'" + name + "' (" + PartName(part) + ") ";
    // An unknown method or lack of memory means nothing was judged, so the words say the part
    // cannot be expanded rather than that it is damaged.
    words += result.damage == Damage::kUnknownMethod || result.damage == Damage::kNoMemory ? "cannot be expanded: "
                                                                                           : "is damaged: ";
    words += DamageWords(result, expected, method, squeezed);
    // Any padding is appended after the damage, as "; " and PaddingWords.
    if (result.padding > 0) words += "; " + PaddingWords(result);
    switch (result.damage) {
        case Damage::kUnknownMethod: return {TARLO_E_UNSUPPORTED, words};
        case Damage::kNoMemory: return {TARLO_E_NOMEM, words};
        default: return {TARLO_E_DAMAGED, words};
    }
}

// Must be called from inside a catch handler: it rethrows the exception being handled to sort it.
// Without one being handled, the bare throw ends the program. bad_alloc is caught before
// std::exception, from which it derives, so it maps to TARLO_E_NOMEM.
PartOutcome CaughtFailure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return {TARLO_E_NOMEM, "out of memory"};
    } catch (const FatalError& error) {
        // A read that ended early names no error: the data is cut short.
        if (error.error_number() != 0) {
            // A FatalError with an errno is a host failure, worded with strerror, e.g. "Seek
            // failed: Invalid argument".
            return {TARLO_E_IO, error.message() + ": " + std::strerror(error.error_number())};
        }
        return {TARLO_E_DAMAGED, error.message() + ": the archive ends early"};
    } catch (const std::exception& error) {
        // Any other standard exception counts as damage and keeps its own what() words.
        return {TARLO_E_DAMAGED, error.what()};
    } catch (...) {
        return {TARLO_E_DAMAGED, "an unknown failure"};
    }
}

}  // namespace tarlo::api
