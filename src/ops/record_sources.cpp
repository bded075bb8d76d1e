// RecordSources, StillAsStored and RefuseChangedFile.
#include "ops/record_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/fatal.h"
#include "host/appledouble.h"
#include "host/source_file.h"
#include "host/time.h"
#include "ops/settings.h"
#include "ops/update.h"

namespace tarlo {
namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
    // Nanoseconds are compared too, so a rewrite within the same second is still noticed wherever
    // the file system records them.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Ends the line of progress words a refusal interrupts.
void EndProgressLine() {
    // Progress words are printed only when verbose, so the line is ended only then.
    if (settings.verbose) std::printf("\n");
}

}  // namespace

RecordSources::Source* RecordSources::Add(const std::string& path, const struct stat& archive) {
    static const char* procName = "AddFile";
    FileHandle file(OpenSource(path.c_str()));
    struct stat status;
    // A directory can be opened for reading; it is closed and errno is set to EISDIR, so that the
    // Fatal below reports why.
    if (file.is_open() && ::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        file.close();
        errno = EISDIR;
    }
    if (!file.is_open()) Fatal("Unable to open file", procName);
    // Checked again on the open file: the name may have changed hands since it was selected.
    if (!IsStorableFile(file.get()) || ::fstat(file.get(), &status) != 0) {
        EndProgressLine();
        RefuseFile(path, "is not a regular file");
        return nullptr;
    }
    // The returned pointer stays valid because Open reserves room for all three sources (data,
    // sidecar and fork) before the first Add.
    Source& source = sources_.emplace_back();
    source.path = path;
    source.file = std::move(file);
    source.opened = status;
    // Comparing device and inode finds a member that is the archive itself, whatever name it was
    // reached by.
    source.is_archive = status.st_dev == archive.st_dev && status.st_ino == archive.st_ino;
    return &source;
}

bool RecordSources::Open(FileInfo& info, const struct stat& archive) {
    sources_.reserve(3);  // Add's pointers stay valid
    if (info.has_data) {
        const Source* data = Add(info.host_path, archive);
        if (!data) return false;
        data_ = data->file.get();
        // The archive being written keeps the length and dates it was selected with, so only the
        // bytes it had then are read.
        if (!data->is_archive) TakeFileStatus(info, data->opened, true);
    } else {
        // A record with no data file reads its data from an empty source.
        empty_ = FileHandle(OpenEmptySource());
        if (!empty_.is_open()) Fatal("Unable to open file", "AddFile");
        data_ = empty_.get();
    }
    // has_fork is cleared here and set again only by the sidecar or by the fork file below.
    info.has_fork = false;
    if (!info.sidecar.empty()) {
        // O_NOFOLLOW refuses a symbolic link in the sidecar's place, O_NONBLOCK keeps a FIFO there
        // from blocking the open, and S_ISREG below rejects anything that is not a regular file.
        FileHandle file(::open(info.sidecar.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        std::string why;
        std::optional<SidecarContents> contents;
        if (file.is_open() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)) {
            contents = ReadSidecar(file.get(), why);
        }
        // It was a sidecar, and held no second fork, when the file was selected.
        if (!contents || (contents->has_fork && !info.fork_file.empty())) {
            RefuseChangedFile(info.sidecar);
            return false;
        }
        Source& sidecar = sources_.emplace_back();
        sidecar.path = info.sidecar;
        sidecar.file = std::move(file);
        sidecar.opened = status;
        TakeSidecar(info, *contents);
        if (info.has_fork) fork_ = sidecar.file.get();
        // A fork that a disk image cannot take stays in its sidecar, and the sidecar stays.
        sidecar.deletable = !contents->has_fork || info.has_fork;
    }
    if (!info.fork_file.empty()) {
        const Source* fork = Add(info.fork_file, archive);
        if (!fork) return false;
        fork_ = fork->file.get();
        info.has_fork = true;
        // The fork file is stored whole: it starts at offset 0 and is as long as the open file.
        info.fork = {info.fork_file, 0, static_cast<std::int64_t>(fork->opened.st_size)};
        // A record made for a fork alone takes the fork file's dates.
        if (!info.has_data) TakeFileStatus(info, fork->opened, false);
    }
    // With newest_date set, the record keeps whichever is later, the host's modification date or
    // the record's own.
    if (info.newest_date && IsNewer(info.host_mod, info.mod)) info.mod = info.host_mod;
    return true;
}

bool RecordSources::Unchanged() const {
    for (const Source& source : sources_) {
        struct stat now;
        if (source.is_archive) continue;
        // The status-change time also catches a rewrite that set the modification time back.
        if (::fstat(source.file.get(), &now) == 0 && now.st_size == source.opened.st_size &&
            SameTime(now.st_mtim, source.opened.st_mtim) && SameTime(now.st_ctim, source.opened.st_ctim)) {
            continue;
        }
        RefuseChangedFile(source.path);
        return false;
    }
    return true;
}

bool RecordSources::Close() {
    bool closed = true;
    // close is called before the && so that a failure in one file still leaves every other file
    // closed.
    for (Source& source : sources_) closed = source.file.close() && closed;
    return empty_.close() && closed;
}

std::vector<StoredSource> RecordSources::Stored() const {
    std::vector<StoredSource> stored;
    for (const Source& source : sources_) {
        // A sidecar whose fork stayed in it is left out, so move does not delete it.
        if (!source.deletable) continue;
        stored.push_back({source.path, source.opened.st_dev, source.opened.st_ino, source.opened.st_size,
                          source.opened.st_mtim, source.opened.st_ctim});
    }
    return stored;
}

bool StillAsStored(const StoredSource& stored, const struct stat& now) {
    // Unlike Unchanged, this compares the file's identity and does not look at the status-change
    // time.
    return S_ISREG(now.st_mode) && now.st_dev == stored.device && now.st_ino == stored.inode &&
           now.st_size == stored.size && SameTime(now.st_mtim, stored.modified);
}

void RefuseChangedFile(const std::string& path) {
    EndProgressLine();
    RefuseFile(path, "changed while it was read");
}

}  // namespace tarlo
