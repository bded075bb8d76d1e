// NuTest: one pass over the archive, front to back, in file order.
#include "ops/integrity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/crc.h"
#include "base/fatal.h"
#include "base/printable.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "nufx/reader.h"

namespace tarlo {
namespace {

// Record versions 2 and up carry data CRCs; version 3 computes them before
// compression, so only its stored threads can be checked without expanding.
bool ThreadCrcIsChecked(const RHblock& record, const THblock& thread) {
    if (record.version_number < 2 || thread.thread_class != kClassData) return false;
    return !(record.version_number == 3 && thread.thread_format != kFormatStored);
}

// Reads length bytes in pieces, continuing the two CRCs that are wanted.
// Returns false when a piece does not arrive whole.
bool ReadPieces(int fd, onebyt* buffer, fourbyt length, twobyt* record_crc, twobyt* thread_crc) {
    while (length > 0) {
        std::size_t piece = std::min<fourbyt>(length, PAKBUFSIZ);
        if (ReadFull(fd, buffer, piece) != static_cast<ssize_t>(piece)) return false;
        if (record_crc != nullptr) *record_crc = CalcCRC(*record_crc, buffer, piece);
        if (thread_crc != nullptr) *thread_crc = CalcCRC(*thread_crc, buffer, piece);
        length -= static_cast<fourbyt>(piece);
    }
    return true;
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

    std::unique_ptr<ArchiveList> archive = NuRead(archive_name);
    Buffer buffer = Malloc(PAKBUFSIZ);
    FileHandle& file = archive->file;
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

        twobyt record_crc = 0;
        twobyt* record_crc_wanted = verbose ? &record_crc : nullptr;
        if (!ReadPieces(file.get(), buffer.get(), header_size, record_crc_wanted, nullptr)) {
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
            bool checked = ThreadCrcIsChecked(record.rhblock, thread.thblock);
            twobyt thread_crc = 0xFFFF;
            if (!ReadPieces(file.get(), buffer.get(), thread.thblock.comp_thread_eof, record_crc_wanted,
                            checked ? &thread_crc : nullptr)) {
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
            if (!checked) continue;
            if (thread_crc != thread.thblock.thread_crc) {
                std::fprintf(stderr, ">>> Bad CRC for thread %d", static_cast<int>(k));
                if (verbose) {
                    std::fprintf(stderr, "\n");
                } else {
                    std::fprintf(stderr, " in record %d\n", static_cast<int>(i));
                }
            } else if (verbose) {
                std::printf("--- CRC matched for thread %d\n", static_cast<int>(k));
            }
        }
        if (verbose) {
            std::printf("--- CRC for entire record was $%.4x\n", record_crc);
            sum += record_crc;
        }
    }

    if (!file.close()) Fatal("Unable to close archive", procName);
    if (verbose) std::printf("Sum of CRCs = $%.8lx\n", static_cast<unsigned long>(sum));
    std::printf("done.\n");
}

}  // namespace tarlo
