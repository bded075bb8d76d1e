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

// Appends the target line end.
onebyt* PutLineEnd(onebyt* out) {
    switch (settings.transto) {
        case 0: *out++ = CR; break;
        case 1: *out++ = LF; break;
        default: *out++ = CR; *out++ = LF;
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
onebyt* TranslateSingle(const onebyt* in, std::size_t count, onebyt end, onebyt* out) {
    const onebyt* const stop = in + count;
    while (in < stop) {
        const auto* found = static_cast<const onebyt*>(std::memchr(in, end, static_cast<std::size_t>(stop - in)));
        if (found == nullptr) return Copy(out, in, static_cast<std::size_t>(stop - in));
        out = PutLineEnd(Copy(out, in, static_cast<std::size_t>(found - in)));
        in = found + 1;
    }
    return out;
}

// Translates a chunk in the CR LF convention: only a CR directly followed by
// an LF is a line end; a lone CR or LF stays as it is. A CR that ends the
// chunk is held until the next byte is known.
onebyt* TranslatePairs(const onebyt* in, std::size_t count, onebyt* out) {
    const onebyt* const stop = in + count;
    if (cr_held && in < stop) {
        cr_held = false;
        if (*in == LF) {
            out = PutLineEnd(out);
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
            out = PutLineEnd(out);
            ++in;
        } else {
            *out++ = CR;
        }
    }
    return out;
}

}  // namespace

void CrlfStart() { cr_held = false; }

ssize_t crlf(int fd, const onebyt* buffer, std::size_t length) {
    if (settings.transfrom == -1 && settings.transto == -1) return WriteFull(fd, buffer, length);
    CheckSetting(settings.transfrom, "from");
    CheckSetting(settings.transto, "to");
    const bool pair_source = settings.transfrom == 2 || settings.transfrom == -1;
    const onebyt single_end = settings.transfrom == 0 ? CR : LF;

    static onebyt out[2 * kChunk];
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t count = std::min(kChunk, length - start);
        const onebyt* const in = buffer + start;
        const onebyt* const end =
            pair_source ? TranslatePairs(in, count, out) : TranslateSingle(in, count, single_end, out);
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
