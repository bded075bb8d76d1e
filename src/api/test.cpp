// tarlo_test: the integrity test of the program's i, over every part of
// every entry: the thread CRCs of the stored bytes, and each data thread
// expanded into nowhere with the checks of extraction.
#include "api/archive_handle.h"
#include "api/export.h"
#include "api/hand_off.h"
#include "api/notice_words.h"
#include "api/positioned_source.h"
#include "base/crc.h"
#include "codec/thread_expand.h"

namespace tarlo::api {
namespace {

// Indexed by tarlo_part value, so the order must follow TARLO_PART_DATA through
// TARLO_PART_COMMENT.
const char* const kPartNames[kParts] = {"data fork", "resource fork", "disk image", "comment"};

// The thread as the integrity test finds it.
PartOutcome TestThread(CodecContext& context, ByteSource& archive, const RecordNode& record, const ThreadNode& thread) {
    // First reads every stored byte at absolute offsets, keeping a CRC when the record's version
    // has one. Then it judges the length of a stored thread, or expands an expandable thread into
    // a sink that only counts. A thread that is neither gets only the CRC check.
    const THblock& header = thread.thblock;
    // Any kind that is neither a disk image nor a resource fork is named a data fork in messages.
    const std::string fork = header.thread_kind == kKindDiskImage      ? kPartNames[TARLO_PART_DISK]
                             : header.thread_kind == kKindResourceFork ? kPartNames[TARLO_PART_RESOURCE]
                                                                       : kPartNames[TARLO_PART_DATA];
    // Every stored byte is read, whether or not a CRC covers it.
    const bool checked = StoredCrcChecked(record.rhblock, header);
    // The CRC starts at 0xFFFF, the seed the writer uses.
    twobyt crc = 0xFFFF;
    onebyt* const buffer = context.buffer();
    for (fourbyt done = 0; done < header.comp_thread_eof;) {
        // Reads in pieces no larger than PAKBUFSIZ, the size the context's buffer is read into. If
        // PAKBUFSIZ were 4096, a 10,000-byte thread would be read as 4096, 4096 and 1808.
        const std::size_t piece = std::min<fourbyt>(header.comp_thread_eof - done, PAKBUFSIZ);
        // A short read ends the test of this thread before any expansion, with cut-short words.
        if (archive.ReadAt(buffer, piece, thread.fileposn + static_cast<off_t>(done)) != static_cast<ssize_t>(piece)) {
            return {TARLO_E_DAMAGED, "'" + record.filename + "' (" + fork + ") is cut short by the end of the archive"};
        }
        if (checked) crc = CalcCRC(crc, buffer, piece);
        done += static_cast<fourbyt>(piece);
    }
    UnpackResult result;
    const std::uint64_t expanded = ExpandedLength(record.rhblock, header);
    const bool expandable = Expandable(record.rhblock, header);
    // A stored thread is not expanded; StoredThreadLength judges its length from the headers
    // alone.
    if (expandable && header.thread_format == kFormatStored) {
        result = StoredThreadLength(record.rhblock, header);
    } else if (expandable) {
        CountingSink nowhere;
        // A cut disk image is judged without writing zeros after it.
        result = ExpandThread(context, archive, nowhere, record, thread, ExpandedHeader(record.rhblock, header),
                              header.thread_format, record.filename.c_str(),
                              UnpackOptions{.translate = false, .quiet = true, .pad_image = false}, true);
    }
    // The CRC mismatch is noted even when expansion found nothing wrong, so a thread can fail on
    // its CRC alone.
    if (checked && crc != header.thread_crc) result.Note(Damage::kCheckValue);
    if (result.intact()) return {};
    std::string words = "'" + record.filename + "' (" + fork + ") ";
    const bool unknown = result.damage == Damage::kUnknownMethod || result.damage == Damage::kNoMemory;
    words += (unknown ? "cannot be expanded: " : "is damaged: ") +
             DamageWords(result, expandable ? expanded : 0, header.thread_format, false);
    // Mirrors JudgePart: an unknown method is unsupported, lack of memory is NOMEM, and anything
    // else is damage.
    const tarlo_status status = result.damage == Damage::kUnknownMethod ? TARLO_E_UNSUPPORTED
                                : result.damage == Damage::kNoMemory    ? TARLO_E_NOMEM
                                                                        : TARLO_E_DAMAGED;
    return {status, words};
}

// The first failing entry of a NuFX archive.
PartOutcome TestNufx(const tarlo_archive& archive, std::size_t& bad_index) {
    QuietCodecs codecs;
    PositionedSource source(*archive.source);
    const auto& records = archive.list->records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const ThreadNode& thread : records[i].threads) {
            PartOutcome outcome = TestThread(codecs.context, source, records[i], thread);
            if (outcome.status != TARLO_OK) {
                bad_index = i;
                return outcome;
            }
        }
    }
    return {};
}

