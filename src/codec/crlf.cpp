// crlf: the single output filter for line ends. In the CR LF source
// convention a CR that ends a block is held back until the next byte is known.
#include "codec/crlf.h"

#include <algorithm>
#include <cstdio>

#include "base/fatal.h"
#include "base/file_handle.h"
#include "base/settings.h"

namespace tarlo {
namespace {

constexpr onebyt CR = 13;
constexpr onebyt LF = 10;
constexpr std::size_t kChunk = 1024;

// The last byte seen in the CR LF source convention. When it is a CR, that
// CR has not been written yet: the next byte decides what it becomes.
onebyt lastseen = 0;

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
std::size_t PutLineEnd(onebyt* out) {
    switch (settings.transto) {
        case 0: out[0] = CR; return 1;
        case 1: out[0] = LF; return 1;
        default: out[0] = CR; out[1] = LF; return 2;
    }
}

}  // namespace

void CrlfStart() { lastseen = 0; }

ssize_t crlf(int fd, const onebyt* buffer, std::size_t length) {
    if (settings.transfrom == -1 && settings.transto == -1) return WriteFull(fd, buffer, length);
    CheckSetting(settings.transfrom, "from");
    CheckSetting(settings.transto, "to");
    const bool pair_source = settings.transfrom == 2 || settings.transfrom == -1;
    const onebyt single_end = settings.transfrom == 0 ? CR : LF;

    onebyt out[2 * kChunk + 1];
    for (std::size_t start = 0; start < length; start += kChunk) {
        std::size_t end = std::min(length, start + kChunk);
        std::size_t used = 0;
        for (std::size_t i = start; i < end; ++i) {
            onebyt byte = buffer[i];
            if (!pair_source) {
                if (byte == single_end) {
                    used += PutLineEnd(out + used);
                } else {
                    out[used++] = byte;
                }
                continue;
            }
            // CR LF source: a CR waits until the byte after it is known.
            if (lastseen == CR) {
                if (byte == LF) {
                    used += PutLineEnd(out + used);
                    lastseen = byte;
                    continue;
                }
                out[used++] = CR;
            }
            if (byte != CR) out[used++] = byte;
            lastseen = byte;
        }
        WriteOut(fd, out, used);
    }
    return static_cast<ssize_t>(length);
}

void CrlfFinish(int fd) {
    if (lastseen != CR) return;
    lastseen = 0;
    const onebyt cr = CR;
    WriteOut(fd, &cr, 1);
}

}  // namespace tarlo
