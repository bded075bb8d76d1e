// DropUncertainMatches. Names are compared in upper case, as ProDOS does.
//
// A family is the names wanted as W in one stored directory P: W itself and
// its numbered variants (W1, W2, ... cut to 15 characters). This run gives
// each host entry of the family (file or directory) one of those names; the
// archive holds the names an earlier run gave. When the archive holds any
// of the family and the two sets differ, some file would be matched to
// another file's record, so every file in or below the family is refused.
#include "ops/prodos_match.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "base/fatal.h"
#include "base/printable.h"
#include "host/prodos_name.h"

namespace tarlo {
namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (std::size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1) {
        components.push_back(path.substr(start, end - start));
    }
    components.push_back(path.substr(start));
    return components;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Whether name is a numbered variant of wanted.
bool NumberedFrom(const std::string& name, const std::string& wanted) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::size_t count = name.size() - digits;
    if (count == 0 || count > 9 || name[digits] == '0') return false;
    const unsigned number = static_cast<unsigned>(std::stoul(name.substr(digits)));
    return NumberedName(wanted, number, kProdosNameMax) == name;
}

struct Directory {
    std::map<std::string, std::set<std::string>> given;  // wanted name -> the names this run gave
    std::map<std::string, std::string> wanted_of;        // given name -> its wanted name
    std::set<std::string> archived;                      // the names the archive holds here
};

}  // namespace

void DropUncertainMatches(std::vector<FileInfo>& files, const ArchiveList& archive, int& refused) {
    std::map<std::string, Directory> directories;  // by stored path, "" for the top, else ending in '/'
    for (const FileInfo& file : files) {
        const std::vector<std::string> given = Components(Upper(file.stored_name));
        const std::vector<std::string> wanted =
            Components(Upper(file.wanted_name.empty() ? file.stored_name : file.wanted_name));
        if (given.size() != wanted.size()) continue;
        std::string parent;
        for (std::size_t level = 0; level < given.size(); ++level) {
            Directory& directory = directories[parent];
            directory.given[wanted[level]].insert(given[level]);
            directory.wanted_of[given[level]] = wanted[level];
            parent += given[level] + "/";
        }
    }
    for (const RecordNode& record : archive.records) {
        if (record.rhblock.sep != '/') continue;
        std::string parent;
        for (const std::string& name : Components(Upper(record.filename))) {
            auto found = directories.find(parent);
            if (found == directories.end()) break;
            found->second.archived.insert(name);
            parent += name + "/";
        }
    }

    // The stored paths (a file's, or a directory's ending in '/') whose families are in doubt, with the
    // names the archive holds for them.
    std::map<std::string, std::string> uncertain;
    for (const auto& [parent, directory] : directories) {
        for (const auto& [wanted, given] : directory.given) {
            std::set<std::string> held;
            for (const std::string& name : directory.archived) {
                if (name != wanted && !NumberedFrom(name, wanted)) continue;
                auto owner = directory.wanted_of.find(name);
                if (owner != directory.wanted_of.end() && owner->second != wanted) continue;  // another family's
                held.insert(name);
            }
            if (held.empty() || held == given) continue;
            std::string names;
            for (const std::string& name : held) names += (names.empty() ? "" : ", ") + parent + name;
            for (const std::string& name : given) uncertain[parent + name] = names;
        }
    }
    if (uncertain.empty()) return;

    std::vector<FileInfo> kept;
    for (FileInfo& file : files) {
        const std::string stored = Upper(file.stored_name);
        const std::string* names = nullptr;
        std::string path;
        for (const std::string& component : Components(stored)) {
            path += component;
            if (auto found = uncertain.find(path); found != uncertain.end()) {
                names = &found->second;
                break;
            }
            path += "/";
        }
        if (!names) {
            kept.push_back(std::move(file));
            continue;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s: '%s' may be stored under any of %s; not updated\n", prgName,
                     ShownName(file.host_path).c_str(), ShownName(*names).c_str());
        ++refused;
    }
    files = std::move(kept);
}

}  // namespace tarlo
