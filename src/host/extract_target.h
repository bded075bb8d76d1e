// Where extracted files go. The directories on a member's path are walked one
// component at a time from a descriptor of the extraction directory, never
// through a symbolic link; each file is written under a temporary name beside
// its target and renamed over it only once it is complete, so the target
// holds either what it held before or the whole new file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "host/cleanup.h"
#include "host/extract_dialog.h"
#include "host/files.h"

namespace tarlo {

// A path below the extraction directory, one host name per component; the
// last component names the file.
using HostPath = std::vector<std::string>;

// The first count components of path joined by '/'.
std::string PathText(const HostPath& path, std::size_t count);

// A directory reached by the walk, held open for the files written in it.
class TargetDirectory {
public:
    // umask: the user's, which the files written in it take off their modes.
    TargetDirectory(FileHandle handle, std::string path, mode_t umask = CurrentUmask())
        : handle_(std::move(handle)), path_(std::move(path)), umask_(umask) {}

    int fd() const { return handle_.get(); }
    mode_t umask() const { return umask_; }
    // The path of name in this directory, below the extraction directory.
    std::string PathOf(const std::string& name) const { return path_.empty() ? name : path_ + "/" + name; }

private:
    FileHandle handle_;
    std::string path_;
    mode_t umask_;
};

// The extraction directory and the archive being read, which is never
// replaced. Members it refuses are told to the dialog and counted.
class ExtractDirectory {
public:
    // Opens the directory at path (the operations give "."); archive is the
    // descriptor the archive is read through. The dialog decides about files
    // that stand at a target and hears of refusals; it must outlive this.
    // The user's umask is read once, here.
    ExtractDirectory(const char* path, int archive, ExtractDialog& dialog);

    // What Prepare found: the directory to write the file in, or none when
    // the user declined to replace a file or the member was refused.
    struct Prepared {
        std::optional<TargetDirectory> directory;
        bool refused = false;
        bool replacing = false;  // a file stands at the target and gives way
    };

    // What Prepare does about a file that stands at the target.
    enum class Replace {
        kAsk,       // asks the dialog, as for a member's own file
        kAskNamed,  // asks naming the file: one the progress line does not name
        kQuietly,   // replaces it: it goes with a file the user let be replaced
    };

    // Readies the directory for path's file: each directory on the way is
    // opened, or created when missing, without following a link, and an
    // existing file is replaced as replace says. A member is refused, with a
    // message naming it, when a component on the way is not a directory, when
    // a directory or the archive stands at the target, or when the path is
    // too long for the host.
    Prepared Prepare(const HostPath& path, const std::string& member, Replace replace = Replace::kAsk);

    // Makes each directory of path that is missing, walking as Prepare
    // does; false, with the member refused, where something other than a
    // directory stands on the way or the path is too long.
    bool MakeDirectory(const HostPath& path, const std::string& member);

    // Whether anything (a dangling link too) is known to stand at path; a
    // path that cannot be looked up is left to Prepare to refuse.
    bool Occupied(const HostPath& path) const;

    bool refused_any() const { return refusals_ > 0; }

private:
    std::optional<TargetDirectory> Walk(const HostPath& path, std::string& refusal);
    void Refuse(const std::string& member, const std::string& reason);

    FileHandle top_;
    // The directory the last walk reached, held open, so that the files of
    // one directory written one after another are reached without walking
    // again: it stays the directory the walk made or opened, whatever is
    // put at its name later.
    HostPath walked_;
    FileHandle walked_handle_;
    ExtractDialog& dialog_;
    mode_t umask_;
    dev_t archive_device_ = 0;
    ino_t archive_inode_ = 0;
    int refusals_ = 0;
};

// A new file written under a temporary name in its target directory (mode
// 0600, removed again by a terminating signal) and renamed over its target
// name by Commit. Left uncommitted, it is removed and the target is untouched.
class TargetFile {
public:
    // The directory must outlive the file.
    TargetFile(const TargetDirectory& directory, std::string name);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool is_open() const { return file_.is_open(); }
    int fd() const { return file_.get(); }

    // The permission bits the file takes when committed, before the user's
    // umask is applied; 0644 unless set.
    void SetMode(mode_t mode) { mode_ = mode; }
    // The access and modification time the file takes when committed; the
    // time of writing unless set.
    void SetTime(std::time_t when) { time_ = when; }

    // Gives the file its mode and time, closes it and renames it over its
    // target name. A failure is fatal, reported for procedure.
    void Commit(const char* procedure);

private:
    const TargetDirectory& directory_;
    std::string name_;
    std::string temporary_name_;
    FileHandle file_;
    std::optional<RemoveOnSignal> cleanup_;
    mode_t mode_ = 0644;
    std::optional<std::time_t> time_;
};

}  // namespace tarlo
