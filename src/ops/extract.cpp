// NuExtract: walks the selected records and hands each thread to the
// handler of its class; data threads go through UnpackFile to a new file
// or to standard output.
#include "ops/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/pakbuf.h"
#include "base/settings.h"
#include "codec/dispatch.h"
#include "host/files.h"
#include "host/names.h"
#include "host/overwrite.h"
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
    int ExtractThread(const ThreadNode& thread, const THblock& header, const std::string& path, const char* name);

    bool print_;
    std::vector<const char*> names_;
    FileHandle archive_;
};

void Extractor::Extract(const char* archive_name) {
    static const char* procName = "Extract";
    std::unique_ptr<ArchiveList> archive = NuRead(archive_name);
    archive_ = std::move(archive->file);

    bool selected_any = false;
    for (RecordNode& record : archive->records) {
        if (record.rhblock.version_number > 3) {
            std::printf("Unable to extract '%s': unknown record version_number\n", record.filename.c_str());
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
                                record.filename.c_str());
                    break;
            }
        }
    }
    if (!selected_any && settings.verbose) std::printf("None selected\n");
    if (!archive_.close()) Fatal("Source (archive) close failed", procName);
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
            std::printf("Found unknown message_thread %.4x in '%s'\n", header.thread_kind, record.filename.c_str());
            return;
    }
    if (!settings.verbose || print_ || header.thread_eof == 0) return;

    std::printf("\n--- Comment for file '%s':\n", record.filename.c_str());
    std::fflush(stdout);
    if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("unable to seek to comment", "message_thread");
    SettingGuard<std::int16_t> keep_from(settings.transfrom);
    SettingGuard<std::int16_t> keep_to(settings.transto);
    settings.transfrom = 0;  // comments are ProDOS text
    settings.transto = -1;
    // A comment is never longer than the space its thread occupies.
    fourbyt length = std::min(header.thread_eof, header.comp_thread_eof);
    FCopy(archive_.get(), STDOUT_FILENO, length, pakbuf, 1);
    std::printf("\n");
}

void Extractor::ControlThread(const RecordNode& record, const ThreadNode& thread) {
    if (thread.thblock.thread_kind == 0) {
        std::printf("Found create directory control thread (ignored)\n");
    } else {
        std::printf("Found unknown control_thread %.4x in '%s'\n", thread.thblock.thread_kind,
                    record.filename.c_str());
    }
}

void Extractor::DataThread(RecordNode& record, const ThreadNode& thread) {
    const RHblock& rh = record.rhblock;
    const twobyt kind = thread.thblock.thread_kind;
    if (print_) {
        if (kind != kKindDataFork) {
            std::fflush(stdout);
            std::fprintf(stderr, "Can't print non-data fork for '%s'.\n", record.filename.c_str());
            return;
        }
        if (settings.verbose) std::printf("\n*****  %s  *****\n", record.filename.c_str());
        std::fflush(stdout);
        SettingGuard<twobyt> keep_verbose(settings.verbose);
        settings.verbose = 0;  // no progress words inside the printed data
        ExtractThread(thread, thread.thblock, "stdout", record.filename.c_str());
        return;
    }

    switch (kind) {
        case kKindDataFork: {
            if (settings.verbose) {
                std::printf("Extracting '%s' (data)...", record.filename.c_str());
                std::fflush(stdout);
            }
            std::string path = CreatePath(record.filename, rh.sep);
            if (ExtractThread(thread, thread.thblock, path, record.filename.c_str()) == 0) return;
            SetFInfo(path.c_str(), rh.mod, rh.access);
            if (settings.verbose) std::printf("done.\n");
            return;
        }
        case kKindDiskImage: {
            if (settings.verbose) {
                std::printf("Extracting '%s' (disk image)...", record.filename.c_str());
                std::fflush(stdout);
            }
            std::string path = CreatePath(record.filename, rh.sep);
            // A disk image expands to its blocks: extra_type of them, of
            // storage_type bytes when that is above 3 and 512 otherwise.
            THblock disk = thread.thblock;
            fourbyt block_size = rh.storage_type > 3 ? rh.storage_type : 512;
            disk.thread_eof = rh.extra_type * block_size;
            if (ExtractThread(thread, disk, path, record.filename.c_str()) == 1 && settings.verbose) std::printf("done.\n");
            return;
        }
        case kKindResourceFork: std::printf("Found resource_fork (not extracted)\n"); return;
        default:
            std::printf("Found unknown data_thread %.4x in '%s'\n", kind, record.filename.c_str());
            return;
    }
}

int Extractor::ExtractThread(const ThreadNode& thread, const THblock& header, const std::string& path,
                             const char* name) {
    static const char* procName = "ExtractThread";
    const int method = settings.dopack ? header.thread_format : kFormatStored;
    if (print_) {
        int out = STDOUT_FILENO;
        if (out < 0) Fatal("Unable to get file for stdout", procName);
        if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("Seek failed", procName);
        if (!UnpackFile(archive_.get(), out, header, method, pakbuf, name)) {
            std::printf("Unpack failed.\n");
            return 0;
        }
        std::fflush(stdout);
        return 1;
    }

    if (!MakeWayFor(path.c_str(), procName)) return 0;
    FileHandle output(CreateNewFile(path.c_str()));
    if (!output.is_open()) Fatal("Unable to open target path", procName);
    if (::lseek(archive_.get(), thread.fileposn, SEEK_SET) < 0) Fatal("Seek failed", procName);
    int unpacked = UnpackFile(archive_.get(), output.get(), header, method, pakbuf, name);
    if (!output.close()) Fatal("Dest close failed", procName);
    if (!unpacked) ::unlink(path.c_str());
    return 1;
}

}  // namespace

std::string CreatePath(std::string& stored_name, onebyt separator) {
    std::vector<std::string> components;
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
    if (components.empty()) return kUnnamedMember;

    std::string path;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        path += components[i];
        CreateSubdir(path.c_str());
        path += '/';
    }
    return path + components.back();
}

void NuExtract(const char* archive_name, int count, char** names, const char* option_word) {
    const bool print = option_word[0] == 'p';
    if (print) settings.dopack = 1;  // printing always expands
    Extractor(print, count, names).Extract(archive_name);
}

}  // namespace tarlo
