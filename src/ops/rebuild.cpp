// ReadForRebuild, CheckRecordCount and CopyRecordBytes.
#include "ops/rebuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "codec/dispatch.h"
#include "host/archive_lock.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/run_codecs.h"

namespace tarlo {

LockedArchive ReadForRebuild(const char* name, const char* procedure) {
    ArchiveLock lock = LockArchive(name, false, RunReporter());
    if (!lock.file.is_open()) {
        // A missing archive, or a path through something that is not a directory, gets the
        // reader's own refusal and ends the run; any other failure to open, such as a file without
        // write permission, goes to Fatal while errno still holds its cause.
        if (errno == ENOENT || errno == ENOTDIR) {
            std::fprintf(stderr, "%s: can't find file '%s'\n", prgName, ShownName(name).c_str());
            Quit(-1);
        }
        Fatal("Unable to open archive", procedure);
    }
    // The locked descriptor moves into the list, so the lock lasts as long as the archive read
    // under it.
    std::unique_ptr<ArchiveList> archive = NuRead(std::move(lock.file), name, RunReporter());
    // Both checks end the run with the file untouched; the envelope is checked first, so its
    // message is the one shown when both would refuse.
    CheckEnvelopeWritable(*archive);
    RefuseDamaged(*archive);
    // The path is the one the lock resolved, so a symbolic link on the command line leads to its
    // target being rebuilt.
    return {std::move(archive), lock.path};
}

void CheckRecordCount(const char* name, std::uint64_t total_records) {
    // A total of exactly 65535 still passes; 65536 is refused, since a reader keeping the low 16
    // bits would count it as 0.
    if (total_records <= kMaxRecords) return;
    // Progress already on standard output is flushed so that it appears before the refusal on
    // standard error.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' would hold more than %u records; archive not modified\n", prgName,
                 ShownName(name).c_str(), static_cast<unsigned>(kMaxRecords));
    Quit(-1);
}

void CheckEnvelopeWritable(const ArchiveList& archive) {
    const char* refusal = nullptr;
    struct stat status;
    // Only kOther and kBinaryII are examined; every other kind passes unchecked.
    if (archive.envelope.kind == EnvelopeKind::kOther) {
        refusal = "holds its archive inside another file (a self-extracting program?)";
    } else if (archive.envelope.kind == EnvelopeKind::kBinaryII) {
        // The file's real size is needed to test the member's stated length against it.
        if (::fstat(archive.file.get(), &status) != 0) Fatal("Unable to read the envelope", "CheckEnvelopeWritable");
        // A rewrite would take the stated length for where the member ends.
        if (LengthPastEnd(archive.envelope, status.st_size)) refusal = "has a Binary II length past its end";
    }
    if (refusal == nullptr) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' %s; not modified\n", prgName, ShownName(archive.arc_name).c_str(), refusal);
    Quit(-1);
}

namespace {

// The old file's bytes before the archive, read without moving its position.
std::string ReadPrefix(const ArchiveList& old) {
    // The prefix is the envelope.start bytes before the archive. pread reads at absolute offsets,
    // so the descriptor's position is not moved.
    std::string prefix(static_cast<std::size_t>(old.envelope.start), '\0');
    std::size_t done = 0;
    while (done < prefix.size()) {
        ssize_t got = ::pread(old.file.get(), prefix.data() + done, prefix.size() - done, static_cast<off_t>(done));
        if (got <= 0) {
            // A zero return means the file ended before the archive's start; errno is cleared so
            // that a stale value is not left standing as the cause.
            if (got == 0) errno = 0;
            Fatal("Unable to read the envelope", "RebuildArchive");
        }
        done += static_cast<std::size_t>(got);
    }
    return prefix;
}

// How many zero bytes follow the old archive, up to the end of its last
// 128-byte block: the envelope's padding, which a writer may leave out.
off_t ZerosAfter(const ArchiveList& old, off_t archive_length, off_t file_size) {
    const off_t end = old.envelope.start + archive_length;
    onebyt after[128];
    // The room runs to the next multiple of 128 and no further than the file's end. For an archive
    // of 1000 bytes, 1000 % 128 = 104, so up to 24 bytes are looked at; for 1024 bytes, (128 - 0)
    // % 128 = 0, so none are. A failed pread returns -1, and the loop then counts 0.
    const off_t room = std::min<off_t>(file_size - end, (128 - archive_length % 128) % 128);
    if (room <= 0) return 0;
    const ssize_t got = ::pread(old.file.get(), after, static_cast<std::size_t>(room), end);
    off_t zeros = 0;
    while (zeros < got && after[zeros] == 0) ++zeros;
    return zeros;
}

}  // namespace

