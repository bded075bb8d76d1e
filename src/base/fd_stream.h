// A byte source and a byte sink on a descriptor the caller owns: they read
// and write at the descriptor's own file position, so that code holding the
// descriptor sees where they left it.
#pragma once

#include "base/byte_sink.h"
#include "base/byte_source.h"

namespace tarlo {

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}

    ssize_t Read(void* into, std::size_t count) override;
    ssize_t ReadAt(void* into, std::size_t count, off_t position) override;
    off_t Tell() override;
    bool Seek(off_t position) override;
    off_t Size() override;
    int Descriptor() const override { return fd_; }
    bool IsOpen() const override;

private:
    int fd_;
};

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

    ssize_t Write(const void* bytes, std::size_t count) override;
    off_t Tell() override;
    bool Seek(off_t position) override;
    int Descriptor() const override { return fd_; }
    bool IsOpen() const override;

private:
    int fd_;
};

}  // namespace tarlo
