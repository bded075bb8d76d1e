// ReportDamage and RefuseDamaged: the words for each damage the reader notes.
#include "ops/damage_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/printable.h"

namespace tarlo {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

// What is wrong, as it follows "is damaged (" in a line naming the archive.
std::string Reason(const ArchiveList& archive, const StructureDamage& damage) {
    // The label is built once because three of the cases below use it; for example, damage.record
    // 3 gives "record 3".
    const std::string record = "record " + Number(damage.record);
    switch (damage.kind) {
        case StructureDamage::Kind::kMasterCrc: return "its master header fails its CRC";
        case StructureDamage::Kind::kRecordCrc: return record + " fails its header CRC";
        case StructureDamage::Kind::kPastEnd: return record + " runs past the end of the file";
        case StructureDamage::Kind::kCutShort:
            return record + " is cut short at byte " + Number(ArchiveOffset(archive, damage.start));
        case StructureDamage::Kind::kUnreadable: break;
    }
    // Only kUnreadable reaches this line. end is one past the stretch, so the last byte is one
    // less. For example, start and end mapping to 100 and 164 read "bytes 100 to 163".
    return "no record could be read in bytes " + Number(ArchiveOffset(archive, damage.start)) + " to " +
           Number(ArchiveOffset(archive, damage.end) - 1);
}

// The records found set against the master header's count.
std::string CountReason(const ArchiveList& archive) {
    const std::size_t found = archive.records.size();
    // The verb follows the found count. A header count of 5 with 4 found reads "its master header
    // counts 5 records; 4 were found", and a count of 1 found takes "was".
    return "its master header counts " + Number(archive.mhblock.total_records) + " records; " + Number(found) +
           (found == 1 ? " was found" : " were found");
}

// A stretch a salvaging read passed over, in the archive's own offsets, the
// last byte included.
void PrintStretch(const ArchiveList& archive, const StructureDamage& damage) {
    const long long first = ArchiveOffset(archive, damage.start);
    const long long last = ArchiveOffset(archive, damage.end) - 1;
    if (damage.kind == StructureDamage::Kind::kUnreadable) {
        std::fprintf(stderr, "bytes %lld to %lld: no record could be read\n", first, last);
        return;
    }
    // Only kCutShort gets here, since ReportDamage sends just that kind and kUnreadable.
    // damage.record indexes archive.records, so it must name a record the reader kept.
    const RecordNode& record = archive.records[damage.record];
    std::fprintf(stderr, "bytes %lld to %lld: '%s' is cut short after %zu of its %u threads\n", first, last,
                 ShownName(record.filename).c_str(), record.threads.size(),
                 static_cast<unsigned>(record.rhblock.total_threads));
}

}  // namespace

void ReportDamage(const ArchiveList& archive) {
    if (!IsDamaged(archive)) return;
    // Flushing first keeps the operation's earlier standard output ahead of the damage lines when
    // both streams share a terminal.
    std::fflush(stdout);
    const std::string name = ShownName(archive.arc_name);
    for (const StructureDamage& damage : archive.damage) {
        if (damage.kind == StructureDamage::Kind::kUnreadable || damage.kind == StructureDamage::Kind::kCutShort) {
            PrintStretch(archive, damage);
        } else {
            std::fprintf(stderr, "%s: '%s' is damaged (%s)\n", prgName, name.c_str(), Reason(archive, damage).c_str());
        }
    }
    // A count mismatch gets its own line after the listed damage, and it gets one even when the
    // reader noted no other damage.
    if (archive.records.size() != archive.mhblock.total_records) {
        std::fprintf(stderr, "%s: '%s' is damaged (%s)\n", prgName, name.c_str(), CountReason(archive).c_str());
    }
    // An exit status of -1 reaches the shell as 255.
    Quit(-1);
}

void RefuseDamaged(const ArchiveList& archive) {
    if (!IsDamaged(archive)) return;
    // Only the first noted damage is named. With none noted, the count mismatch is the reason.
    const std::string reason =
        archive.damage.empty() ? CountReason(archive) : Reason(archive, archive.damage.front());
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' is damaged (%s); not modified\n", prgName, ShownName(archive.arc_name).c_str(),
                 reason.c_str());
    Quit(-1);
}

}  // namespace tarlo
