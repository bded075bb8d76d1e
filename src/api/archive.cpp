// Opening and closing an archive: by path or over the caller's memory, a
// NuFX archive in whatever envelope, or a plain Binary II file.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "api/archive_handle.h"
#include "api/export.h"
#include "api/notice_words.h"
#include "api/reader_handle.h"
#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/memory_stream.h"

using tarlo::api::KeepingReporter;

namespace {

// Reads the plain Binary II file in the handle's source.
tarlo_status OpenBinary2(tarlo_archive& archive) {
    // Entries are filled from the listing before its fault is judged, so a failing open still
    // leaves the listing's members on the handle, with tarlo_error giving the reason.
    archive.format = TARLO_FORMAT_BINARY2;
    archive.binary2 = tarlo::ListBinary2(*archive.source);
    tarlo::api::ListBinary2Entries(archive);
    // The member number is used only in the kCutShort and kBadHeader words.
    const std::string member = "member " + std::to_string(archive.binary2.fault_member);
    switch (archive.binary2.fault) {
        case tarlo::Binary2Fault::kNone: return TARLO_OK;
        case tarlo::Binary2Fault::kNotBinary2: return archive.Fail(TARLO_E_NOT_ARCHIVE, "not a NuFX or Binary II archive");
        case tarlo::Binary2Fault::kCutShort:
            return archive.Fail(TARLO_E_DAMAGED, "the Binary II file ends within " + member);
        case tarlo::Binary2Fault::kBadHeader:
            return archive.Fail(TARLO_E_DAMAGED, "the Binary II file has no header where " + member + " should start");
    }
    // Reached only for a fault value the switch does not name.
    return TARLO_OK;
}

// Only the first kBinary2Block bytes at offset 0 are checked. A read shorter than a block, as from
// a smaller file, counts as not Binary II.
bool StartsAsBinary2(tarlo::ByteSource& source) {
    tarlo::onebyt block[tarlo::kBinary2Block];
    return source.ReadAt(block, sizeof block, 0) == static_cast<ssize_t>(sizeof block) &&
           tarlo::IsBinary2Header(block);
}

// Reads the archive in the handle's source, whichever it is.
tarlo_status OpenSource(tarlo_archive& archive, const char* name) {
    // The reporter keeps NuRead's notices, so a refusal is judged by kind. A kNotNufx notice sends
    // the source on to the Binary II check. Any other refusal is damage, worded by the first
    // notice.
    KeepingReporter reporter;
    try {
        archive.list = tarlo::NuRead(*archive.source, name, reporter);
    } catch (const tarlo::Refusal&) {
        if (reporter.told(tarlo::NoticeKind::kNotNufx)) {
            if (StartsAsBinary2(*archive.source)) return OpenBinary2(archive);
            return archive.Fail(TARLO_E_NOT_ARCHIVE, "not a NuFX or Binary II archive");
        }
        return archive.Fail(TARLO_E_DAMAGED, reporter.first());
    } catch (const tarlo::FatalError& error) {
        // A FatalError with an errno is the host refusing the read. Without one, a kMayNotBeNufx
        // notice means the input is too short to tell. Anything else is an archive cut short,
        // worded by the first notice, or by the error's own message when there was none.
        if (error.error_number() != 0) {
            return archive.Fail(TARLO_E_IO, std::string(name) + ": " + std::strerror(error.error_number()));
        }
        if (reporter.told(tarlo::NoticeKind::kMayNotBeNufx)) {
            return archive.Fail(TARLO_E_NOT_ARCHIVE, "not a NuFX or Binary II archive: too short");
        }
        const std::string told = reporter.first().empty() ? error.message() : reporter.first();
        return archive.Fail(TARLO_E_DAMAGED, told + ": the archive ends early");
    }
    // Format and entries are set before damage is checked, so a damaged archive still lists its
    // entries.
    archive.format = TARLO_FORMAT_NUFX;
    tarlo::api::ListNufxEntries(archive);
    if (tarlo::IsDamaged(*archive.list)) {
        return archive.Fail(TARLO_E_DAMAGED, tarlo::api::StructureDamageWords(*archive.list));
    }
    return TARLO_OK;
}

// Opens with open_source, which sets the handle's source, and hands the
// handle out also on failure.
template <typename OpenSourceOf>
tarlo_status Open(tarlo_archive** out, const char* name, OpenSourceOf open_source) {
    // *out is cleared first and set as soon as the handle exists, so on any later failure the
    // caller holds a handle whose tarlo_error explains it and that it must close.
    if (out == nullptr) return TARLO_E_ARGUMENT;
    *out = nullptr;
    tarlo_archive* archive = new (std::nothrow) tarlo_archive;
    if (archive == nullptr) return TARLO_E_NOMEM;
    *out = archive;
    try {
        // When open_source fails, OpenSource is skipped and its status is returned as it is.
        const tarlo_status opened = open_source(*archive);
        if (opened != TARLO_OK) return opened;
        return OpenSource(*archive, name);
    } catch (...) {
        const tarlo::api::PartOutcome failure = tarlo::api::CaughtFailure();
        try {
            return archive->Fail(failure.status, failure.words);
        } catch (...) {
            return failure.status;
        }
    }
}

}  // namespace

extern "C" {

TARLO_EXPORT tarlo_status tarlo_open(const char* path, tarlo_archive** archive) {
    // The handle pointer is cleared even on this failure, so the caller never reads an unset
    // value.
    if (path == nullptr) {
        if (archive != nullptr) *archive = nullptr;
        return TARLO_E_ARGUMENT;
    }
    return Open(archive, path, [path](tarlo_archive& handle) {
        // O_CLOEXEC keeps the descriptor out of programs the host process goes on to execute.
        handle.file = tarlo::FileHandle(::open(path, O_RDONLY | O_CLOEXEC));
        if (!handle.file.is_open()) return handle.Fail(TARLO_E_IO, std::string(path) + ": " + std::strerror(errno));
        handle.source = std::make_unique<tarlo::FdSource>(handle.file.get());
        return TARLO_OK;
    });
}

TARLO_EXPORT tarlo_status tarlo_open_memory(const void* data, size_t size, tarlo_archive** archive) {
    // NULL is allowed only with size 0. MemorySource is then given the address of a static byte,
    // so it never holds a null pointer.
    if (data == nullptr && size > 0) {
        if (archive != nullptr) *archive = nullptr;
        return TARLO_E_ARGUMENT;
    }
    static const unsigned char kNothing = 0;
    const void* bytes = data == nullptr ? &kNothing : data;
    return Open(archive, "memory", [bytes, size](tarlo_archive& handle) {
        handle.source = std::make_unique<tarlo::MemorySource>(bytes, size);
        return TARLO_OK;
    });
}

TARLO_EXPORT void tarlo_close(tarlo_archive* archive) {
    if (archive == nullptr) return;
    // Readers still open are deleted before the archive whose source they read.
    for (tarlo_reader* reader : archive->readers) delete reader;
    delete archive;
}

TARLO_EXPORT const char* tarlo_error(const tarlo_archive* archive) {
    if (archive == nullptr) return "";
    try {
        return archive->Error();
    } catch (...) {
        return "";  // the mutex could not be taken
    }
}

TARLO_EXPORT tarlo_format tarlo_archive_format(const tarlo_archive* archive) {
    return archive == nullptr ? TARLO_FORMAT_NUFX : archive->format;
}

TARLO_EXPORT size_t tarlo_entry_count(const tarlo_archive* archive) { return archive == nullptr ? 0 : archive->entries.size(); }

}  // extern "C"
