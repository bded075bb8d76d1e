// NuView and its four listings, printed to standard output, and the report
// of a damaged archive after them.
#include "ops/view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/fatal.h"
#include "base/printable.h"
#include "nufx/reader.h"
#include "nufx/tables.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/image_archive.h"
#include "ops/record_volume.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

// The four listings NuView can print; the option word picks one and the same value then selects
// the header, each record's line and the trailer.
enum class Listing { kPlain, kVerbose, kArcZoo, kFull };

// Checks the first character for 'v', then checks the rest of the word in a fixed order: v beats
// a, and a beats z. For example, "tav" gives verbose, "taz" gives ARC/ZOO, "tz" gives full, and
// "t" or an empty word gives plain.
Listing ChooseListing(const char* word) {
    if (word[0] == 'v') return Listing::kVerbose;
    const char* letters = word[0] != '\0' ? word + 1 : word;
    if (std::strchr(letters, 'v') != nullptr) return Listing::kVerbose;
    if (std::strchr(letters, 'a') != nullptr) return Listing::kArcZoo;
    if (std::strchr(letters, 'z') != nullptr) return Listing::kFull;
    return Listing::kPlain;
}

// The first data thread of a record, whatever its kind.
struct DataThread {
    int kind = -1;  // -1 when the record has none
    // When no data thread is found, the format stays at this value, and the callers' checks
    // against kTFSize decide what is shown.
    twobyt format = 65535;
    fourbyt comp_eof = 0;  // C
    fourbyt eof = 0;       // L
};

// Returns the first thread of class kClassData. A record without one yields the defaults.
DataThread FindDataThread(const RecordNode& record) {
    DataThread found;
    // The thread count is read as a signed 16-bit value, so a count with its top bit set comes out
    // negative and no thread is examined.
    auto count = static_cast<std::int16_t>(record.rhblock.total_threads);
    for (int i = 0; i < count; ++i) {
        // The header may promise more threads than were read. The partial result is then dropped,
        // and the record lists as having no data thread.
        if (static_cast<std::size_t>(i) >= record.threads.size()) {
            std::fprintf(stderr, "WARNING: fewer threads than expected\n");
            return DataThread{};
        }
        const THblock& thread = record.threads[i].thblock;
        if (thread.thread_class == kClassData) {
            found.kind = thread.thread_kind;
            found.format = thread.thread_format;
            found.comp_eof = thread.comp_thread_eof;
            found.eof = thread.thread_eof;
            return found;
        }
    }
    return found;
}

const char* FileTypeName(fourbyt file_type) { return file_type < kFTSize ? FT[file_type] : "???"; }

// Only these two access values count as unlocked. Any other value, even one that differs by a
// single bit, is listed with the locked '+' mark.
bool IsUnlocked(fourbyt access) { return access == 0xE3 || access == 0xC3; }

// C * 100 / L, in 64 bits so that large threads give true percentages.
unsigned long Percent(fourbyt comp_eof, fourbyt eof) {
    // The caller must make sure eof is not zero. For example, comp_eof 300 and eof 1000 gives 30.
    // The 64-bit product keeps comp_eof above about 42 million from overflowing at the multiply.
    return static_cast<unsigned long>(static_cast<unsigned long long>(comp_eof) * 100 / eof);
}

// Whether a thread's stored form is longer than its data (a signed comparison,
// as the listings have always made it).
bool Grew(fourbyt eof, fourbyt comp_eof) {
    // Values of 2^31 or more turn negative here. So an eof of 0x80000000 counts as having grown
    // against any smaller positive comp_eof.
    return static_cast<std::int32_t>(eof) < static_cast<std::int32_t>(comp_eof);
}