off_t BeginRebuild(const ArchiveList& old, int destination) {
    static const char* procName = "RebuildArchive";
    const off_t start = old.envelope.start;
    // An archive at offset 0 has no prefix to copy.
    if (start > 0) {
        const std::string prefix = ReadPrefix(old);
        if (WriteFull(destination, prefix.data(), prefix.size()) != static_cast<ssize_t>(prefix.size())) {
            Fatal("Unable to write the envelope", procName);
        }
    }
    // The master header's MHsize bytes are skipped rather than written, so the first record lands
    // after the room left for them.
    if (::lseek(destination, start + static_cast<off_t>(MHsize), SEEK_SET) < 0) {
        Fatal("Unable to lseek past dest mhblock", procName);
    }
    return start;
}

void FinishRebuild(const ArchiveList& old, int destination, off_t archive_length) {
    static const char* procName = "RebuildArchive";
    // With no envelope, nothing lies around the archive, so there is nothing to pad, copy or mend.
    if (old.envelope.kind == EnvelopeKind::kNone) return;
    const int source = old.file.get();
    struct stat status;
    if (::fstat(source, &status) != 0) Fatal("Unable to seek in archive", procName);
    // The old archive's length is the offset of nextposn, the end of its last record; zeros_after
    // is filled in on the next line because it needs that length.
    OldEnvelope facts{ReadPrefix(old), ArchiveOffset(old, old.nextposn), 0, status.st_size};
    facts.zeros_after = ZerosAfter(old, facts.archive_length, status.st_size);
    const EnvelopeFrame frame = FrameFor(old.envelope, facts, archive_length);

    // The destination is placed explicitly at the new archive's end, where the tail goes.
    if (::lseek(destination, old.envelope.start + archive_length, SEEK_SET) < 0) {
        Fatal("Unable to write the envelope", procName);
    }
    // The tail is what followed the old archive inside its member or fork; the suffix copied next
    // is what followed the member in the old file.
    if (frame.tail_length > 0) {
        if (::lseek(source, frame.tail_start, SEEK_SET) < 0) Fatal("Unable to seek in archive", procName);
        CopyRecordBytes(source, destination, frame.tail_length);
    }
    const std::string padding(frame.padding, '\0');
    if (WriteFull(destination, padding.data(), padding.size()) != static_cast<ssize_t>(padding.size())) {
        Fatal("Unable to write the envelope", procName);
    }
    if (::lseek(source, frame.suffix_start, SEEK_SET) < 0) Fatal("Unable to seek in archive", procName);
    CopyRecordBytes(source, destination, status.st_size - frame.suffix_start);
    // The mended prefix is written last, over the copy BeginRebuild made. pwrite at offset 0
    // leaves the destination's position at the end of the file.
    if (::pwrite(destination, frame.prefix.data(), frame.prefix.size(), 0) != static_cast<ssize_t>(frame.prefix.size())) {
        Fatal("Unable to write the envelope", procName);
    }
}

void CopyRecordBytes(int source, int destination, off_t size) {
    // FCopy takes a fourbyt count, so a long copy goes in pieces of 1 GiB: 3.5 GiB becomes three
    // whole pieces and one of 0.5 GiB.
    constexpr off_t kPiece = 0x40000000;  // a whole number of transfer buffers would do as well
    while (size > 0) {
        off_t piece = std::min(size, kPiece);
        // Each piece gets new streams over the same descriptors, and each piece continues from
        // where the last one stopped.
        FdSource from(source);
        FdSink to(destination);
        FCopy(RunCodecs(), from, to, static_cast<fourbyt>(piece), 0);
        size -= piece;
    }
}

}  // namespace tarlo
