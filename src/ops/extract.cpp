// NuExtract: walks the selected records and hands each thread to the
// handler of its class; data threads go through UnpackFile to a new file
// or to standard output. No record replaces a file that an earlier one of
// the run wrote: it takes a numbered name. With the extension keys a record
// also keeps its types, dates and resource fork (host/member_files.h).
// Names and comments reach the terminal with their control characters
// shown as '?'. A damaged thread is still written, reported by name, and
// fails the run once every other member is out; so does a name on the
// command line that selects no member.
#include "ops/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/memory_stream.h"
#include "base/printable.h"
#include "codec/dispatch.h"
#include "codec/thread_expand.h"
#include "host/files.h"
#include "host/member_files.h"
#include "host/names.h"
#include "host/sector_order.h"
#include "host/two_img.h"
#include "host/time.h"
#include "nufx/reader.h"
#include "ops/console_dialog.h"
#include "ops/console_reporter.h"
#include "ops/damage_report.h"
#include "ops/disk_container.h"
#include "ops/image_archive.h"
#include "ops/member_names.h"
#include "ops/member_writer.h"
#include "ops/record_volume.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "ops/thread_check.h"
#include "ops/volume_extract.h"
#include "volume/image_file.h"

namespace tarlo {
namespace {

// The name given to a member whose stored name leaves no usable component.
const char* const kUnnamedMember = "UNNAMED";

// The stored name's last component: the name the file had on the Apple II.
std::string RealName(const std::string& stored_name, onebyt separator) {
    const std::string_view name(stored_name);
    std::size_t end = name.size();
    while (end > 0) {
        std::size_t start = separator == 0 ? std::string_view::npos : name.rfind(static_cast<char>(separator), end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view component = name.substr(start, end - start);
        if (!component.empty() && component != ".") return std::string(component);
        if (start == 0) break;
        end = start - 1;
    }
    return "";
}

MemberKinds KindsOf(const RecordNode& record) {
    MemberKinds kinds;
    for (const ThreadNode& thread : record.threads) {
        if (thread.thblock.thread_class != kClassData) continue;
        switch (thread.thblock.thread_kind) {
            case kKindDataFork: kinds.data_fork = true; break;
            case kKindDiskImage: kinds.disk_image = true; break;
            case kKindResourceFork: kinds.resource_fork = true; break;
            default: break;
        }
    }
    return kinds;
}

// Writes a floppy's blocks, given in ProDOS order, into fd in DOS order.
void WriteInDosOrder(int fd, std::vector<onebyt> image) {
    SwapSectorOrder(image.data());
    if (WriteFull(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
        Fatal("Dest write failed", "ExtractThread");
    }
}

class Extractor {
public:
    Extractor(bool print, int count, char** names)
        : print_(print), names_(names, names + count), matched_(names_.size(), false) {}

    void Extract(const char* archive_name);

private:
    using Replace = ExtractDirectory::Replace;
    // Writes the open file it is given; false when it could not.
    using Fill = std::function<bool(int fd)>;

    // The record being extracted; its host files are writer_'s.
    struct Member {
        MemberKinds kinds;
        bool fork_taken = false;
        DiskContainer container;  // of its disk image, under the key "image="
    };

    bool Selects(const RecordNode& record);
    void MessageThread(const RecordNode& record, const ThreadNode& thread);
    void ControlThread(const RecordNode& record, const ThreadNode& thread);
    void DataThread(RecordNode& record, const ThreadNode& thread);
    void ResourceFork(RecordNode& record, const ThreadNode& thread);
    void DiskImage(RecordNode& record, const ThreadNode& thread, const ExpandedImage* expanded = nullptr);
    bool WriteContainer(const ThreadNode& thread, const THblock& header, const RecordNode& record, int fd);
    void WriteImageBlocks(int fd, const ImageVolume& image) const;
    void DiskVolume(RecordNode& record, const ThreadNode& thread);
    void PrintDiskVolume(RecordNode& record, const ThreadNode& thread);
    void NameMember(RecordNode& record);
    int ExtractThread(const ThreadNode& thread, const THblock& header, const std::string& name,
                      const RecordNode& record, bool set_info, const Fill& fill = {});
    bool Unpack(const ThreadNode& thread, const THblock& header, const RecordNode& record, int fd);
    void ShowRenamed(const std::string& name) const;
    void Finish(const RecordNode& record, const THblock& header, bool end_line);
    void TestUnwritten(const RecordNode& record, const ThreadNode& thread);

    bool print_;
    std::vector<const char*> names_;
    std::vector<bool> matched_;  // whether each name selected a member
    // What became of the last thread expanded, until Finish reports it.
    std::optional<UnpackResult> unpacked_;
    bool damaged_any_ = false;
    bool refused_any_ = false;  // a disk image its container cannot hold
    FileHandle archive_;
    FileHandle nowhere_;  // /dev/null, once a thread is tested and not written
    std::optional<ExtractDirectory> target_;  // where x and e write
    RunFiles run_files_;
    std::optional<MemberWriter> writer_;      // x and e
    Member member_;
};

void Extractor::Extract(const char* archive_name) {
    static const char* procName = "Extract";
    std::unique_ptr<ArchiveList> archive = OpenArchive(archive_name).archive;
    archive_ = std::move(archive->file);
    if (!print_) {
        target_.emplace(settings.directory.empty() ? "." : settings.directory.c_str(), archive_.get(), RunDialog());
        writer_.emplace(*target_, run_files_);
    }

    bool selected_any = false;
    for (RecordNode& record : archive->records) {
        if (record.rhblock.version_number > 3) {
            std::printf("Unable to extract '%s': unknown record version_number\n", ShownName(record.filename).c_str());
            // A name that selects it has been answered.
            Selects(record);
            continue;
        }
        if (!Selects(record)) continue;
        selected_any = true;
        member_ = Member();
        member_.kinds = KindsOf(record);
        NameKeys keys = RunNameKeys();
        // u copies the stored bytes, which no container takes.
        if (member_.kinds.disk_image && settings.diskImages != ImageFormat::kNone && settings.dopack) {
            member_.container = ChooseDiskContainer(settings.diskImages, record.rhblock, ShownName(record.filename));
            keys.diskSuffix = DiskSuffix(member_.container.format);
        }
        if (writer_) writer_->Start(member_.kinds, keys);
        for (const ThreadNode& thread : record.threads) {
            switch (thread.thblock.thread_class) {
                case kClassMessage: MessageThread(record, thread); break;
                case kClassControl: ControlThread(record, thread); break;
                case kClassData:
                    if (!settings.doMessages) DataThread(record, thread);
                    break;
                case kClassFilename: break;
                default:
                    std::printf("Unknown thread_class %.4x for '%s'\n", thread.thblock.thread_class,
                                ShownName(record.filename).c_str());
                    break;
            }
        }
    }
    if (!selected_any && settings.verbose) std::printf("None selected\n");
    if (!archive_.close()) Fatal("Source (archive) close failed", procName);
    const bool unmatched = ReportUnmatched(names_, matched_);
    // Every other member is out; a damaged structure, a refused or damaged
    // member, or a name that selected nothing still fails the run.
    ReportDamage(*archive);
    if ((target_ && target_->refused_any()) || refused_any_ || damaged_any_ || unmatched) Quit(-1);
}

// Whether the record is selected; notes every name that selects it.
bool Extractor::Selects(const RecordNode& record) {
    if (names_.empty()) return true;
    bool selected = false;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (NameSelects(names_[i], record)) {
            matched_[i] = true;
            selected = true;
        }
    }
    return selected;
}

void Extractor::MessageThread(const RecordNode& record, const ThreadNode& thread) {
    const THblock& header = thread.thblock;
    switch (header.thread_kind) {
        case 0: std::printf("Found obsolete ASCII text thread (ignored)\n"); return;
        case 1: break;
        case 2: std::printf("Found Apple IIgs Icon thread (ignored)\n"); return;
        default:
            std::printf("Found unknown message_thread %.4x in '%s'\n", header.thread_kind,
                        ShownName(record.filename).c_str());
            return;
    }
    if (!settings.verbose || print_ || header.thread_eof == 0) return;

    std::printf("\n--- Comment for file '%s':\n", ShownName(record.filename).c_str());
    std::fflush(stdout);
    if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("unable to seek to comment", "message_thread");
    SettingGuard<std::int16_t> keep_from(settings.transfrom);
    SettingGuard<std::int16_t> keep_to(settings.transto);
    settings.transfrom = 0;  // comments are ProDOS text
    settings.transto = -1;
    // A comment is never longer than the space its thread occupies.
    fourbyt length = std::min(header.thread_eof, header.comp_thread_eof);
    FdSource source(archive_.get());
    FdSink out(STDOUT_FILENO);
    FCopy(RunCodecs(), source, out, length,
          CopyOptions{.translate = true, .lf_line_ends = settings.lfLineEnds, .filter = ShowCommentText});
    std::printf("\n");
}

void Extractor::ControlThread(const RecordNode& record, const ThreadNode& thread) {
    if (thread.thblock.thread_kind == 0) {
        std::printf("Found create directory control thread (ignored)\n");
    } else {
        std::printf("Found unknown control_thread %.4x in '%s'\n", thread.thblock.thread_kind,
                    ShownName(record.filename).c_str());
    }
}

void Extractor::DataThread(RecordNode& record, const ThreadNode& thread) {
    unpacked_.reset();  // no earlier thread's outcome is this one's
    const twobyt kind = thread.thblock.thread_kind;
    if (print_) {
        if (kind == kKindDiskImage && settings.volumeFiles) {
            PrintDiskVolume(record, thread);
            return;
        }
        if (kind != kKindDataFork) {
            std::fflush(stdout);
            std::fprintf(stderr, "Can't print non-data fork for '%s'.\n", ShownName(record.filename).c_str());
            TestUnwritten(record, thread);
            return;
        }
        if (settings.verbose) std::printf("\n*****  %s  *****\n", ShownName(record.filename).c_str());
        std::fflush(stdout);
        {
            SettingGuard<twobyt> keep_verbose(settings.verbose);
            settings.verbose = 0;  // no progress words inside the printed data
            ExtractThread(thread, thread.thblock, "stdout", record, false);
        }
        Finish(record, thread.thblock, false);
        return;
    }

    switch (kind) {
        case kKindDataFork: {
            if (settings.verbose) {
                std::printf("Extracting '%s' (data)...", ShownName(record.filename).c_str());
                std::fflush(stdout);
            }
            NameMember(record);
            if (ExtractThread(thread, thread.thblock, writer_->names().data, record, true) == 0) return;
            Finish(record, thread.thblock, true);
            return;
        }
        case kKindDiskImage:
            // u copies the stored bytes, from which no volume is read.
            if (settings.volumeFiles && settings.dopack) {
                DiskVolume(record, thread);
            } else {
                DiskImage(record, thread);
            }
            return;
        case kKindResourceFork: ResourceFork(record, thread); return;
        default:
            std::printf("Found unknown data_thread %.4x in '%s'\n", kind, ShownName(record.filename).c_str());
            return;
    }
}

// With "types" the fork goes to a file of its own beside the data file, with
// "appledouble" into the data file's sidecar. A record with only a resource
// fork gets an empty data file first. A fork whose data file the user kept
// is not written either.
void Extractor::ResourceFork(RecordNode& record, const ThreadNode& thread) {
    if (!RunNameKeys().KeepsAttributes() || member_.fork_taken) {
        std::printf("Found resource_fork (not extracted)\n");
        TestUnwritten(record, thread);
        return;
    }
    member_.fork_taken = true;
    if (writer_->main() == MainFile::kKept) return;
    if (settings.verbose) {
        std::printf("Extracting '%s' (resource fork)...", ShownName(record.filename).c_str());
        std::fflush(stdout);
    }
    NameMember(record);
    if (!member_.kinds.data_fork && !member_.kinds.disk_image) {
        ShowRenamed(writer_->names().data);
        if (!writer_->WriteFile(writer_->names().data, Replace::kAsk, true, [](int) { return true; })) return;
    }
    const bool written = writer_->WriteResourceFork(
        [&](int fd) { return Unpack(thread, thread.thblock, record, fd); }, thread.thblock.thread_eof);
    if (written) Finish(record, thread.thblock, true);
}

// Under the key "image=" the image goes into the container chosen for the
// record, named by its extension. An image already expanded (under the key
// "files") is written from memory.
void Extractor::DiskImage(RecordNode& record, const ThreadNode& thread, const ExpandedImage* expanded) {
    const bool contained = member_.container.format != ImageFormat::kNone;
    if (!member_.container.note.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", member_.container.note.c_str());
    }
    if (member_.container.refused) {
        refused_any_ = true;
        TestUnwritten(record, thread);
        return;
    }
    if (settings.verbose) {
        std::printf("Extracting '%s' (disk image)...", ShownName(record.filename).c_str());
        std::fflush(stdout);
    }
    NameMember(record);
    // A disk image expands to its blocks.
    const THblock disk = ExpandedHeader(record.rhblock, thread.thblock);
    Fill fill;
    if (expanded != nullptr) {
        fill = [&](int fd) {
            unpacked_ = expanded->result;
            WriteImageBlocks(fd, *expanded->image);
            return true;
        };
    } else if (contained) {
        fill = [&](int fd) { return WriteContainer(thread, disk, record, fd); };
    }
    if (ExtractThread(thread, disk, writer_->names().disk, record, false, fill) == 1) Finish(record, disk, true);
}

// Writes the disk image into fd in its container: a 2IMG header before the
// blocks, or the blocks put in DOS order, which takes the whole image in
// memory. False when nothing could be expanded.
bool Extractor::WriteContainer(const ThreadNode& thread, const THblock& header, const RecordNode& record, int fd) {
    static const char* procName = "ExtractThread";
    switch (member_.container.format) {
        case ImageFormat::kTwoImg: {
            const auto head = MakeTwoImgHeader(record.rhblock.extra_type);
            if (WriteFull(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
                Fatal("Dest write failed", procName);
            }
            if (!Unpack(thread, header, record, fd)) return false;
            // A damaged image may hold fewer blocks than the record says (or,
            // stored, more): the header counts the whole blocks of 512 bytes
            // written.
            const std::uint64_t blocks = (unpacked_->written + unpacked_->padding) / 512;
            if (blocks != record.rhblock.extra_type) {
                const auto counted = MakeTwoImgHeader(static_cast<fourbyt>(blocks));
                if (::pwrite(fd, counted.data(), counted.size(), 0) != static_cast<ssize_t>(counted.size())) {
                    Fatal("Dest write failed", procName);
                }
            }
            return true;
        }
        case ImageFormat::kDosOrder: {
            std::vector<onebyt> image;
            image.reserve(kFloppyBytes);
            FdSource source(archive_.get());
            MemorySink sink(image);
            const std::string shown = ShownName(record.filename);
            unpacked_ = ExpandThread(RunCodecs(), source, sink, record, thread, header, header.thread_format,
                                     shown.c_str(), UnpackOptions{.translate = false}, false);
            if (!unpacked_->expanded) return false;
            // Damaged, the image holds what could be read, and zeros after.
            if (image.size() < kFloppyBytes) unpacked_->padding += kFloppyBytes - image.size();
            image.resize(kFloppyBytes);
            WriteInDosOrder(fd, std::move(image));
            return true;
        }
        default: return Unpack(thread, header, record, fd);
    }
}

// Writes an image's blocks, expanded in ProDOS order, into fd in the
// record's container.
void Extractor::WriteImageBlocks(int fd, const ImageVolume& image) const {
    static const char* procName = "ExtractThread";
    std::vector<onebyt> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(image.length(), PAKBUFSIZ)));
    switch (member_.container.format) {
        case ImageFormat::kTwoImg: {
            const auto head = MakeTwoImgHeader(static_cast<fourbyt>(image.length() / 512));
            if (WriteFull(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
                Fatal("Dest write failed", procName);
            }
            break;
        }
        case ImageFormat::kDosOrder:
            // Only a floppy, which memory holds, is given a DOS order.
            bytes.resize(static_cast<std::size_t>(image.length()));
            if (!image.Read(0, bytes.data(), bytes.size())) Fatal("Unable to read a temporary file", procName);
            WriteInDosOrder(fd, std::move(bytes));
            return;
        default: break;
    }
    for (std::uint64_t at = 0; at < image.length(); at += bytes.size()) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), image.length() - at));
        if (!image.Read(at, bytes.data(), count)) Fatal("Unable to read a temporary file", procName);
        if (WriteFull(fd, bytes.data(), count) != static_cast<ssize_t>(count)) Fatal("Dest write failed", procName);
    }
}

