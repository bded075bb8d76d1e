// EvalArgs: stat each name and fill in its FileInfo from the settings and,
// with the extension keys, from the host's conventions: directory trees,
// ProDOS names, '#' type suffixes and AppleDouble sidecars.
#include "ops/select.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "host/appledouble.h"
#include "host/names.h"
#include "host/prodos_name.h"
#include "host/source_file.h"
#include "host/time.h"
#include "host/type_suffix.h"
#include "nufx/format.h"
#include "ops/disk_source.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

const char* const kNoForkInDiskImage = "holds a resource fork, which a disk image cannot take";

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where a name given on the command line is found: relative names are
// taken from the directory of -C, when there is one.
std::string HostPath(const std::string& given) {
    const std::string& directory = settings.directory;
    if (directory.empty() || given.starts_with('/')) return given;
    return directory.ends_with('/') ? directory + given : directory + "/" + given;
}

// Why the user may not read a file the host describes; none when the
// file can be opened, or fails for a reason of the run's own (too many
// open files), which the reading of its data will meet and report.
std::optional<std::string> WhyUnreadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno != EACCES && errno != EPERM) return std::nullopt;
    return std::string("cannot be read (") + std::strerror(errno) + ")";
}

// Why a name the host will not describe is not added: errno from its lookup.
std::string WhyMissing(int error) {
    if (error == ENOENT || error == ENOTDIR) return "does not exist";
    return std::string("cannot be looked up (") + std::strerror(error) + ")";
}

// The components of a host directory path ending in '/' that a ProDOS path
// keeps: leading '/', '.' and '..' components are dropped.
std::vector<std::string> DirectoryComponents(const std::string& directory) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (std::size_t end; (end = directory.find('/', start)) != std::string::npos; start = end + 1) {
        std::string component = directory.substr(start, end - start);
        if (!component.empty() && component != "." && component != "..") components.push_back(std::move(component));
    }
    return components;
}

class Selector {
public:
    Selector(int& refused, const char* archive_name) : refused_(refused) {
        struct stat status;
        if (::stat(archive_name, &status) == 0) archive_ = status;
    }

    void Argument(const char* name);
    std::vector<FileInfo> Finish();

private:
    // Each file is known by two paths: where the host finds it (path, with
    // the directory of -C in front) and the name given for it (given), from
    // which its stored name is made. Messages show the first.
    void Walk(const std::string& directory, const std::string& given);
    void Consider(const std::string& path, const std::string& given, const struct stat& status);
    FileInfo Describe(const std::string& path, const std::string& given, const struct stat& status,
                      const std::string& last_name);
    void ReadSidecarOf(FileInfo& info);
    void Name(FileInfo& info, const std::string& given, const std::string& last_name);
    std::string StoredDirectory(const std::vector<std::string>& components);
    std::string UniqueIn(const std::string& parent, const std::string& wanted);
    void Refuse(const std::string& path, const char* why) {
        RefuseFile(path, why);
        ++refused_;
    }

    struct PendingFork {
        std::string path;
        std::string given;
        TypedName typed;
        std::size_t position;  // where in the list its record goes without a data fork
        struct stat status;
    };

    int& refused_;
    std::optional<struct stat> archive_;  // the archive being added to, when it exists
    std::vector<FileInfo> files_;
    std::vector<PendingFork> forks_;
    // ProDOS names given in each stored directory, to files and directories alike.
    std::map<std::string, std::set<std::string>> taken_;
    // The stored path of each host directory met, by its stored parent and host name.
    std::map<std::pair<std::string, std::string>, std::string> directories_;
};

void Selector::Argument(const char* name) {
    const std::string path = HostPath(name);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        Refuse(path, WhyMissing(errno).c_str());
        return;
    }
    if (settings.prodosNames && S_ISDIR(status.st_mode) && settings.doSubdir) {
        struct stat link;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: '%s' is a symbolic link; skipped\n", prgName, ShownName(path).c_str());
            return;
        }
        Walk(path, name);
        return;
    }
    Consider(path, name, status);
}

