// Writing and printing the files of a volume.
#include "ops/volume_extract.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/printable.h"
#include "codec/crlf.h"
#include "host/names.h"
#include "ops/member_writer.h"
#include "ops/record_volume.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "volume/fork_reader.h"

namespace tarlo {
namespace {

const char* const procName = "ExtractThread";

// Empty, only dots, or holding a '/' or a control character.
bool Unholdable(const std::string& name) {
    bool dots = true;
    for (char c : name) {
        const auto low = static_cast<unsigned char>(c & 0x7F);
        if (low == '/' || low < 0x20 || low == 0x7F) return true;
        dots = dots && c == '.';
    }
    return dots;
}

// Reads a fork of an entry into sink: a data fork with its line ends as the
// suboption t asks, a resource fork as it is. A write that fails is fatal.
ForkResult CopyFork(const Volume& volume, std::size_t index, Fork fork, ByteSink& sink) {
    ForkResult result;
    if (fork == Fork::kResource) {
        result = ReadFork(volume, index, fork, sink);
    } else {
        CrlfSink text(RunCodecs(), sink, settings.lfLineEnds);
        result = ReadFork(volume, index, fork, text);
        text.Finish();
    }
    if (result.write_failed) Fatal("Dest write failed", procName);
    return result;
}

// The lines of one file of a volume written: its progress, and the report
// of a fork that did not read whole.
class FileOutput {
public:
    FileOutput(const std::string& record_shown, const Volume& volume, std::size_t index, bool& damaged)
        : record_shown_(record_shown), volume_(volume), index_(index), damaged_(damaged) {}

    // "Extracting 'DISK/PATH' (data)..." in verbose mode.
    void Begin(Fork fork) const {
        if (!settings.verbose) return;
        std::printf("Extracting '%s' (%s)...", EntryShownName(record_shown_, entry()).c_str(),
                    fork == Fork::kData ? "data" : "resource fork");
        std::fflush(stdout);
    }
    // Writes the fork into fd.
    bool Fill(Fork fork, int fd) {
        FdSink out(fd);
        result_ = CopyFork(volume_, index_, fork, out);
        return true;
    }
    // Ends the progress line and reports damage, as the fork's file was
    // written (end_line) or not.
    void Finish(Fork fork, bool end_line, const char* end) {
        const bool damaged = result_.damaged();
        if (end_line && settings.verbose) std::printf(damaged ? "damaged.\n" : "done.\n");
        if (!damaged) return;
        damaged_ = true;
        ReportDamagedFork(record_shown_, volume_, entry(), fork, result_, end);
    }
    // Reads the fork into nowhere, for its damage alone.
    void Test(Fork fork) { result_ = TestFork(volume_, index_, fork); }

private:
    const VolumeEntry& entry() const { return volume_.entries[index_]; }

    const std::string& record_shown_;
    const Volume& volume_;
    std::size_t index_;
    bool& damaged_;
    ForkResult result_;
};

// "Tarlo: 'DISK' (DOS 3.3 volume 254): 'A/B' is written as 'DISK/A_B'".
void ReportChangedName(const std::string& record_shown, const Volume& volume, const VolumeEntry& entry,
                       const HostPath& path) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (%s): '%s' is written as '%s'\n", prgName, record_shown.c_str(),
                 VolumeLabel(volume).c_str(), ShownName(entry.path).c_str(),
                 ShownName(PathText(path, path.size())).c_str());
}

}  // namespace

std::string VolumeHostName(const std::string& name, const NameKeys& keys, bool& changed) {
    changed = Unholdable(name);
    std::string host = name;
    ConvFileName(host, keys);
    // Nothing, ".", or any other run of dots names no file of its own.
    if (host.find_first_not_of('.') == std::string::npos) return std::string(std::max<std::size_t>(host.size(), 1), '_');
    return host;
}

void VolumeExtractor::Extract(const std::string& record_name, const Volume& volume, const HostPath& top,
                              bool& damaged) {
    const NameKeys keys = RunNameKeys();
    const std::string record_shown = ShownName(record_name);
    MemberWriter writer(target_, run_files_);
    // Where each directory of the volume went; none for a file, or for a
    // directory that could not be made, whose files are then passed over.
    std::vector<std::optional<HostPath>> places(volume.entries.size());
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        const VolumeEntry& entry = volume.entries[i];
        const std::optional<HostPath>& parent = entry.parent == kNoEntry ? std::optional<HostPath>(top)
                                                                         : places[entry.parent];
        if (!parent) continue;
        const std::string member = record_name + "/" + entry.path;
        bool changed = false;
        const std::string name = VolumeHostName(entry.name, keys, changed);

        if (entry.is_directory) {
            const std::string unique = run_files_.UniqueStem(target_, *parent, name, keys,
                                                             [](const std::string& candidate) {
                                                                 return std::vector<std::string>{candidate};
                                                             });
            run_files_.Note(*parent, unique);
            HostPath path = *parent;
            path.push_back(unique);
            if (changed) ReportChangedName(record_shown, volume, entry, path);
            if (target_.MakeDirectory(path, member)) places[i] = std::move(path);
            continue;
        }

        const bool has_fork = entry.resource_eof.has_value();
        writer.Start(MemberKinds{.data_fork = true, .resource_fork = has_fork}, keys);
        writer.Name({.member = member, .real_name = entry.name, .file_type = entry.file_type,
                     .aux_type = entry.aux_type, .access = entry.access, .created = entry.created,
                     .modified = entry.modified, .mode = entry.locked ? 0444 : 0644},
                    *parent, name);
        const MemberNames& names = writer.names();
        if (changed) {
            HostPath path = *parent;
            path.push_back(names.data);
            ReportChangedName(record_shown, volume, entry, path);
        }

        FileOutput output(record_shown, volume, i, damaged);
        output.Begin(Fork::kData);
        writer.ShowRenamed(names.data);
        const auto written = writer.WriteFile(names.data, MemberWriter::Replace::kAsk, true,
                                              [&](int fd) { return output.Fill(Fork::kData, fd); });
        if (!written) continue;
        if (!names.sidecar.empty() && !has_fork) writer.WriteSidecar();
        output.Finish(Fork::kData, true, "; the file written holds what could be read");
        if (!has_fork) continue;

        // The resource fork goes where the keys put an archive member's.
        if (!keys.KeepsAttributes()) {
            std::printf("Found resource_fork (not extracted)\n");
            output.Test(Fork::kResource);
            output.Finish(Fork::kResource, false, "; not extracted");
            continue;
        }
        if (writer.main() == MainFile::kKept) continue;
        output.Begin(Fork::kResource);
        if (writer.WriteResourceFork([&](int fd) { return output.Fill(Fork::kResource, fd); }, *entry.resource_eof)) {
            output.Finish(Fork::kResource, true, "; the file written holds what could be read");
        }
    }
}

void PrintVolume(const std::string& record_name, const Volume& volume, bool& damaged) {
    const std::string record_shown = ShownName(record_name);
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        const VolumeEntry& entry = volume.entries[i];
        if (entry.is_directory) continue;
        if (settings.verbose) std::printf("\n*****  %s  *****\n", EntryShownName(record_shown, entry).c_str());
        std::fflush(stdout);
        FileOutput output(record_shown, volume, i, damaged);
        output.Fill(Fork::kData, STDOUT_FILENO);
        output.Finish(Fork::kData, false, "; the data printed holds what could be read");
    }
}

}  // namespace tarlo