// Under the key "files" the record becomes a directory named for it (less
// an image file's extension), holding its volume's tree. The image itself
// is written as well under the key "image=", and in place of the tree when
// it holds no volume that is read; its damage is told once, with the image
// file where there is one.
void Extractor::DiskVolume(RecordNode& record, const ThreadNode& thread) {
    // The directory's path, from the name as stored: naming the image's
    // own file changes the stored name's separators.
    std::string stored = record.filename;
    HostPath top = CreatePath(stored, record.rhblock.sep);
    const std::string shown = ShownName(record.filename);
    const ExpandedImage expanded = ExpandDiskImage(archive_.get(), record, thread);
    const bool holds_volume = expanded.image && expanded.image->volume().fs != FileSystem::kUnknown;
    const std::string none = NoVolumeWords(expanded);
    if (!none.empty()) ReportNoVolume(shown, none, "; extracted as an image");
    if (!holds_volume || member_.container.format != ImageFormat::kNone) {
        DiskImage(record, thread, expanded.image ? &expanded : nullptr);
    } else if (!expanded.result.intact()) {
        damaged_any_ = true;
        ReportDamagedThread(shown, ForkName(kKindDiskImage), expanded.result,
                            ExpandedLength(record.rhblock, thread.thblock), thread.thblock.thread_format, false,
                            DamageOutcome::kTested);
    }
    if (!holds_volume) return;
    const Volume& volume = expanded.image->volume();
    if (ReportVolumeProblems(shown, volume)) damaged_any_ = true;

    std::string stem = std::move(top.back());
    top.pop_back();
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0 && NamedAsImageFile(stem)) stem.resize(dot);
    const NameKeys keys = RunNameKeys();
    const std::string unique = run_files_.UniqueStem(*target_, top, stem, keys, [](const std::string& candidate) {
        return std::vector<std::string>{candidate};
    });
    run_files_.Note(top, unique);
    top.push_back(unique);
    if (!target_->MakeDirectory(top, record.filename)) return;
    VolumeExtractor(*target_, run_files_).Extract(record.filename, volume, top, damaged_any_);
}

