// KernelCopy: splice through a pipe kept in the codec context, or
// copy_file_range where no pipe can be had.
#include "codec/kernel_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_handle.h"
#include "base/types.h"

namespace tarlo {
namespace {

// A large pipe moves more in each step; the system may grant less.
constexpr int kPipeSize = 1024 * 1024;

// The context's pipe; without ends when none could be had.
class Pipe : public CodecState {
public:
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_end = ends[0];
        write_end = ends[1];
        const int granted = ::fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);
        capacity = granted > 0 ? static_cast<std::size_t>(granted) : 64 * 1024;
    }
    ~Pipe() override {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }

    int read_end = -1;
    int write_end = -1;
    std::size_t capacity = 0;
};

// Writes the count bytes still in the pipe to destination the ordinary way
// (after the kernel refused to move them). Returns how many of them were
// written: fewer when that failed too.
std::size_t Drain(const Pipe& pipe, int destination, std::size_t count) {
    onebyt buffer[16 * 1024];
    std::size_t written = 0;
    while (written < count) {
        const ssize_t got = ReadFull(pipe.read_end, buffer, std::min(count - written, sizeof buffer));
        if (got <= 0) break;
        const ssize_t put = WriteFull(destination, buffer, static_cast<std::size_t>(got));
        written += static_cast<std::size_t>(std::max<ssize_t>(put, 0));
        if (put != got) {
            // The rest of what was read is lost with the failed write; what
            // is still in the pipe is taken out, so that no byte of this
            // copy reaches a later one.
            const int error = errno;
            std::size_t left = count - written - static_cast<std::size_t>(got - std::max<ssize_t>(put, 0));
            while (left > 0) {
                const ssize_t dropped = ::read(pipe.read_end, buffer, std::min(left, sizeof buffer));
                if (dropped <= 0) break;
                left -= static_cast<std::size_t>(dropped);
            }
            errno = error;
            break;
        }
    }
    return written;
}

std::size_t CopyRange(int source, int destination, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = ::copy_file_range(source, nullptr, destination, nullptr, count - done, 0);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

}  // namespace

std::size_t KernelCopy(CodecContext& context, int source, int destination, std::size_t count, bool& write_failed) {
    write_failed = false;
    const Pipe& pipe = context.state<Pipe>(CodecSlot::kKernelPipe);
    if (pipe.write_end < 0) return CopyRange(source, destination, count);
    std::size_t done = 0;
    while (done < count) {
        // Into the pipe: references to the source's pages, not copies.
        const ssize_t taken =
            ::splice(source, nullptr, pipe.write_end, nullptr, std::min(count - done, pipe.capacity), SPLICE_F_MOVE);
        if (taken < 0 && errno == EINTR) continue;
        if (taken <= 0) break;
        // Out of it into the destination. Bytes the destination will not
        // take this way go the ordinary way, and the rest of the copy too.
        auto in_pipe = static_cast<std::size_t>(taken);
        while (in_pipe > 0) {
            const ssize_t put = ::splice(pipe.read_end, nullptr, destination, nullptr, in_pipe, SPLICE_F_MOVE);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            in_pipe -= static_cast<std::size_t>(put);
            done += static_cast<std::size_t>(put);
        }
        if (in_pipe > 0) {
            const std::size_t drained = Drain(pipe, destination, in_pipe);
            write_failed = drained < in_pipe;
            return done + drained;
        }
    }
    return done;
}

}  // namespace tarlo