// The saving column of the ARC/ZOO style listing, for a record or the totals.
void PrintSavingColumn(fourbyt eof, fourbyt comp_eof) {
    // The zero cases are handled before Percent, which would otherwise divide by eof.
    if (eof == 0 && comp_eof == 0) {
        std::printf("  0%%  ");
    } else if (eof == 0 || comp_eof == 0) {
        std::printf("---   ");
    } else if (Grew(eof, comp_eof)) {
        std::printf(" <0%%  ");
    } else {
        // This column shows the saving, not the stored share. For example, comp_eof 300 and eof
        // 1000 give 100 - 30 = 70, which prints as " 70%".
        long saving = 100 - static_cast<long>(Percent(comp_eof, eof));
        char text[32];
        // "%.2ld" writes at least two digits, so a saving of 5 shows as "05%". The exact values 0
        // and 100 skip it and show "0%" and "100%".
        std::snprintf(text, sizeof text, (saving == 0 || saving == 100) ? "%ld%%" : "%.2ld%%", saving);
        std::printf("%4s  ", text);
    }
}

// The name, at most 79 characters of it, and a line end.
void PrintPlainName(const std::string& shown) {
    // The limit counts bytes of the shown name, so a longer name is cut without any mark.
    std::fwrite(shown.data(), 1, std::min<std::size_t>(shown.size(), 79), stdout);
    std::putchar('\n');
}

void PrintPlainRecord(const RecordNode& record) { PrintPlainName(ShownName(record.filename)); }

void PrintVerbose(const ArchiveList& archive) {
    const MHblock& mh = archive.mhblock;
    // The archive name is cut or padded to exactly 15 characters so that the date fields line up.
    std::printf(" %-15.15s ", ShownName(archive.arc_name).c_str());
    std::printf("Created:%s   ", PrintDate(&mh.created, 1).c_str());
    std::printf("Mod:%s     ", PrintDate(&mh.mod, 1).c_str());
    std::printf("Recs:%5lu\n\n", static_cast<unsigned long>(mh.total_records));
    std::printf(" Name                  Kind  Typ  Auxtyp Archived");
    std::printf("         Fmat Size Un-Length\n");
    std::printf("-------------------------------------------------");
    std::printf("----------------------------\n");
}