// Under the key "files" the data forks of the volume's files are printed;
// an image that holds no volume that is read is not printed, as ever.
void Extractor::PrintDiskVolume(RecordNode& record, const ThreadNode& thread) {
    const std::string shown = ShownName(record.filename);
    bool damaged = false;
    const ExpandedImage expanded =
        OpenRecordVolume(archive_.get(), record, thread, DamageOutcome::kTested, "", damaged);
    if (damaged) damaged_any_ = true;
    if (!expanded.image || expanded.image->volume().fs == FileSystem::kUnknown) {
        std::fflush(stdout);
        std::fprintf(stderr, "Can't print non-data fork for '%s'.\n", shown.c_str());
        return;
    }
    PrintVolume(record.filename, expanded.image->volume(), damaged_any_);
}

// Chooses the record's host names once, at its first thread that writes a
// file, so that every thread of one record writes to the same names.
void Extractor::NameMember(RecordNode& record) {
    if (writer_->named()) return;
    const RHblock& rh = record.rhblock;
    std::string real_name = RealName(record.filename, rh.sep);
    HostPath path = CreatePath(record.filename, rh.sep);
    std::string stem = std::move(path.back());
    path.pop_back();
    writer_->Name({.member = record.filename, .real_name = std::move(real_name), .file_type = rh.file_type,
                   .aux_type = rh.extra_type, .access = rh.access, .created = rh.created, .modified = rh.mod,
                   .mode = std::nullopt},
                  std::move(path), stem);
}

