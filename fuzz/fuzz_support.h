// Shared by the fuzz targets: quiet standard streams, fresh settings and
// transfer buffer for every input, and scratch files and directories.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/types.h"
#include "codec/codec_context.h"
#include "ops/console_reporter.h"
#include "ops/settings.h"

namespace fuzz {

namespace fs = std::filesystem;

// Standard input reads as empty (a question gets no answer instead of a
// wait) and standard output is discarded. Standard error is left alone:
// libFuzzer reports through it; `-close_fd_mask=2` silences Tarlo's share.
inline void QuietStreams() {
    static bool done = false;
    if (done) return;
    done = true;
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) std::abort();
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
}

// The codec context the codec targets call with, kept from input to input
// as a run keeps its own; its notices printed as the program prints them.
inline tarlo::CodecContext& Codecs() {
    static tarlo::ConsoleReporter reporter;
    static tarlo::CodecContext context(reporter);
    return context;
}

// The state a run of the program starts with.
inline void FreshRun() {
    QuietStreams();
    tarlo::settings = tarlo::Settings{};
    Codecs().options = tarlo::CodecOptions{.verbose = true};
    std::fflush(stdout);
}

// A per-process scratch directory, removed when the process ends normally.
inline const fs::path& ScratchDir(const char* target) {
    static fs::path dir;
    if (dir.empty()) {
        dir = fs::temp_directory_path() / ("tarlo-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        });
    }
    return dir;
}

// Works in dir until the end of the scope, then returns to the directory
// the process was in, so that libFuzzer's relative paths stay valid.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (saved_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
    }
    ~InDirectory() {
        if (::fchdir(saved_) != 0) std::abort();
        ::close(saved_);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    int saved_;
};

inline void WriteBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

inline std::string ReadBytes(const fs::path& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

// An anonymous file holding the bytes, positioned at offset.
inline int MemoryFile(const std::uint8_t* data, std::size_t size, off_t offset = 0) {
    int fd = ::memfd_create("tarlo-fuzz", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    if (::lseek(fd, offset, SEEK_SET) != offset) std::abort();
    return fd;
}

// Every path below dir (symbolic links not followed), relative to it.
inline std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        entries.insert(fs::relative(it->path(), dir).string());
    }
    return entries;
}

// Runs one operation as the driver would, where FatalError, QuitRequest and
// Refusal are the program's ordinary ways to end.
template <typename Operation>
void AsProgram(Operation operation) {
    try {
        operation();
    } catch (const tarlo::FatalError&) {
    } catch (const tarlo::QuitRequest&) {
    } catch (const tarlo::Refusal&) {
    }
    std::fflush(stdout);
}

// Reads little-endian numbers from the front of the input.
class InputHeader {
public:
    InputHeader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Take(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint32_t byte = at_ < size_ ? data_[at_] : 0;
            if (at_ < size_) ++at_;
            value |= byte << (8 * i);
        }
        return value;
    }

    const std::uint8_t* rest() const { return data_ + at_; }
    std::size_t rest_size() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A line-end setting from a byte: -1 to 2 mostly, now and then a bad one.
inline std::int16_t Convention(std::uint32_t byte) {
    static const std::int16_t kChoices[] = {-1, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 7};
    return kChoices[byte & 15];
}

}  // namespace fuzz