// One line of a listing, put together by hand: a listing of many records
// spends its time in formatted printing otherwise. Each piece does what the
// printf conversion named beside it does.
class Line {
public:
    // Copies the bytes with no terminator, so View and Print use at_ for the length. No piece
    // checks the 256-byte buffer; the caller keeps each line within it.
    void Text(std::string_view text) {  // "%s"
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void Spaces(std::size_t count) {
        std::memset(at_, ' ', count);
        at_ += count;
    }
    // Cuts the text to width and pads it to exactly width, so the columns after it never move.
    void Left(std::string_view text, std::size_t width) {  // "%-W.Ws"
        const std::size_t shown = std::min(text.size(), width);
        Text(text.substr(0, shown));
        Spaces(width - shown);
    }
    // Pads the text but never cuts it. A longer text pushes the rest of the line right.
    void Pad(std::string_view text, std::size_t width) {  // "%-Ws"
        Text(text);
        if (text.size() < width) Spaces(width - text.size());
    }
    void Right(std::string_view text, std::size_t width) {  // "%Ws"
        if (text.size() < width) Spaces(width - text.size());
        Text(text);
    }
    // Builds the digits from the buffer's end backwards and keeps going until at least `digits`
    // digits exist. For example, Number(7, 0, 2) gives "07". A width of 0 adds no padding.
    // Twenty-four bytes hold any 64-bit value.
    void Number(unsigned long value, std::size_t width, std::size_t digits = 1) {  // "%W.Dlu"
        char text[24];
        char* start = text + sizeof text;
        do {
            *--start = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || static_cast<std::size_t>(text + sizeof text - start) < digits);
        Right(std::string_view(start, static_cast<std::size_t>(text + sizeof text - start)), width);
    }
    void Hex4(unsigned value) {  // "%.4X" of a 16-bit value
        static const char kDigits[] = "0123456789ABCDEF";
        // Only the low 16 bits are used, as four uppercase digits. For example, 0x2000 prints as
        // "2000".
        for (int shift = 12; shift >= 0; shift -= 4) *at_++ = kDigits[(value >> shift) & 0xF];
    }
    std::string_view View() const { return std::string_view(text_, static_cast<std::size_t>(at_ - text_)); }
    void Print() const { std::fwrite(text_, 1, View().size(), stdout); }

private:
    // Points at the next free byte of text_.
    char text_[256];  // a verbose line takes at most 80 characters
    char* at_ = text_;
};

// Unlike the ARC/ZOO column, this shows the stored size as a share of the length. For example,
// comp_eof 300 and eof 1000 gives "30%" padded to four characters; comp_eof 5 gives "00%".
void PutSizeColumn(Line& line, fourbyt eof, fourbyt comp_eof) {
    if (eof == 0 && comp_eof == 0) {
        // An empty thread counts as stored whole.
        line.Text("100%  ");
    } else if (eof == 0 || comp_eof == 0) {
        line.Text("---   ");
    } else if (Grew(eof, comp_eof)) {
        line.Text(">100% ");
    } else {
        // A second Line stands in for snprintf here. A width of 0 and two digits gives the "%.2lu"
        // form.
        Line percent;  // "%.2lu%%" through "%-4s  "
        percent.Number(Percent(comp_eof, eof), 0, 2);
        percent.Text("%");
        line.Pad(percent.View(), 4);
        line.Spaces(2);
    }
}

void PrintVerboseRecord(const RecordNode& record) {
    const RHblock& rh = record.rhblock;
    DataThread data = FindDataThread(record);
    Line line;
    // One character comes first, '+' when the record is locked, then the name cut to 21
    // characters.
    line.Text(IsUnlocked(rh.access) ? " " : "+");
    line.Left(ShownName(record.filename), 21);
    line.Spaces(1);
    if (data.kind == kKindDiskImage) {
        line.Text("Disk  ---  ");
        Line size;  // "%dk" through "%-5s  "
        // Shows half of the low 16 bits of extra_type; for example, 280 shows as "140k".
        size.Number((rh.extra_type & 0xFFFF) >> 1, 0);
        size.Text("k");
        line.Pad(size.View(), 5);
        line.Spaces(2);
    } else {
        line.Text(data.kind == -1 ? "????  " : "File  ");
        line.Text(FileTypeName(rh.file_type));
        line.Text("  $");
        line.Hex4(rh.extra_type & 0xFFFF);
        line.Spaces(2);
    }
    line.Text(PrintDate(&rh.archived, 1).c_str());
    line.Spaces(2);
    line.Text(data.format < kTFSize ? QTF[data.format] : "???");
    line.Spaces(2);
    PutSizeColumn(line, data.eof, data.comp_eof);
    if (data.eof == 0 && data.comp_eof != 0) {
        line.Text("   ????\n");
    } else {
        line.Number(data.eof, 7);
        line.Text("\n");
    }
    line.Print();
}

// A file or directory of a disk image's volume, under the record's line: its
// type, aux type, modified date and data length in the record's columns; a
// directory's name ends in '/'. Nothing is compressed inside a volume, so
// Fmat and Size show "---".
std::string EntryListedName(const std::string& record_shown, const VolumeEntry& entry) {
    return EntryShownName(record_shown, entry) + (entry.is_directory ? "/" : "");
}

void PrintVerboseEntry(const std::string& record_shown, const VolumeEntry& entry) {
    Line line;
    line.Text(IsUnlocked(entry.access) ? " " : "+");
    // The trailing '/' counts toward the 21 characters, so a long directory name can lose its
    // slash.
    line.Left(EntryListedName(record_shown, entry), 21);
    line.Spaces(1);
    line.Text(entry.is_directory ? "Dir   " : "File  ");
    line.Text(FileTypeName(entry.file_type));
    line.Text("  $");
    line.Hex4(entry.aux_type);
    line.Spaces(2);
    line.Text(PrintDate(&entry.modified, 1).c_str());
    // Fills the Fmat and Size columns with fixed dashes, at the same widths as a record's columns.
    line.Text("  ---  ---   ");
    line.Number(entry.eof, 7);
    line.Text("\n");
    line.Print();
}

// Under the key "files", the lines of a disk-image record's volume; its
// damage is told on standard error, and sets damaged.
void ListVolume(const ArchiveList& archive, const RecordNode& record, Listing listing, bool& damaged) {
    const ThreadNode* thread = DiskImageThread(record);
    // A record without a disk-image thread has no volume to list.
    if (thread == nullptr) return;
    const ExpandedImage expanded =
        OpenRecordVolume(archive.file.get(), record, *thread, DamageOutcome::kTested, "", damaged);
    if (!expanded.image) return;
    const std::string record_shown = ShownName(record.filename);
    // Lists the volume's entries in the order the volume gives them. Only the verbose listing adds
    // columns; any other listing gets the plain, 79-character name.
    for (const VolumeEntry& entry : expanded.image->volume().entries) {
        if (listing == Listing::kVerbose) {
            PrintVerboseEntry(record_shown, entry);
        } else {
            PrintPlainName(EntryListedName(record_shown, entry));
        }
    }
}

// The running totals are 32 bits wide, like the fields they add up; a sum
// past 4 GB wraps.
struct ArcZooTotals {
    fourbyt count = 0;
    fourbyt length = 0;
    fourbyt stored = 0;
};

void PrintArcZooHeader() {
    std::printf("Name                      Length    Stowage    SF   Size now");
    std::printf("  Date       Time  \n");
    std::printf("========================  ========  ========  ====  ========");
    std::printf("  =========  ======\n");
}

void PrintArcZooRecord(const RecordNode& record, ArcZooTotals& totals) {
    // A record without a data thread still adds 1 to the count, and adds zero length and zero
    // stored size.
    DataThread data = FindDataThread(record);
    // The name is cut and padded to 24 characters, to match the header's ruled column.
    std::printf("%-24.24s  ", ShownName(record.filename).c_str());
    std::printf("%8lu  ", static_cast<unsigned long>(data.eof));
    std::printf("%-8.8s  ", data.format < kTFSize ? BTF[data.format] : "Unknown");
    PrintSavingColumn(data.eof, data.comp_eof);
    std::printf("%8lu  ", static_cast<unsigned long>(data.comp_eof));
    // This listing uses the record's modified date in style 2, where the verbose listing shows the
    // archived date.
    std::printf("%s\n", PrintDate(&record.rhblock.mod, 2).c_str());
    totals.count += 1;
    totals.length += data.eof;
    totals.stored += data.comp_eof;
}

void PrintArcZooTrailer(const ArcZooTotals& totals) {
    std::printf("                     ===  ========            ====  ========\n");
    std::printf("Total                ");
    std::printf("%3lu  ", static_cast<unsigned long>(totals.count));
    std::printf("%8lu            ", static_cast<unsigned long>(totals.length));
    // The saving over all records comes from the two totals, with the same zero and growth cases
    // as a single line.
    PrintSavingColumn(totals.length, totals.stored);
    std::printf("%8lu\n", static_cast<unsigned long>(totals.stored));
}

void PrintFullHeader(const ArchiveList& archive) {
    const MHblock& mh = archive.mhblock;
    // Only an archive found inside some other file gets this line, with the offset where its NuFX
    // data begins.
    if (archive.envelope.kind != EnvelopeKind::kNone) {
        std::printf("(NuFX archive at offset %ld inside %s)\n", static_cast<long>(archive.envelope.start),
                    EnvelopeName(archive.envelope.kind));
    }
    std::printf("Now processing archive '%s'\n", ShownName(archive.arc_name).c_str());
    std::printf("---> Master header information:\n");
    std::printf("master ID: '%.6s'   ", reinterpret_cast<const char*>(mh.master_id));
    std::printf("master_version: $%.4x   ", mh.master_version);
    std::printf("master_crc: $%.4X\n", mh.master_crc);
    std::printf("total_records: %lu    ", static_cast<unsigned long>(mh.total_records));
    // master_eof is printed only when master_version is 1 or above.
    if (mh.master_version >= 1) {
        std::printf("master_eof: %lu\n", static_cast<unsigned long>(mh.master_eof));
    } else {
        std::printf("\n");
    }
    std::printf("created: %s   ", PrintDate(&mh.created, 0).c_str());
    std::printf("mod: %s\n", PrintDate(&mh.mod, 0).c_str());
}

void PrintThreads(const ArchiveList& archive, const RecordNode& record) {
    const char* prefix = "   ";
    // Threads are numbered from 0 within their record.
    for (std::size_t i = 0; i < record.rhblock.total_threads; ++i) {
        if (i >= record.threads.size()) {
            std::fprintf(stderr, "WARNING: fewer threads than expected\n");
            return;
        }
        const ThreadNode& node = record.threads[i];
        const THblock& th = node.thblock;
        std::printf("%s --> Information for thread %d\n", prefix, static_cast<int>(i));
        std::printf("%s thread_class: %s\n", prefix, th.thread_class < kTCSize ? TC[th.thread_class] : unknownStr);
        std::printf("%s thread_format: %s\n", prefix,
                    th.thread_format < kTFSize ? TF[th.thread_format] : unknownStr);
        // TK is laid out as one row of kTKKinds names for each class. For example, class 2 and
        // kind 1 read entry 2 * kTKKinds + 1. Either value out of range gives the unknown string.
        const char* kind = (th.thread_class < kTCSize && th.thread_kind < kTKKinds)
                               ? TK[th.thread_class * kTKKinds + th.thread_kind]
                               : unknownStr;
        std::printf("%s thread_kind: %s ($%.2X)\n", prefix, kind, th.thread_kind);
        std::printf("%s thread_crc: $%.4x\n", prefix, th.thread_crc);
        std::printf("%s thread_eof: %lu   ", prefix, static_cast<unsigned long>(th.thread_eof));
        std::printf("comp_thread_eof: %lu\n", static_cast<unsigned long>(th.comp_thread_eof));
        // Offsets are passed through ArchiveOffset, so they count from the start of the host file,
        // not from the NuFX data.
        std::printf("%s * position within file: %ld\n", prefix, static_cast<long>(ArchiveOffset(archive, node.fileposn)));
    }
    std::printf("%s * total thread_eof: %lu   ", prefix, static_cast<unsigned long>(record.total_thread_eof));
    std::printf("total comp_thread_eof: %lu\n", static_cast<unsigned long>(record.total_comp_thread_eof));
}

void PrintFullRecord(const ArchiveList& archive, const RecordNode& record, std::size_t number) {
    const RHblock& rh = record.rhblock;
    std::printf("\n---> Information for record %d:\n", static_cast<int>(number));
    std::printf("Filename: (%d) '%s'\n", record.namelen, ShownName(record.filename).c_str());
    std::printf("header ID: '%.4s'   ", reinterpret_cast<const char*>(rh.header_id));
    std::printf("version_number: $%.4X   ", rh.version_number);
    std::printf("header_crc: $%.4X\n", rh.header_crc);
    std::printf("attrib_count: %u   ", rh.attrib_count);
    std::printf("total_threads: %u\n", rh.total_threads);
    std::printf("file_sys_id: %s   ", rh.file_sys_id < kFIDSize ? FID[rh.file_sys_id] : unknownStr);
    std::printf("sep: '%c'\n", rh.sep);
    // Only file_sys_id 1 gets access and type names. Any other file system shows the raw values in
    // hex.
    if (rh.file_sys_id == 1) {
        std::printf("access: %s ($%.8lX)   ", IsUnlocked(rh.access) ? "Unlocked" : "Locked",
                    static_cast<unsigned long>(rh.access));
        std::printf("file_type: %s ($%.8lX)\n", FileTypeName(rh.file_type),
                    static_cast<unsigned long>(rh.file_type));
    } else {
        std::printf("access: $%.8lX   ", static_cast<unsigned long>(rh.access));
        std::printf("file_type: $%.8lX\n", static_cast<unsigned long>(rh.file_type));
    }
    std::printf("extra_type: $%.8lX   ", static_cast<unsigned long>(rh.extra_type));
    std::printf("storage_type: %s\n", rh.storage_type < kSTSize ? ST[rh.storage_type] : unknownStr);
    std::printf("created: %s   ", PrintDate(&rh.created, 0).c_str());
    std::printf("mod: %s\n", PrintDate(&rh.mod, 0).c_str());
    std::printf("archived: %s\n", PrintDate(&rh.archived, 0).c_str());
    std::printf("GS/OS option_size: %.4x\n", rh.option_size);
    PrintThreads(archive, record);
}

}  // namespace

