// The walk to an extracted file's directory, the checks at its target, and
// the temporary file that is renamed into place.
#include "host/extract_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fatal.h"
#include "base/printable.h"
#include "host/files.h"
#include "host/temp_file.h"

namespace tarlo {
namespace {

// Directories are only walked through and written in, never read, so search
// permission is enough where O_PATH exists.
#ifdef O_PATH
constexpr int kDirectoryOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens the directory name in parent, creating it when it is missing. Never
// follows a symbolic link: empty when anything but a directory stands there.
FileHandle CreateSubdir(int parent, const std::string& name) {
    static const char* const procName = "CreateSubdir";
    // A directory that another process removes between the two steps is
    // made again; one that keeps vanishing ends the run.
    for (int tries = 0; tries < 3; ++tries) {
        FileHandle directory(::openat(parent, name.c_str(), kDirectoryOpen | O_NOFOLLOW));
        if (directory.is_open()) return directory;
        if (errno == ENOTDIR || errno == ELOOP) return {};
        if (errno != ENOENT) Fatal("Unable to create dir", procName);
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) Fatal("Unable to create subdir", procName);
    }
    Fatal("Unable to create dir", procName);
}

bool IsSymbolicLink(int directory, const std::string& name) {
    struct stat info;
    return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

std::string Quoted(const std::string& path) {
    std::string text(1, '\'');
    text += ShownName(path);
    text += '\'';
    return text;
}

}  // namespace

std::string PathText(const HostPath& path, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < path.size(); ++i) {
        if (i > 0) text += '/';
        text += path[i];
    }
    return text;
}

ExtractDirectory::ExtractDirectory(const char* path, int archive, ExtractDialog& dialog)
    : top_(::open(path, kDirectoryOpen)), dialog_(dialog), umask_(CurrentUmask()) {
    if (!top_.is_open()) Fatal("Unable to open the extraction directory", "ExtractDirectory");
    struct stat info;
    if (::fstat(archive, &info) == 0) {
        archive_device_ = info.st_dev;
        archive_inode_ = info.st_ino;
    }
}

std::optional<TargetDirectory> ExtractDirectory::Walk(const HostPath& path, std::string& refusal) {
    // The whole path is measured before anything is created. Each component
    // counts with the separator or the terminating zero behind it.
    std::size_t length = 0;
    bool long_component = false;
    for (const std::string& component : path) {
        long_component = long_component || component.size() > NAME_MAX;
        length += component.size() + 1;
    }
    if (path.empty() || long_component || length > PATH_MAX) {
        refusal = "the path is too long";
        return std::nullopt;
    }

    const bool walked = walked_handle_.is_open() && walked_.size() + 1 == path.size() &&
                        std::equal(walked_.begin(), walked_.end(), path.begin());
    FileHandle current(::fcntl(walked ? walked_handle_.get() : top_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.is_open()) Fatal("Unable to create dir", "CreateSubdir");
    if (walked) return TargetDirectory(std::move(current), PathText(path, path.size() - 1), umask_);
    walked_handle_.close();
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        FileHandle next = CreateSubdir(current.get(), path[i]);
        if (!next.is_open()) {
            refusal = Quoted(PathText(path, i + 1)) +
                      (IsSymbolicLink(current.get(), path[i]) ? " is a symbolic link, not a directory"
                                                               : " is not a directory");
            return std::nullopt;
        }
        current = std::move(next);
    }
    walked_.assign(path.begin(), path.end() - 1);
    walked_handle_ = FileHandle(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
    return TargetDirectory(std::move(current), PathText(path, path.size() - 1), umask_);
}

bool ExtractDirectory::MakeDirectory(const HostPath& path, const std::string& member) {
    // The walk makes every directory before the last component.
    HostPath inside = path;
    inside.push_back(".");
    std::string refusal;
    if (Walk(inside, refusal)) return true;
    Refuse(member, refusal);
    return false;
}

bool ExtractDirectory::Occupied(const HostPath& path) const {
    struct stat info;
    return ::fstatat(top_.get(), PathText(path, path.size()).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

ExtractDirectory::Prepared ExtractDirectory::Prepare(const HostPath& path, const std::string& member,
                                                     Replace replace) {
    Prepared prepared;
    std::string refusal;
    std::optional<TargetDirectory> directory = Walk(path, refusal);
    if (directory) {
        const std::string target = directory->PathOf(path.back());
        struct stat info;
        if (::fstatat(directory->fd(), path.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            // A symbolic link at the target is replaced by the rename, never
            // written through; a directory or the archive is not replaced.
            if (S_ISDIR(info.st_mode)) {
                refusal = Quoted(target) + " is a directory";
            } else if (info.st_dev == archive_device_ && info.st_ino == archive_inode_) {
                refusal = Quoted(target) + " is the archive being read";
            } else if (replace != Replace::kQuietly && !dialog_.MakeWayFor(ShownName(target), replace == Replace::kAskNamed)) {
                return prepared;
            } else {
                prepared.replacing = true;
            }
        } else if (errno != ENOENT) {
            dialog_.CannotStat(ShownName(target));
            Fatal("Bad stat()", "Exists");
        }
    }
    if (!refusal.empty()) {
        Refuse(member, refusal);
        prepared.refused = true;
        return prepared;
    }
    prepared.directory = std::move(directory);
    return prepared;
}

void ExtractDirectory::Refuse(const std::string& member, const std::string& reason) {
    ++refusals_;
    dialog_.Refused(member, reason);
}

TargetFile::TargetFile(const TargetDirectory& directory, std::string name)
    : directory_(directory), name_(std::move(name)) {
    // O_EXCL: a name that another file takes meanwhile is never reused.
    for (int tries = 0; tries < 100; ++tries) {
        std::string candidate = NextTempName();
        SignalsHeld blocked;  // the file and its removal on a signal come together
        file_ = FileHandle(
            ::openat(directory.fd(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file_.is_open()) {
            temporary_name_ = std::move(candidate);
            cleanup_.emplace(directory.fd(), temporary_name_);
            return;
        }
        if (errno != EEXIST) return;
    }
}

TargetFile::~TargetFile() {
    if (temporary_name_.empty()) return;
    file_.close();
    (void)::unlinkat(directory_.fd(), temporary_name_.c_str(), 0);
    cleanup_.reset();
}

void TargetFile::Commit(const char* procedure) {
    (void)::fchmod(file_.get(), mode_ & ~directory_.umask());
    if (time_) {
        const struct timespec times[2] = {{*time_, 0}, {*time_, 0}};
        (void)::futimens(file_.get(), times);
    }
    if (!file_.close()) Fatal("Dest close failed", procedure);
    if (::renameat(directory_.fd(), temporary_name_.c_str(), directory_.fd(), name_.c_str()) != 0) {
        Fatal("Unable to put the extracted file in place", procedure);
    }
    temporary_name_.clear();
    cleanup_.reset();
}

}  // namespace tarlo
