// NuTest: one pass over the archive, front to back, in file order, which
// also expands each data thread with the decoders of extraction into
// nowhere, so that the test fails every member extraction would find
// damaged.
#include "ops/integrity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "codec/codec_context.h"
#include "codec/kernel_copy.h"
#include "codec/thread_expand.h"
#include "nufx/reader.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/image_archive.h"
#include "ops/record_volume.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "ops/thread_check.h"

namespace tarlo {
namespace {

// Where expanded data goes to be checked and forgotten.
FileHandle OpenNowhere() {
    FileHandle nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere.is_open()) Fatal("Unable to open /dev/null", "NuTest");
    return nowhere;
}

// Reads length bytes in pieces, continuing the two CRCs that are wanted.
// Returns false when a piece does not arrive whole. Long runs of bytes no
// CRC needs are read by the kernel into nowhere where it can, without being
// copied here: the expansion reads them again.
bool ReadPieces(int fd, onebyt* buffer, fourbyt length, twobyt* record_crc, twobyt* thread_crc, int nowhere) {
    if (record_crc == nullptr && thread_crc == nullptr && length >= PAKBUFSIZ) {
        bool write_failed = false;
        length -= static_cast<fourbyt>(KernelCopy(RunCodecs(), fd, nowhere, length, write_failed));
    }
    while (length > 0) {
        std::size_t piece = std::min<fourbyt>(length, PAKBUFSIZ);
        if (ReadFull(fd, buffer, piece) != static_cast<ssize_t>(piece)) return false;
        if (record_crc != nullptr) *record_crc = CalcCRC(*record_crc, buffer, piece);
        if (thread_crc != nullptr) *thread_crc = CalcCRC(*thread_crc, buffer, piece);
        length -= static_cast<fourbyt>(piece);
    }
    return true;
}

// Under the key "files": the volume of a disk image expanded for it, its
// every file read into nowhere, and what was found told; sets damaged.
void TestVolume(const RecordNode& record, const ExpandedImage& expanded, bool verbose, bool& damaged) {
    const std::string shown = ShownName(record.filename);
    const std::string none = NoVolumeWords(expanded);
    if (!none.empty()) {
        ReportNoVolume(shown, none, "");
        return;
    }
    if (!expanded.image) return;
    const Volume& volume = expanded.image->volume();
    if (ReportVolumeProblems(shown, volume)) damaged = true;
    const std::size_t files = TestVolumeFiles(shown, volume, damaged);
    if (verbose) std::printf("--- %s: %zu %s read\n", VolumeLabel(volume).c_str(), files, files == 1 ? "file" : "files");
}

// A disk image file read as an archive: its volume is what is tested.
void TestImageFile(const ArchiveList& archive, bool verbose) {
    const RecordNode& record = archive.records.front();
    const ThreadNode& thread = record.threads.front();
    bool damaged = false;
    const ExpandedImage expanded = ExpandDiskImage(archive.file.get(), record, thread);
    if (!expanded.result.intact()) {
        damaged = true;
        ReportDamagedThread(ShownName(record.filename), ForkName(kKindDiskImage), expanded.result,
                            ExpandedLength(record.rhblock, thread.thblock), kFormatStored, false,
                            DamageOutcome::kTested);
    }
    TestVolume(record, expanded, verbose, damaged);
    if (damaged) {
        std::printf("damaged.\n");
        Quit(-1);
    }
    std::printf("done.\n");
}

}  // namespace

