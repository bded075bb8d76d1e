// Words for what the reader tells.
#include "api/notice_words.h"

#include <algorithm>

namespace tarlo::api {
namespace {

// Builds the one sentence KeepingReporter keeps for a notice. Only the record-numbered kinds use
// notice.number, and only the header-CRC case also quotes notice.name. Any kind not listed falls
// to the generic wording of a damaged archive.
std::string Words(const Notice& notice) {
    // The number is formatted up front even for kinds whose words do not use it, so each case can
    // just concatenate.
    const std::string number = std::to_string(notice.number);
    switch (notice.kind) {
        case NoticeKind::kMayNotBeNufx:
        // Both kinds of "not NuFX" notice give the same words.
        case NoticeKind::kNotNufx: return "not a NuFX or Binary II archive";
        case NoticeKind::kMasterHeaderCrc: return "the master header fails its CRC";
        case NoticeKind::kRecordAtEnd: return "record " + number + " is cut short by the end of the archive";
        case NoticeKind::kBadRecordId: return "record " + number + " does not start with a record header";
        case NoticeKind::kTooManyAttributes: return "a record header has too many attributes";
        case NoticeKind::kNameTooLong: return "a record's name is too long";
        case NoticeKind::kShortThreadHeader: return "a thread header is cut short";
        case NoticeKind::kFilenameUnreadable: return "a filename thread cannot be read";
        case NoticeKind::kRecordHeaderCrc:
            // For example, record 3 named FOO gives "record 3 ('FOO') fails its header CRC".
            return "record " + number + " ('" + std::string(notice.name) + "') fails its header CRC";
        default: return "the archive is damaged";
    }
}

}  // namespace

// Each case in Words returns a non-empty string, so once first_ is set, later notices never
// replace it. Every kind, including repeats, is still recorded so told() can answer for notices
// after the first.
void KeepingReporter::Tell(const Notice& notice) {
    if (first_.empty()) first_ = Words(notice);
    kinds_.push_back(notice.kind);
}

// A plain linear search over every kind told, in order; a kind told twice is found all the same.
bool KeepingReporter::told(NoticeKind kind) const {
    return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
}

// Only the first recorded damage is described. With no damage recorded, the only structural
// complaint left is a count mismatch: 5 records read against a master header that counts 7 gives
// "the archive holds 5 records, not the 7 its master header counts".
std::string StructureDamageWords(const ArchiveList& archive) {
    if (archive.damage.empty()) {
        return "the archive holds " + std::to_string(archive.records.size()) + " records, not the " +
               std::to_string(archive.mhblock.total_records) + " its master header counts";
    }
    const StructureDamage& damage = archive.damage.front();
    const std::string record = "record " + std::to_string(damage.record);
    // Start and end go through ArchiveOffset, so the byte range printed is an offset within the
    // archive.
    const std::string where = " (bytes " + std::to_string(ArchiveOffset(archive, damage.start)) + " to " +
                              std::to_string(ArchiveOffset(archive, damage.end)) + ")";
    switch (damage.kind) {
        // A master header CRC failure names no record and no byte range.
        case StructureDamage::Kind::kMasterCrc: return "the master header fails its CRC";
        case StructureDamage::Kind::kRecordCrc: return record + "'s header fails its CRC" + where;
        case StructureDamage::Kind::kPastEnd: return record + "'s data runs past the end of the archive" + where;
        case StructureDamage::Kind::kUnreadable: return "no record can be read" + where;
        case StructureDamage::Kind::kCutShort: return record + "'s threads run past the end of the archive" + where;
    }
    // Reached only when damage.kind holds a value none of the cases above names.
    return "the archive is damaged";
}

}  // namespace tarlo::api
