// Line-end translation between CR (ProDOS), LF (UNIX) and this system's line
// end (CR LF, or LF with the key lf), applied as data is written. The
// conventions come from the context's options transfrom (the data given) and
// transto (what to write); the CR held back between blocks is kept in the
// context.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "base/byte_sink.h"
#include "base/types.h"
#include "codec/codec_context.h"

namespace tarlo {

// Starts a new transfer: forgets the last byte seen, so that a CR at the end
// of an earlier output cannot pair with an LF at the start of this one.
void CrlfStart(CodecContext& context);

// Writes length bytes to sink with line ends translated. Without translation
// (both modes -1) the block is written as it is and the write's result is
// returned; otherwise the result is length and a failed write is fatal.
// lf_line_ends makes this system's line end (-1) LF instead of CR LF; one
// transfer keeps one choice. An unknown mode is told once for the context's
// life and taken as 0 (CR).
ssize_t crlf(CodecContext& context, ByteSink& sink, const onebyt* buffer, std::size_t length,
             bool lf_line_ends = false);

// Ends a transfer: a CR held back at the end of the last block (its LF might
// have started the next block) is written now.
void CrlfFinish(CodecContext& context, ByteSink& sink);

// A sink that writes through crlf into another: one transfer, from its
// making to Finish. Tell and Seek are not possible through it.
class CrlfSink final : public ByteSink {
public:
    CrlfSink(CodecContext& context, ByteSink& sink, bool lf_line_ends);

    ssize_t Write(const void* bytes, std::size_t count) override;
    off_t Tell() override { return -1; }
    bool Seek(off_t) override { return false; }
    bool IsOpen() const override { return sink_.IsOpen(); }
    // Ends the transfer (CrlfFinish).
    void Finish();

private:
    CodecContext& context_;
    ByteSink& sink_;
    bool lf_line_ends_;
};

// The mode of the data given as the SQueeze decoder takes it: transfrom, or
// 0 once crlf has told that it is unknown.
std::int16_t SourceConvention(CodecContext& context);

}  // namespace tarlo
