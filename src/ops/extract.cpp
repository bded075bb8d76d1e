// NuExtract: walks the selected records and hands each thread to the
// handler of its class; data threads go through UnpackFile to a new file
// or to standard output. Names and comments reach the terminal with their
// control characters shown as '?'.
#include "ops/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/printable.h"
#include "base/settings.h"
#include "codec/dispatch.h"
#include "host/files.h"
#include "host/names.h"
#include "nufx/reader.h"

namespace tarlo {
namespace {

// The name given to a member whose stored name leaves no usable component.
const char* const kUnnamedMember = "UNNAMED";

class Extractor {
public:
    Extractor(bool print, int count, char** names) : print_(print), names_(names, names + count) {}

    void Extract(const char* archive_name);

private:
    bool Selects(const RecordNode& record) const;
    void MessageThread(const RecordNode& record, const ThreadNode& thread);
    void ControlThread(const RecordNode& record, const ThreadNode& thread);
    void DataThread(RecordNode& record, const ThreadNode& thread);
    int ExtractThread(const ThreadNode& thread, const THblock& header, const HostPath& path,
                      const RecordNode& record, bool set_info);

    bool print_;
    std::vector<const char*> names_;
    FileHandle archive_;
    std::optional<ExtractDirectory> target_;  // where x and e write
};

void Extractor::Extract(const char* archive_name) {
    static const char* procName = "Extract";
    std::unique_ptr<ArchiveList> archive = NuRead(archive_name);
    archive_ = std::move(archive->file);
    if (!print_) target_.emplace(".", archive_.get());

    bool selected_any = false;
    for (RecordNode& record : archive->records) {
        if (record.rhblock.version_number > 3) {
            std::printf("Unable to extract '%s': unknown record version_number\n", ShownName(record.filename).c_str());
            continue;
        }
        if (!Selects(record)) continue;
        selected_any = true;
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
    // Every other member is out; a refused one still fails the run.
    if (target_ && target_->refused_any()) Quit(-1);
}

bool Extractor::Selects(const RecordNode& record) const {
    if (names_.empty()) return true;
    const std::size_t stored_length = record.filename.size();
    for (const char* name : names_) {
        std::size_t length = std::strlen(name);
        if (settings.doExpand && length <= stored_length) {
            if (strncasecmp(name, record.filename.c_str(), static_cast<int>(length)) == 0) return true;
        } else if (strcasecmp(name, record.filename.c_str()) == 0) {
            return true;
        }
    }
    return false;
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
    FCopy(archive_.get(), STDOUT_FILENO, length, pakbuf, 1, ShowCommentText);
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
    const RHblock& rh = record.rhblock;
    const twobyt kind = thread.thblock.thread_kind;
    if (print_) {
        if (kind != kKindDataFork) {
            std::fflush(stdout);
            std::fprintf(stderr, "Can't print non-data fork for '%s'.\n", ShownName(record.filename).c_str());
            return;
        }
        if (settings.verbose) std::printf("\n*****  %s  *****\n", ShownName(record.filename).c_str());
        std::fflush(stdout);
        SettingGuard<twobyt> keep_verbose(settings.verbose);
        settings.verbose = 0;  // no progress words inside the printed data
        ExtractThread(thread, thread.thblock, {"stdout"}, record, false);
        return;
    }

    switch (kind) {
        case kKindDataFork: {
            if (settings.verbose) {
                std::printf("Extracting '%s' (data)...", ShownName(record.filename).c_str());
                std::fflush(stdout);
            }
            HostPath path = CreatePath(record.filename, rh.sep);
            if (ExtractThread(thread, thread.thblock, path, record, true) == 0) return;
            if (settings.verbose) std::printf("done.\n");
            return;
        }
        case kKindDiskImage: {
            if (settings.verbose) {
                std::printf("Extracting '%s' (disk image)...", ShownName(record.filename).c_str());
                std::fflush(stdout);
            }
            HostPath path = CreatePath(record.filename, rh.sep);
            // A disk image expands to its blocks: extra_type of them, of
            // storage_type bytes when that is above 3 and 512 otherwise.
            THblock disk = thread.thblock;
            fourbyt block_size = rh.storage_type > 3 ? rh.storage_type : 512;
            disk.thread_eof = rh.extra_type * block_size;
            if (ExtractThread(thread, disk, path, record, false) == 1 && settings.verbose) std::printf("done.\n");
            return;
        }
        case kKindResourceFork: std::printf("Found resource_fork (not extracted)\n"); return;
        default:
            std::printf("Found unknown data_thread %.4x in '%s'\n", kind, ShownName(record.filename).c_str());
            return;
    }
}

// Returns 0 when nothing was written because the user declined to replace a
// file or the member was refused, or, printing, when the thread could not be
// expanded; 1 otherwise. A file is written under a temporary name and takes
// the record's times and access (set_info) before it is renamed into place;
// one that could not be expanded is dropped, and whatever stood at its name
// stays as it was.
int Extractor::ExtractThread(const ThreadNode& thread, const THblock& header, const HostPath& path,
                             const RecordNode& record, bool set_info) {
    static const char* procName = "ExtractThread";
    const int method = settings.dopack ? header.thread_format : kFormatStored;
    const std::string shown_name = ShownName(record.filename);
    if (print_) {
        int out = STDOUT_FILENO;
        if (out < 0) Fatal("Unable to get file for stdout", procName);
        if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("Seek failed", procName);
        if (!UnpackFile(archive_.get(), out, header, method, pakbuf, shown_name.c_str())) {
            std::printf("Unpack failed.\n");
            return 0;
        }
        std::fflush(stdout);
        return 1;
    }

    ExtractDirectory::Prepared target = target_->Prepare(path, record.filename);
    if (!target.directory) return 0;
    TargetFile output(*target.directory, path.back());
    if (!output.is_open()) Fatal("Unable to open target path", procName);
    if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("Seek failed", procName);
    if (!UnpackFile(archive_.get(), output.fd(), header, method, pakbuf, shown_name.c_str())) return 1;
    if (set_info) SetFInfo(output, record.rhblock.mod, record.rhblock.access);
    output.Commit(procName);
    return 1;
}

}  // namespace

HostPath CreatePath(std::string& stored_name, onebyt separator) {
    HostPath components;
    std::size_t start = 0;
    while (start <= stored_name.size()) {
        std::size_t end = separator == 0 ? std::string::npos : stored_name.find(static_cast<char>(separator), start);
        if (end == std::string::npos) end = stored_name.size();
        std::string component = stored_name.substr(start, end - start);
        ConvFileName(component);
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