void NuView(const char* archive_name, const char* option_word) {
    std::unique_ptr<ArchiveList> archive = OpenArchive(archive_name).archive;
    Listing listing = ChooseListing(option_word);
    ArcZooTotals totals;
    // The plain and verbose listings show the files of disk images.
    const bool volumes = settings.volumeFiles && (listing == Listing::kPlain || listing == Listing::kVerbose);
    bool volume_damaged = false;

    switch (listing) {
        case Listing::kVerbose: PrintVerbose(*archive); break;
        case Listing::kArcZoo: PrintArcZooHeader(); break;
        case Listing::kFull: PrintFullHeader(*archive); break;
        case Listing::kPlain: break;
    }

    // A salvaging read lists the records it found, however many were counted.
    const std::uint64_t expected = settings.salvage ? archive->records.size() : archive->mhblock.total_records;
    for (std::size_t i = 0; i < expected; ++i) {
        if (i >= archive->records.size()) {
            // Standard output is flushed first, so the warning on standard error appears after the
            // lines already listed.
            std::fflush(stdout);
            std::fprintf(stderr, "WARNING: fewer records than expected\n");
            ReportDamage(*archive);
            // An early return prints no trailer or end position. It also skips the volume-damage
            // exit status, though ReportDamage still runs.
            return;
        }
        const RecordNode& record = archive->records[i];
        switch (listing) {
            case Listing::kPlain: PrintPlainRecord(record); break;
            case Listing::kVerbose: PrintVerboseRecord(record); break;
            case Listing::kArcZoo: PrintArcZooRecord(record, totals); break;
            case Listing::kFull: PrintFullRecord(*archive, record, i); break;
        }
        if (volumes) ListVolume(*archive, record, listing, volume_damaged);
    }

    if (listing == Listing::kArcZoo) PrintArcZooTrailer(totals);
    if (listing == Listing::kFull) {
        // nextposn is shown as an offset into the host file, like the thread positions.
        std::printf("\n*** end of file position: %ld\n", static_cast<long>(ArchiveOffset(*archive, archive->nextposn)));
    }
    ReportDamage(*archive);
    // Volume damage was already reported on standard error while listing. It only changes the exit
    // status, and only after the archive's own damage report.
    if (volume_damaged) Quit(-1);
    // The model lives until the program ends: taking it apart record by
    // record would only cost time. (Only the last one is kept.)
    static std::unique_ptr<ArchiveList>* kept = new std::unique_ptr<ArchiveList>;
    *kept = std::move(archive);
}

}  // namespace tarlo
