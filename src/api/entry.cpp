// The entries of an archive as tarlo_entry_get hands them out: NuFX records,
// or Binary II members.
#include <cstring>
#include <mutex>
#include <system_error>

#include "api/archive_handle.h"
#include "api/export.h"
#include "api/hand_off.h"
#include "api/positioned_source.h"
#include "codec/thread_expand.h"

namespace tarlo::api {
namespace {

// A stored date broken down; every byte zero is no date.
tarlo_time Broken(const Time& t) {
    const Time none{};
    if (std::memcmp(&t, &none, sizeof t) == 0) return {};
    return tarlo_time{.year = 1900 + t.year,
                      .month = t.month + 1,
                      .day = t.day + 1,
                      .hour = t.hour,
                      .minute = t.minute,
                      .second = t.second};
}

// A ProDOS date and time; a date word of 0 is no date.
tarlo_time BrokenProdos(twobyt date, twobyt time) {
    if (date == 0) return {};
    return Broken(ProdosDate(date, time));
}

// The part a thread holds, if any.
std::optional<tarlo_part> PartOf(const THblock& thread) {
    if (thread.thread_class == kClassMessage && thread.thread_kind == 1) return TARLO_PART_COMMENT;
    if (thread.thread_class != kClassData) return std::nullopt;
    switch (thread.thread_kind) {
        case kKindDataFork: return TARLO_PART_DATA;
        case kKindDiskImage: return TARLO_PART_DISK;
        case kKindResourceFork: return TARLO_PART_RESOURCE;
        default: return std::nullopt;
    }
}

void Publish(Entry& entry) {
    entry.fields.name = entry.name.c_str();
    entry.fields.name_length = entry.name.size();
}

}  // namespace

void ListNufxEntries(tarlo_archive& archive) {
    archive.entries.clear();
    archive.entries.reserve(archive.list->records.size());
    for (const RecordNode& record : archive.list->records) {
        const RHblock& rh = record.rhblock;
        Entry entry;
        entry.name = record.filename;
        tarlo_entry& fields = entry.fields;
        fields.separator = rh.sep;
        fields.file_sys_id = rh.file_sys_id;
        fields.access = rh.access;
        fields.file_type = rh.file_type;
        fields.aux_type = rh.extra_type;
        fields.storage_type = rh.storage_type;
        fields.created = Broken(rh.created);
        fields.modified = Broken(rh.mod);
        // The first thread of each part is the part.
        for (const ThreadNode& thread : record.threads) {
            const std::optional<tarlo_part> part = PartOf(thread.thblock);
            if (!part || fields.has_part[*part]) continue;
            PartPlan& plan = entry.parts[*part];
            plan.record = &record;
            plan.thread = &thread;
            plan.header = thread.thblock;
            if (*part == TARLO_PART_COMMENT) {
                plan.kind = PartPlan::Kind::kComment;
            } else {
                plan.kind = PartPlan::Kind::kThread;
                plan.header = ExpandedHeader(rh, thread.thblock);
                plan.unsupported = rh.version_number > 3;
            }
            // A disk image whose blocks come to more than a thread holds is
            // refused when read: it has no length.
            const std::uint64_t length = ExpandedLength(rh, plan.header);
            fields.has_part[*part] = 1;
            fields.part_length[*part] = length <= kLongestThread ? length : 0;
            fields.part_method[*part] = thread.thblock.thread_format;
        }
        archive.entries.push_back(std::move(entry));
    }
    for (Entry& entry : archive.entries) Publish(entry);
}

void ListBinary2Entries(tarlo_archive& archive) {
    archive.entries.clear();
    archive.entries.reserve(archive.binary2.members.size());
    for (const Binary2Member& member : archive.binary2.members) {
        const Binary2Header& header = member.header;
        Entry entry;
        for (char c : header.name) entry.name.push_back(static_cast<char>(c & 0x7F));
        tarlo_entry& fields = entry.fields;
        fields.separator = '/';
        fields.file_sys_id = 1;  // ProDOS
        fields.access = header.access;
        fields.file_type = header.file_type;
        fields.aux_type = header.aux_type;
        fields.storage_type = header.storage_type;
        fields.created = BrokenProdos(header.create_date, header.create_time);
        fields.modified = BrokenProdos(header.mod_date, header.mod_time);
        if (!header.directory()) {
            PartPlan& plan = entry.parts[TARLO_PART_DATA];
            fields.has_part[TARLO_PART_DATA] = 1;
            if (member.squeeze.squeezed) {
                // The stream runs to the end of the member's blocks.
                plan.kind = PartPlan::Kind::kSqueezed;
                plan.offset = member.data_start + static_cast<off_t>(member.squeeze.length);
                const off_t blocks = Binary2DataBytes(header.length);
                plan.length = static_cast<fourbyt>(std::max<off_t>(blocks - static_cast<off_t>(member.squeeze.length), 0));
                plan.checksum = member.squeeze.checksum;
                fields.part_method[TARLO_PART_DATA] = kFormatSqueeze;
                entry.pending = std::make_unique<PendingLength>();
            } else {
                plan.kind = PartPlan::Kind::kStoredBytes;
                plan.offset = member.data_start;
                plan.length = header.length;
                fields.part_length[TARLO_PART_DATA] = header.length;
            }
        }
        archive.entries.push_back(std::move(entry));
    }
    for (Entry& entry : archive.entries) Publish(entry);
}

}  // namespace tarlo::api

extern "C" TARLO_EXPORT tarlo_status tarlo_entry_get(const tarlo_archive* archive, size_t index, tarlo_entry* entry) {
    if (archive == nullptr || entry == nullptr || index >= archive->entries.size()) return TARLO_E_ARGUMENT;
    const tarlo::api::Entry& held = archive->entries[index];
    *entry = held.fields;
    if (held.pending) {
        // A squeezed member's length is what it expands to: expanded once,
        // into nowhere, the first time it is asked for.
        tarlo::api::PendingLength& pending = *held.pending;
        try {
            std::call_once(pending.once, [&] {
                tarlo::api::CountingSink nowhere;
                try {
                    tarlo::api::QuietCodecs codecs;
                    tarlo::api::PositionedSource source(*archive->source);
                    tarlo::api::RunPart(held.parts[TARLO_PART_DATA], codecs.context, source, nowhere,
                                        held.name.c_str());
                } catch (...) {
                    // A stream that cannot be read counts what came out before.
                }
                pending.length = static_cast<uint64_t>(nowhere.Tell());
            });
        } catch (const std::system_error&) {
            return TARLO_E_NOMEM;  // the system had no room to wait on another thread
        }
        entry->part_length[TARLO_PART_DATA] = pending.length;
    }
    return TARLO_OK;
}