// A renamed record shows each file it writes, by its path below the
// extraction directory; so does a disk image put in a container.
void Extractor::ShowRenamed(const std::string& name) const {
    writer_->ShowRenamed(name, member_.container.format != ImageFormat::kNone && name == writer_->names().disk);
}

// Returns 0 when nothing was written because the user declined to replace a
// file or the member was refused, or, printing, when the thread could not be
// expanded; 1 otherwise. A file is written under a temporary name and takes
// the record's times and access (set_info) before it is renamed into place;
// one that could not be expanded is dropped, and whatever stood at its name
// stays as it was.
int Extractor::ExtractThread(const ThreadNode& thread, const THblock& header, const std::string& name,
                             const RecordNode& record, bool set_info, const Fill& fill) {
    static const char* procName = "ExtractThread";
    if (print_) {
        int out = STDOUT_FILENO;
        if (out < 0) Fatal("Unable to get file for stdout", procName);
        if (!Unpack(thread, header, record, out)) {
            std::printf("Unpack failed.\n");
            return 0;
        }
        std::fflush(stdout);
        return 1;
    }

    ShowRenamed(name);
    std::optional<MainFile> written =
        writer_->WriteFile(name, Replace::kAsk, set_info,
                           fill ? fill : [&](int fd) { return Unpack(thread, header, record, fd); });
    if (!written) return 0;
    // A file without a resource fork gets its sidecar at once; the fork's
    // thread writes the sidecar of one that has a fork.
    const MemberNames& names = writer_->names();
    if (name == names.main && !names.sidecar.empty() && !member_.kinds.resource_fork) writer_->WriteSidecar();
    return 1;
}