void NuTest(const char* archive_name, const char* /*option_word*/) {
    static const char* procName = "NuTest";
    const bool verbose = settings.verbose != 0;
    std::printf("Testing %s", ShownName(archive_name).c_str());
    if (verbose) {
        std::printf("\n");
    } else {
        std::printf("...");
        std::fflush(stdout);
    }

    const OpenedArchive opened = OpenArchive(archive_name);
    if (!opened.image_container.empty()) {
        TestImageFile(*opened.archive, verbose);
        return;
    }
    const std::unique_ptr<ArchiveList>& archive = opened.archive;
    Buffer pieces = Malloc(PAKBUFSIZ);
    onebyt* const buffer = pieces.get();
    FileHandle& file = archive->file;
    FileHandle nowhere = OpenNowhere();
    bool damaged = false;
    if (::lseek(file.get(), archive->envelope.start + static_cast<off_t>(MHsize), SEEK_SET) < 0) Fatal("Bad seek (MH)", procName);

    fourbyt sum = 0;
    for (std::size_t i = 0; i < archive->records.size(); ++i) {
        const RecordNode& record = archive->records[i];
        if (verbose) std::printf("Record %d (%s): ", static_cast<int>(i), ShownName(record.filename).c_str());
        fourbyt header_size = RecordHeaderSize(record);
        fourbyt record_size = header_size;
        for (const ThreadNode& thread : record.threads) record_size += thread.thblock.comp_thread_eof;
        if (verbose) {
            std::printf("total record size = %ld (%d threads)\n", static_cast<long>(record_size),
                        static_cast<int>(record.threads.size()));
            std::fflush(stdout);
        }

        // Each record is read from its own header on: a salvaging read may
        // have passed over damaged bytes before it.
        if (::lseek(file.get(), record.headerposn, SEEK_SET) < 0) Fatal("whoops!", procName);
        twobyt record_crc = 0;
        twobyt* record_crc_wanted = verbose ? &record_crc : nullptr;
        if (!ReadPieces(file.get(), buffer, header_size, record_crc_wanted, nullptr, nowhere.get())) {
            std::fprintf(stderr, ">>> Read error");
            if (verbose) {
                std::fprintf(stderr, "\n");
            } else {
                std::fprintf(stderr, " - record %d (%s)\n", static_cast<int>(i), ShownName(record.filename).c_str());
            }
            std::fprintf(stderr, "Operation aborted.\n");
            Quit(-1);
        }

        for (std::size_t k = 0; k < record.threads.size(); ++k) {
            const ThreadNode& thread = record.threads[k];
            if (::lseek(file.get(), thread.fileposn, SEEK_SET) < 0) Fatal("whoops!", procName);
            bool checked = StoredCrcChecked(record.rhblock, thread.thblock);
            twobyt thread_crc = 0xFFFF;
            if (!ReadPieces(file.get(), buffer, thread.thblock.comp_thread_eof, record_crc_wanted,
                            checked ? &thread_crc : nullptr, nowhere.get())) {
                std::fprintf(stderr, ">>> Read error in thread");
                if (verbose) {
                    std::fprintf(stderr, " %d\n", static_cast<int>(k));
                } else {
                    std::fprintf(stderr, " - record %d (%s), thread %d\n", static_cast<int>(i),
                                 ShownName(record.filename).c_str(), static_cast<int>(k));
                }
                std::fprintf(stderr, "Operation aborted.\n");
                Quit(-1);
            }
            const bool bad_crc = checked && thread_crc != thread.thblock.thread_crc;
            if (bad_crc) {
                std::fprintf(stderr, ">>> Bad CRC for thread %d", static_cast<int>(k));
                if (verbose) {
                    std::fprintf(stderr, "\n");
                } else {
                    std::fprintf(stderr, " in record %d\n", static_cast<int>(i));
                }
            } else if (checked && verbose) {
                std::printf("--- CRC matched for thread %d\n", static_cast<int>(k));
            }

            // The expansion reads the thread again, and the next record's
            // headers are read from where this thread ends. Stored data is
            // what the read above went through, its CRC checked there where
            // the record has one: copying it again would find nothing but
            // its length.
            UnpackResult result;
            const bool expandable = Expandable(record.rhblock, thread.thblock);
            // Under the key "files" a disk image is expanded into memory for
            // its volume, and that expansion is its test; one not read as a
            // volume is tested as ever.
            std::optional<ExpandedImage> volume;
            if (expandable && settings.volumeFiles && thread.thblock.thread_kind == kKindDiskImage) {
                volume = ExpandDiskImage(file.get(), record, thread);
                result = volume->result;
            }
            const bool tested = volume && volume->not_read.empty();
            if (!tested && expandable && thread.thblock.thread_format == kFormatStored) {
                result = StoredThreadLength(record.rhblock, thread.thblock);
            } else if (!tested && expandable) {
                result = TestThread(file.get(), nowhere.get(), record, thread, true);
            }
            if (volume || (expandable && thread.thblock.thread_format != kFormatStored)) {
                const off_t end = thread.fileposn + static_cast<off_t>(thread.thblock.comp_thread_eof);
                if (::lseek(file.get(), end, SEEK_SET) < 0) Fatal("whoops!", procName);
            }
            if (bad_crc) result.Note(Damage::kCheckValue);
            if (!result.intact()) {
                damaged = true;
                // A thread left unexpanded has no length to fall short of.
                ReportDamagedThread(ShownName(record.filename), ForkName(thread.thblock.thread_kind), result,
                                    expandable ? ExpandedLength(record.rhblock, thread.thblock) : 0,
                                    thread.thblock.thread_format, false, DamageOutcome::kTested);
            }
            if (volume) TestVolume(record, *volume, verbose, damaged);
        }
        if (verbose) {
            std::printf("--- CRC for entire record was $%.4x\n", record_crc);
            sum += record_crc;
        }
    }

    if (!file.close()) Fatal("Unable to close archive", procName);
    if (verbose) std::printf("Sum of CRCs = $%.8lx\n", static_cast<unsigned long>(sum));
    // Never "done." over damaged data; a damaged structure is reported
    // after the line.
    if (damaged || IsDamaged(*archive)) {
        std::printf("damaged.\n");
        ReportDamage(*archive);
        Quit(-1);
    }
    std::printf("done.\n");
}

}  // namespace tarlo
