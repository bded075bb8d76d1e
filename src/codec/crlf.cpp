// crlf: the single output filter for line ends. In the CR LF source
// convention a CR that ends a block is held back until the next byte is known.
#include "codec/crlf.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"

namespace tarlo {
namespace {

constexpr onebyt CR = 13;
constexpr onebyt LF = 10;

// Input is translated this many bytes at a time into an output area twice as
// large (a line end may grow from one byte to two), which is then written.
constexpr std::size_t kChunk = 32 * 1024;

// The translator's state in a context.
class LineEnds : public CodecState {
public:
    // True when the last byte seen in the CR LF source convention is a CR.
    // That CR has not been written yet: the next byte decides what it becomes.
    bool cr_held = false;
    // An unknown mode, once told, is taken as 0 for the rest of the context's life.
    bool from_corrected = false;
    bool to_corrected = false;
    onebyt out[2 * kChunk];
};

LineEnds& StateOf(CodecContext& context) { return context.state<LineEnds>(CodecSlot::kLineEnds); }

std::int16_t Checked(CodecContext& context, std::int16_t mode, bool& corrected, const char* side) {
    if (mode >= -1 && mode <= 2) return mode;
    if (!corrected) {
        context.Tell(Notice{.kind = NoticeKind::kUnknownTranslation, .number = mode, .detail = side});
        corrected = true;
    }
    return 0;
}

void WriteOut(ByteSink& sink, const onebyt* bytes, std::size_t count) {
    if (count == 0) return;
    if (sink.Write(bytes, count) != static_cast<ssize_t>(count)) Fatal("Dest write failed", "crlf");
}

// The target line end: one byte, or CR LF.
struct LineEnd {
    bool pair = true;
    onebyt single = LF;
};

// The line end of a convention: 0 CR, 1 LF, 2 CR LF, -1 this system's.
LineEnd LineEndOf(std::int16_t convention, bool lf_line_ends) {
    switch (convention) {
        case 0: return {false, CR};
        case 1: return {false, LF};
        case -1: return lf_line_ends ? LineEnd{false, LF} : LineEnd{};
        default: return {};
    }
}

// Appends the target line end.
onebyt* PutLineEnd(onebyt* out, const LineEnd& target) {
    if (target.pair) {
        *out++ = CR;
        *out++ = LF;
    } else {
        *out++ = target.single;
    }
    return out;
}

// Appends bytes[0, count) and returns the end.
onebyt* Copy(onebyt* out, const onebyt* bytes, std::size_t count) {
    std::memcpy(out, bytes, count);
    return out + count;
}

// Translates a chunk whose line end is the single byte end. The text
// between line ends is found with memchr and copied whole.
onebyt* TranslateSingle(const onebyt* in, std::size_t count, onebyt end, const LineEnd& target, onebyt* out) {
    const onebyt* const stop = in + count;
    while (in < stop) {
        const auto* found = static_cast<const onebyt*>(std::memchr(in, end, static_cast<std::size_t>(stop - in)));
        if (found == nullptr) return Copy(out, in, static_cast<std::size_t>(stop - in));
        out = PutLineEnd(Copy(out, in, static_cast<std::size_t>(found - in)), target);
        in = found + 1;
    }
    return out;
}

// Translates a chunk in the CR LF convention: only a CR directly followed by
// an LF is a line end; a lone CR or LF stays as it is. A CR that ends the
// chunk is held until the next byte is known.
onebyt* TranslatePairs(const onebyt* in, std::size_t count, const LineEnd& target, onebyt* out, bool& cr_held) {
    const onebyt* const stop = in + count;
    if (cr_held && in < stop) {
        cr_held = false;
        if (*in == LF) {
            out = PutLineEnd(out, target);
            ++in;
        } else {
            *out++ = CR;
        }
    }
    while (in < stop) {
        const auto* found = static_cast<const onebyt*>(std::memchr(in, CR, static_cast<std::size_t>(stop - in)));
        if (found == nullptr) return Copy(out, in, static_cast<std::size_t>(stop - in));
        out = Copy(out, in, static_cast<std::size_t>(found - in));
        in = found + 1;
        if (in == stop) {
            cr_held = true;
        } else if (*in == LF) {
            out = PutLineEnd(out, target);
            ++in;
        } else {
            *out++ = CR;
        }
    }
    return out;
}

}  // namespace

void CrlfStart(CodecContext& context) { StateOf(context).cr_held = false; }

ssize_t crlf(CodecContext& context, ByteSink& sink, const onebyt* buffer, std::size_t length, bool lf_line_ends) {
    const CodecOptions& options = context.options;
    if (!options.translating()) return sink.Write(buffer, length);
    LineEnds& state = StateOf(context);
    const std::int16_t from = Checked(context, options.transfrom, state.from_corrected, "from");
    const std::int16_t to = Checked(context, options.transto, state.to_corrected, "to");
    const LineEnd source = LineEndOf(from, lf_line_ends);
    const LineEnd target = LineEndOf(to, lf_line_ends);

    onebyt* const out = state.out;
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t count = std::min(kChunk, length - start);
        const onebyt* const in = buffer + start;
        const onebyt* const end = source.pair ? TranslatePairs(in, count, target, out, state.cr_held)
                                              : TranslateSingle(in, count, source.single, target, out);
        WriteOut(sink, out, static_cast<std::size_t>(end - out));
    }
    return static_cast<ssize_t>(length);
}

void CrlfFinish(CodecContext& context, ByteSink& sink) {
    LineEnds& state = StateOf(context);
    if (!state.cr_held) return;
    state.cr_held = false;
    const onebyt cr = CR;
    WriteOut(sink, &cr, 1);
}

CrlfSink::CrlfSink(CodecContext& context, ByteSink& sink, bool lf_line_ends)
    : context_(context), sink_(sink), lf_line_ends_(lf_line_ends) {
    CrlfStart(context);
}

ssize_t CrlfSink::Write(const void* bytes, std::size_t count) {
    return crlf(context_, sink_, static_cast<const onebyt*>(bytes), count, lf_line_ends_);
}

void CrlfSink::Finish() { CrlfFinish(context_, sink_); }

std::int16_t SourceConvention(CodecContext& context) {
    const std::int16_t from = context.options.transfrom;
    return StateOf(context).from_corrected && (from < -1 || from > 2) ? 0 : from;
}

}  // namespace tarlo