// Expands one thread from the archive into fd: the method is the thread's
// own unless the suboption u asks for the stored bytes. False when nothing
// could be expanded; what became of the data waits in unpacked_ for Finish.
bool Extractor::Unpack(const ThreadNode& thread, const THblock& header, const RecordNode& record, int fd) {
    const int method = settings.dopack ? header.thread_format : kFormatStored;
    const std::string shown = ShownName(record.filename);
    const UnpackOptions options{.lf_line_ends = settings.lfLineEnds};
    if (header.thread_kind == kKindDataFork) {
        // Not guarded: a translation mode found out of range is corrected
        // once, and its warning is not repeated for the next thread.
        unpacked_ = ExpandThread(archive_.get(), record, thread, header, method, fd, shown.c_str(), options, false);
        return unpacked_->expanded;
    }
    // A resource fork or a disk image is never text.
    SettingGuard<std::int16_t> keep_from(settings.transfrom);
    SettingGuard<std::int16_t> keep_to(settings.transto);
    settings.transfrom = settings.transto = -1;
    unpacked_ = ExpandThread(archive_.get(), record, thread, header, method, fd, shown.c_str(), options, false);
    return unpacked_->expanded;
}

// After a thread was written or printed: ends its progress line (end_line)
// with "done.", or "damaged." over damaged data, and reports the damage.
void Extractor::Finish(const RecordNode& record, const THblock& header, bool end_line) {
    const std::optional<UnpackResult> result = std::exchange(unpacked_, std::nullopt);
    const bool damaged = result && !result->intact();
    if (end_line && settings.verbose) std::printf(damaged ? "damaged.\n" : "done.\n");
    if (!damaged) return;
    damaged_any_ = true;
    DamageOutcome outcome = result->expanded ? DamageOutcome::kWritten : DamageOutcome::kNotWritten;
    if (print_) outcome = result->expanded ? DamageOutcome::kPrinted : DamageOutcome::kNotPrinted;
    // Copied as stored (suboption u), the data has a length of its own.
    ReportDamagedThread(ShownName(record.filename), ForkName(header.thread_kind), *result,
                        settings.dopack ? ExpandedLength(record.rhblock, header) : 0, header.thread_format, false,
                        outcome);
}