// The first failing member of a Binary II file.
PartOutcome TestBinary2(const tarlo_archive& archive, std::size_t& bad_index) {
    QuietCodecs codecs;
    PositionedSource source(*archive.source);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const Entry& entry = archive.entries[i];
        const PartPlan& plan = entry.parts[TARLO_PART_DATA];
        if (plan.kind == PartPlan::Kind::kNone) continue;
        CountingSink nowhere;
        PartOutcome outcome;
        try {
            const UnpackResult result = RunPart(plan, codecs.context, source, nowhere, entry.name.c_str());
            outcome = JudgePart(plan, result, entry.name, TARLO_PART_DATA);
        } catch (...) {
            outcome = CaughtFailure();
        }
        if (outcome.status != TARLO_OK) {
            bad_index = i;
            return outcome;
        }
    }
    return {};
}

}  // namespace
}  // namespace tarlo::api

// Returns TARLO_OK, or the status of the first failure, with its words recorded on the archive.
// bad_index is written only when the test fails. The per-thread and per-member checks run first;
// structural damage is considered only when they all pass.
extern "C" TARLO_EXPORT tarlo_status tarlo_test(tarlo_archive* archive, size_t* bad_index) {
    if (archive == nullptr) return TARLO_E_ARGUMENT;
    // A handle whose archive could not be read has nothing to test.
    if (archive->format == TARLO_FORMAT_NUFX && archive->list == nullptr) return TARLO_E_ARGUMENT;
    std::size_t bad = 0;
    try {
        tarlo::api::PartOutcome outcome;
        if (archive->format == TARLO_FORMAT_BINARY2) {
            outcome = tarlo::api::TestBinary2(*archive, bad);
            // A fault found while reading the Binary II file fails the test only after every
            // member has expanded cleanly.
            if (outcome.status == TARLO_OK && archive->binary2.fault != tarlo::Binary2Fault::kNone) {
                bad = archive->binary2.fault_member;
                outcome = {TARLO_E_DAMAGED, "the Binary II file is damaged at member " + std::to_string(bad)};
            }
        } else {
            outcome = tarlo::api::TestNufx(*archive, bad);
            // A damaged structure fails the test as it fails the program's.
            if (outcome.status == TARLO_OK && tarlo::IsDamaged(*archive->list)) {
                const auto& damage = archive->list->damage;
                // With no damage recorded, the failure is the count mismatch, and bad is set to
                // records.size(), one past the last record.
                bad = damage.empty() ? archive->list->records.size() : damage.front().record;
                outcome = {TARLO_E_DAMAGED, tarlo::api::StructureDamageWords(*archive->list)};
            }
        }
        if (outcome.status == TARLO_OK) return TARLO_OK;
        if (bad_index != nullptr) *bad_index = bad;
        return archive->Fail(outcome.status, outcome.words);
    } catch (...) {
        const tarlo::api::PartOutcome failure = tarlo::api::CaughtFailure();
        // On an exception, bad holds whatever the walk had set, 0 if nothing.
        if (bad_index != nullptr) *bad_index = bad;
        return failure.status;
    }
}