// Descends into a directory in sorted order, never through a link. An entry
// the host will not describe is refused, never passed over in silence.
void Selector::Walk(const std::string& directory, const std::string& given) {
    std::vector<std::string> entries;
    if (DIR* stream = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(stream)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                entries.emplace_back(entry->d_name);
            }
        }
        ::closedir(stream);
    } else {
        Refuse(directory, "is a directory that cannot be read");
        return;
    }
    std::sort(entries.begin(), entries.end());
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    const std::string given_prefix = given.ends_with('/') ? given : given + "/";
    for (const std::string& entry : entries) {
        const std::string path = prefix + entry;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            // An entry gone since it was listed is passed over, as a missing name is.
            if (errno == ENOENT) continue;
            const std::string why = std::string("cannot be looked up (") + std::strerror(errno) + ")";
            Refuse(path, why.c_str());
        } else if (S_ISLNK(status.st_mode)) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: '%s' is a symbolic link; skipped\n", prgName, ShownName(path).c_str());
        } else if (archive_ && status.st_dev == archive_->st_dev && status.st_ino == archive_->st_ino) {
            // A tree that holds the archive: the archive does not go into itself.
            std::fflush(stdout);
            std::fprintf(stderr, "%s: '%s' is the archive itself; skipped\n", prgName, ShownName(path).c_str());
        } else if (S_ISDIR(status.st_mode)) {
            Walk(path, given_prefix + entry);
        } else {
            Consider(path, given_prefix + entry, status);
        }
    }
}

void Selector::Consider(const std::string& path, const std::string& given, const struct stat& status) {
    // A directory is left to fail when it is opened.
    if (!S_ISDIR(status.st_mode) && !IsStorableFile(path.c_str())) {
        Refuse(path, "is not a regular file");
        return;
    }
    std::string last_name = BaseName(path);
    // Sidecars describe other files; they are never members of their own.
    if (settings.appleDouble && last_name.starts_with("._")) return;
    if (!S_ISDIR(status.st_mode)) {
        if (const std::optional<std::string> why = WhyUnreadable(path)) {
            Refuse(path, why->c_str());
            return;
        }
    }
    std::optional<TypedName> typed = settings.typeSuffixes ? ParseTypeSuffix(last_name) : std::nullopt;
    if (typed && typed->resource_fork) {
        forks_.push_back({path, given, *typed, files_.size(), status});
        return;
    }
    if (typed) last_name = typed->name;
    FileInfo info = Describe(path, given, status, last_name);
    if (typed) {
        info.file_type = typed->file_type;
        info.aux_type = typed->aux_type;
        info.typed = true;
        info.blocks_from_length = false;
    }
    if (settings.appleDouble) ReadSidecarOf(info);
    // The reader takes names of at most MAXFILENAME bytes: a longer one
    // would make the whole archive unreadable.
    if (info.stored_name.size() > MAXFILENAME) {
        Refuse(path, "has a name longer than 1024 characters");
        return;
    }
    // GAMES.po, GAMES.2mg and GAMES.dsk are all stored as GAMES, and a record
    // keeps no extension: only the first of them is added.
    if (ReadsDiskContainers()) {
        const auto same = std::find_if(files_.begin(), files_.end(), [&](const FileInfo& other) {
            return other.host_path != info.host_path &&
                   strcasecmp(other.stored_name.c_str(), info.stored_name.c_str()) == 0;
        });
        if (same != files_.end()) {
            const std::string why =
                "would be stored as '" + ShownName(info.stored_name) + "', as '" + ShownName(same->host_path) + "' is";
            Refuse(path, why.c_str());
            return;
        }
    }
    files_.push_back(std::move(info));
}

FileInfo Selector::Describe(const std::string& path, const std::string& given, const struct stat& status,
                            const std::string& last_name) {
    FileInfo info;
    info.host_path = path;
    info.file_type = settings.defFileType;
    info.aux_type = settings.defAuxType;
    info.blocks_from_length = settings.diskData != 0;
    TakeFileStatus(info, status, true);
    // Under the key "image=" a disk image is stored without its container's extension.
    const bool contained = ReadsDiskContainers();
    Name(info, given, last_name.substr(0, last_name.size() - (contained ? ContainerExtension(last_name) : 0)));
    return info;
}