// A fork or disk image that is not written is still expanded into nowhere
// and checked, so that extraction and the integrity test agree on every
// member.
void Extractor::TestUnwritten(const RecordNode& record, const ThreadNode& thread) {
    if (!nowhere_.is_open()) {
        nowhere_ = FileHandle(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!nowhere_.is_open()) Fatal("Unable to open /dev/null", "ExtractThread");
    }
    const UnpackResult result = TestThread(archive_.get(), nowhere_.get(), record, thread, false);
    if (result.intact()) return;
    damaged_any_ = true;
    ReportDamagedThread(ShownName(record.filename), ForkName(thread.thblock.thread_kind), result,
                        ExpandedLength(record.rhblock, thread.thblock), thread.thblock.thread_format, false,
                        print_ ? DamageOutcome::kNotPrinted : DamageOutcome::kNotWritten);
}

}  // namespace

HostPath CreatePath(std::string& stored_name, onebyt separator) {
    HostPath components;
    std::size_t start = 0;
    while (start <= stored_name.size()) {
        std::size_t end = separator == 0 ? std::string::npos : stored_name.find(static_cast<char>(separator), start);
        if (end == std::string::npos) end = stored_name.size();
        std::string component = stored_name.substr(start, end - start);
        ConvFileName(component, RunNameKeys());
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    if (separator != 0 && separator != '/') {
        for (char& c : stored_name) {
            if (c == static_cast<char>(separator)) c = '/';
        }
    }
    if (components.empty()) components.push_back(kUnnamedMember);
    return components;
}

void NuExtract(const char* archive_name, int count, char** names, const char* option_word) {
    const bool print = option_word[0] == 'p';
    if (print) settings.dopack = 1;  // printing always expands
    Extractor(print, count, names).Extract(archive_name);
}

}  // namespace tarlo
