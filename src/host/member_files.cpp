// Names of members' host files, the run's record of them, and sidecars.
#include "host/member_files.h"

#include <sys/types.h>
#include <unistd.h>

#include <cctype>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "host/files.h"
#include "host/prodos_name.h"
#include "host/type_suffix.h"

namespace tarlo {
namespace {

constexpr std::size_t kHostNameMax = 255;
constexpr std::size_t kShortBase = 8;
const char* const kSidecarPrefix = "._";

// What the keys add to a member's host name at most: "#ttaaaa" and "r" (or
// a disk image's ".2mg"), and "._" in front.
std::size_t KeyRoom(const NameKeys& keys) {
    const std::size_t suffix = keys.typeSuffixes ? 8 : keys.diskSuffix != nullptr ? 4 : 0;
    return suffix + (keys.appleDouble ? 2 : 0);
}

// A disk image's name ends in its container's extension, which a stem that
// has it already, in lower or upper case, does not take twice.
std::string DiskName(const std::string& stem, const NameKeys& keys) {
    const std::string suffix = keys.diskSuffix != nullptr ? keys.diskSuffix : keys.typeSuffixes ? ".po" : "";
    std::string upper = suffix;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem.ends_with(suffix) || stem.ends_with(upper)) return stem;
    return stem + suffix;
}

}  // namespace

std::vector<std::string> MemberNames::All() const {
    std::vector<std::string> names;
    for (const std::string* name : {&data, &disk, &fork, &sidecar}) {
        if (!name->empty()) names.push_back(*name);
    }
    return names;
}

MemberNames NamesFor(const std::string& stem, fourbyt file_type, fourbyt aux_type, const MemberKinds& kinds,
                     const NameKeys& keys) {
    const bool fork = kinds.resource_fork && keys.KeepsAttributes();
    const std::string typed =
        keys.typeSuffixes ? stem + TypeSuffix(static_cast<onebyt>(file_type), static_cast<twobyt>(aux_type)) : stem;
    MemberNames names;
    // A member with only a resource fork gets an empty data file, so that
    // its fork file or sidecar has a file to go with.
    if (kinds.data_fork || (fork && !kinds.disk_image)) names.data = typed;
    if (kinds.disk_image) names.disk = DiskName(stem, keys);
    names.main = names.data.empty() ? names.disk : names.data;
    if (fork && !keys.appleDouble) names.fork = typed + "r";
    if (keys.appleDouble && !names.main.empty()) names.sidecar = kSidecarPrefix + names.main;
    return names;
}

void FitStem(std::string& stem, const NameKeys& keys) {
    if (!keys.longNames) return;
    const std::size_t room = kHostNameMax - KeyRoom(keys);
    if (stem.size() > room) stem.resize(room);
}

std::string NumberedStem(const std::string& stem, unsigned number, const NameKeys& keys) {
    const std::size_t room = keys.longNames ? kHostNameMax - KeyRoom(keys) : kShortBase;
    std::size_t dot = stem.rfind('.');
    // An extension that leaves no room for a number is numbered as a base.
    if (dot == std::string::npos || (keys.longNames && stem.size() - dot + 1 >= room)) dot = stem.size();
    const std::string extension = stem.substr(dot);
    const std::size_t base_room = keys.longNames ? room - extension.size() : kShortBase;
    return NumberedName(std::string_view(stem).substr(0, dot), number, base_room) + extension;
}

bool RunFiles::Written(const HostPath& directory, const std::string& name) const {
    HostPath path = directory;
    path.push_back(name);
    return written_.contains(PathText(path, path.size()));
}

void RunFiles::Note(const HostPath& directory, const std::string& name) {
    HostPath path = directory;
    path.push_back(name);
    written_.insert(PathText(path, path.size()));
}

std::string RunFiles::UniqueStem(const ExtractDirectory& target, const HostPath& directory, const std::string& stem,
                                 const NameKeys& keys,
                                 const std::function<std::vector<std::string>(const std::string&)>& names) {
    auto written = [&](const std::string& candidate) {
        for (const std::string& name : names(candidate)) {
            if (Written(directory, name)) return true;
        }
        return false;
    };
    if (!written(stem)) return stem;
    auto free = [&](const std::string& candidate) {
        if (written(candidate)) return false;
        for (const std::string& name : names(candidate)) {
            HostPath path = directory;
            path.push_back(name);
            if (target.Occupied(path)) return false;
        }
        return true;
    };
    HostPath stem_path = directory;
    stem_path.push_back(stem);
    unsigned& number = next_number_.try_emplace(PathText(stem_path, stem_path.size()), 1).first->second;
    // Only what stands on disk or was written counts as taken, and both are
    // finite: the search ends.
    for (;; ++number) {
        std::string candidate = NumberedStem(stem, number, keys);
        if (free(candidate)) {
            ++number;
            return candidate;
        }
    }
}

std::optional<ExtractDirectory::Replace> CompanionReplace(MainFile main) {
    switch (main) {
        case MainFile::kReplaced: return ExtractDirectory::Replace::kQuietly;
        case MainFile::kKept: return std::nullopt;
        default: return ExtractDirectory::Replace::kAskNamed;
    }
}

bool WriteSidecar(const TargetDirectory& directory, const std::string& name, const SidecarFacts& facts,
                  std::time_t when, const char* procedure, const std::function<bool(int fd)>& fork,
                  fourbyt fork_length) {
    const SidecarHead head = LayOutSidecar(facts, static_cast<bool>(fork), fork_length);
    TargetFile output(directory, name);
    if (!output.is_open()) Fatal("Unable to open target path", procedure);
    if (WriteFull(output.fd(), head.bytes.data(), head.bytes.size()) != static_cast<ssize_t>(head.bytes.size())) {
        Fatal("Dest write failed", procedure);
    }
    if (fork) {
        if (!fork(output.fd())) return false;
        const off_t end = ::lseek(output.fd(), 0, SEEK_CUR);
        if (end < 0) Fatal("Seek failed", procedure);
        const fourbyt length = static_cast<fourbyt>(end - static_cast<off_t>(head.bytes.size()));
        if (length != fork_length) {
            const onebyt mended[4] = {static_cast<onebyt>(length >> 24), static_cast<onebyt>(length >> 16),
                                      static_cast<onebyt>(length >> 8), static_cast<onebyt>(length)};
            const ssize_t wrote = ::pwrite(output.fd(), mended, sizeof mended, head.fork_length_at);
            if (wrote != static_cast<ssize_t>(sizeof mended)) Fatal("Dest write failed", procedure);
        }
    }
    output.SetTime(when);
    output.Commit(procedure);
    return true;
}

}  // namespace tarlo