// The sidecar ._NAME beside the file gives its access, types, dates and
// resource fork. A disk image has no fork: a sidecar that holds one is
// refused for it, and kept.
void Selector::ReadSidecarOf(FileInfo& info) {
    const std::string sidecar = DirectoryPart(info.host_path) + "._" + BaseName(info.host_path);
    struct stat status;
    if (::lstat(sidecar.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    FileHandle file(::open(sidecar.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string why = "cannot be opened";
    std::optional<SidecarContents> contents;
    if (file.is_open()) contents = ReadSidecar(file.get(), why);
    if (!contents) {
        std::printf("WARNING: sidecar '%s' %s; ignored\n", ShownName(sidecar).c_str(), why.c_str());
        return;
    }
    info.sidecar = sidecar;
    if (contents->has_fork && settings.diskData) Refuse(sidecar, kNoForkInDiskImage);
    TakeSidecar(info, *contents);
}

// The stored name: the path as typed (its type suffix dropped) or, with
// "prodos", a relative ProDOS path made unique within its directory.
void Selector::Name(FileInfo& info, const std::string& given, const std::string& last_name) {
    if (!settings.prodosNames) {
        info.stored_name = DirectoryPart(given) + last_name;
        return;
    }
    const std::vector<std::string> directories = DirectoryComponents(DirectoryPart(given));
    const std::string parent = StoredDirectory(directories);
    const std::string wanted = ProdosName(last_name);
    info.stored_name = parent + UniqueIn(parent, wanted);
    std::string wanted_path;
    for (const std::string& directory : directories) wanted_path += ProdosName(directory) + "/";
    wanted_path += wanted;
    if (wanted_path != info.stored_name) info.wanted_name = wanted_path;
    info.sep = '/';
    info.file_sys_id = 1;
}

// The stored path, ending in '/', of a host directory's components: each
// directory is given a ProDOS name the first time it is met, numbered like
// a file's when its stored parent already holds that name.
std::string Selector::StoredDirectory(const std::vector<std::string>& components) {
    std::string parent;
    for (const std::string& component : components) {
        auto [place, added] = directories_.try_emplace({parent, component});
        if (added) place->second = parent + UniqueIn(parent, ProdosName(component)) + "/";
        parent = place->second;
    }
    return parent;
}

// wanted, or its first numbered variant not yet given in parent; taken.
std::string Selector::UniqueIn(const std::string& parent, const std::string& wanted) {
    std::set<std::string>& taken = taken_[parent];
    std::string name = wanted;
    for (unsigned number = 1; taken.contains(name); ++number) name = NumberedName(wanted, number, kProdosNameMax);
    taken.insert(name);
    return name;
}

// Each NAME#typer joins the record of NAME#type, or makes one of its own
// with an empty data fork. A disk image holds no fork, and a file whose
// sidecar holds a fork as well has two: both are refused.
std::vector<FileInfo> Selector::Finish() {
    std::vector<bool> conflicting(files_.size(), false);
    for (auto fork = forks_.rbegin(); fork != forks_.rend(); ++fork) {
        if (settings.diskData) {
            Refuse(fork->path, kNoForkInDiskImage);
            continue;
        }
        const std::string data_path = fork->path.substr(0, fork->path.size() - 1);
        auto owner = std::find_if(files_.begin(), files_.end(),
                                  [&](const FileInfo& info) { return info.host_path == data_path; });
        if (owner == files_.end()) {
            FileInfo info = Describe(data_path, fork->given.substr(0, fork->given.size() - 1), fork->status,
                                     fork->typed.name);
            info.length = 0;
            info.has_data = false;
            info.file_type = fork->typed.file_type;
            info.aux_type = fork->typed.aux_type;
            info.typed = true;
            owner = files_.insert(files_.begin() + static_cast<std::ptrdiff_t>(fork->position), std::move(info));
            conflicting.insert(conflicting.begin() + static_cast<std::ptrdiff_t>(fork->position), false);
        } else if (owner->has_fork) {
            const std::string why = "has two resource forks, in '" + ShownName(fork->path) + "' and in '" +
                                    ShownName(owner->fork.path) + "'";
            Refuse(owner->host_path, why.c_str());
            conflicting[static_cast<std::size_t>(owner - files_.begin())] = true;
            continue;
        }
        owner->has_fork = true;
        owner->fork = {fork->path, 0, static_cast<std::int64_t>(fork->status.st_size)};
        owner->fork_file = fork->path;
    }
    std::vector<FileInfo> kept;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!conflicting[i]) kept.push_back(std::move(files_[i]));
    }
    return kept;
}

}  // namespace

void TakeFileStatus(FileInfo& info, const struct stat& status, bool with_length) {
    ExpandTime(&status.st_ctime, &info.created);
    ExpandTime(&status.st_mtime, &info.mod);
    info.host_mod = info.mod;
    if (!with_length) return;
    info.length = status.st_size;
    if (info.blocks_from_length) info.aux_type = static_cast<fourbyt>(status.st_size / 512);
}

void TakeSidecar(FileInfo& info, const SidecarContents& contents) {
    if (contents.has_access) info.access = contents.access;
    if (contents.has_types) {
        info.file_type = contents.file_type;
        info.aux_type = contents.aux_type;
        info.typed = true;
        info.blocks_from_length = false;
    }
    if (contents.created) ExpandTime(&*contents.created, &info.created);
    if (contents.modified) ExpandTime(&*contents.modified, &info.mod);
    if (contents.has_fork && !settings.diskData) {
        info.has_fork = true;
        info.fork = {info.sidecar, contents.fork_offset, contents.fork_length};
    }
}

void RefuseFile(const std::string& name, const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' %s; not added\n", prgName, ShownName(name).c_str(), why);
}

std::vector<FileInfo> EvalArgs(int count, char** names, int& refused, const char* archive_name) {
    Selector selector(refused, archive_name);
    for (int i = 0; i < count; ++i) selector.Argument(names[i]);
    return selector.Finish();
}

}  // namespace tarlo
