// ArcfiCreate, MakeTemp, Rename and TempArchive over POSIX.
#include "host/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "host/files.h"
#include "host/temp_name.h"

namespace tarlo {
namespace {

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "dir/a.shk" gives "dir/", kept with its slash so a name can be appended; "a.shk" gives the
    // empty string, the current directory.
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

}  // namespace

void ArcfiCreate(const char* name) {
    // There is no O_TRUNC, so an existing archive keeps its contents; the file is opened only so
    // that it gets created.
    FileHandle file(::open(name, O_RDWR | O_CREAT, 0644));
    if (!file.is_open()) Fatal("Unable to create file", "ArcfiCreate");
}

std::string MakeTemp(const std::string& directory, Reporter& reporter) {
    for (unsigned tries = 0; tries < 10000; ++tries) {
        std::string candidate = directory + NextTempName();
        if (!Exists(candidate.c_str(), reporter)) return candidate;
    }
    // This fallback is not checked; TempArchive's exclusive open refuses it if it is taken and
    // tries another name.
    return directory + "tarl0000.tmp";
}

void Rename(const char* old_name, const char* new_name, Reporter& reporter) {
    if (::rename(old_name, new_name) == 0) return;
    reporter.Tell(Notice{.kind = NoticeKind::kRenameFailed, .name = old_name, .detail = new_name});
}

TempArchive::TempArchive(const std::string& archive_name, const char* procedure, Reporter& reporter)
    : archive_name_(archive_name), procedure_(procedure), reporter_(reporter) {
    const std::string directory = DirectoryOf(archive_name);
    // O_EXCL: another file that takes the chosen name meanwhile is never reused.
    SignalsHeld held;
    for (int tries = 0; tries < 100 && !file_.is_open(); ++tries) {
        name_ = MakeTemp(directory, reporter_);
        file_ = FileHandle(::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // EEXIST means the name was taken after MakeTemp checked it, so a fresh name is tried; any
        // other error ends the loop.
        if (!file_.is_open() && errno != EEXIST) break;
    }
    // The signal cleanup is registered only for a file this object created.
    if (file_.is_open()) remove_on_signal_ = std::make_unique<RemoveOnSignal>(AT_FDCWD, name_);
    if (!file_.is_open()) {
        installed_ = true;  // nothing of ours to remove
        Fatal("Unable to open dest file", procedure_);
    }
}

TempArchive::~TempArchive() {
    if (installed_) return;
    file_.close();
    ::unlink(name_.c_str());
    // This is dropped only after the unlink, so a signal arriving before it still removes the
    // file.
    remove_on_signal_.reset();
}

void TempArchive::Close(const char* close_message) {
    struct stat old_archive;
    // Without an old archive the file keeps 0600; masking with 07777 takes the permission, setuid,
    // setgid and sticky bits.
    if (::stat(archive_name_.c_str(), &old_archive) == 0) ::fchmod(file_.get(), old_archive.st_mode & 07777);
    // The data reaches the disk before the new name does.
    bool written = ::fsync(file_.get()) == 0 || errno == EINVAL;
    // EINVAL from fsync means the file does not support syncing, which is accepted; any other
    // fsync failure, or a failed close, is fatal. Close must come before Install.
    if (!file_.close() || !written) Fatal(close_message, procedure_);
}

void TempArchive::Install() {
    installed_ = true;  // a refused rename leaves the file under its temporary name
    Rename(name_.c_str(), archive_name_.c_str(), reporter_);
    remove_on_signal_.reset();
}

}  // namespace tarlo
