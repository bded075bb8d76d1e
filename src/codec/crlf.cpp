// crlf: the single output filter for line ends. In the CR LF source
// convention a CR that ends a block is held back until the next byte is known.
#include "codec/crlf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/settings.h"

namespace tarlo {
namespace {

constexpr onebyt CR = 13;
constexpr onebyt LF = 10;

// Input is translated this many bytes at a time into an output area twice as
// large (a line end may grow from one byte to two), which is then written.
constexpr std::size_t kChunk = 32 * 1024;

// True when the last byte seen in the CR LF source convention is a CR. That
// CR has not been written yet: the next byte decides what it becomes.
bool cr_held = false;

void CheckSetting(std::int16_t& setting, const char* side) {
    if (setting < -1 || setting > 2) {
        std::fprintf(stderr, "%s: unknown translation type %d\n", prgName, setting);
        std::fprintf(stderr, "%s: assuming conversion 0 (%s CR)\n", prgName, side);
        setting = 0;
    }
}

void WriteOut(int fd, const onebyt* bytes, std::size_t count) {
    if (count == 0) return;
    if (WriteFull(fd, bytes, count) != static_cast<ssize_t>(count)) Fatal("Dest write failed", "crlf");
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
onebyt* TranslatePairs(const onebyt* in, std::size_t count, const LineEnd& target, onebyt* out) {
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

void CrlfStart() { cr_held = false; }

ssize_t crlf(int fd, const onebyt* buffer, std::size_t length, bool lf_line_ends) {
    if (settings.transfrom == -1 && settings.transto == -1) return WriteFull(fd, buffer, length);
    CheckSetting(settings.transfrom, "from");
    CheckSetting(settings.transto, "to");
    const LineEnd source = LineEndOf(settings.transfrom, lf_line_ends);
    const LineEnd target = LineEndOf(settings.transto, lf_line_ends);

    static onebyt out[2 * kChunk];
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t count = std::min(kChunk, length - start);
        const onebyt* const in = buffer + start;
        const onebyt* const end = source.pair ? TranslatePairs(in, count, target, out)
                                              : TranslateSingle(in, count, source.single, target, out);
        WriteOut(fd, out, static_cast<std::size_t>(end - out));
    }
    return static_cast<ssize_t>(length);
}

void CrlfFinish(int fd) {
    if (!cr_held) return;
    cr_held = false;
    const onebyt cr = CR;
    WriteOut(fd, &cr, 1);
}

}  // namespace tarlo
