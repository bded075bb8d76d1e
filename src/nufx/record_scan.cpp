// RecordScanner. A CRC without reflection or final inversion is linear: the
// CRC of bytes B that follow bytes A is the running CRC after A and B less
// what A contributes, which is A's CRC carried through as many zero bytes as
// B holds.
#include "nufx/record_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/byteorder.h"
#include "base/crc.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

constexpr twobyt kPolynomial = 0x1021;
constexpr std::size_t kChunk = 16 * 1024;  // bytes read at a time
// How far the window may lag behind the scan before its front is dropped.
constexpr off_t kKeepBehind = 1 << 20;
// The fewest bytes a record header takes: its fixed part and name length.
constexpr off_t kSmallestHeader = ATTSIZE + 2;

// The product of two polynomials of degree below 16, modulo the CRC's.
twobyt MultiplyModulo(twobyt a, twobyt b) {
    twobyt product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const bool carry = (product & 0x8000) != 0;
        product = static_cast<twobyt>(product << 1);
        if (carry) product ^= kPolynomial;
        if ((b >> bit) & 1) product ^= a;
    }
    return product;
}

}  // namespace

twobyt CrcAfterZeros(twobyt crc, std::uint64_t count) {
    twobyt power = 1;          // x to the 8 * count, modulo the polynomial
    twobyt square = 0x0100;    // x to the 8, then its squares
    for (; count != 0; count >>= 1) {
        if ((count & 1) != 0) power = MultiplyModulo(power, square);
        square = MultiplyModulo(square, square);
    }
    return MultiplyModulo(crc, power);
}

RecordScanner::RecordScanner(int fd, off_t end) : fd_(fd), end_(end) {}

void RecordScanner::MoveTo(off_t offset) {
    const off_t window_end = base_ + static_cast<off_t>(data_.size());
    if (running_.empty() || offset < base_ || offset > window_end) {
        base_ = offset;
        data_.clear();
        running_.assign(1, 0);
        return;
    }
    if (offset - base_ > kKeepBehind) {
        const auto drop = static_cast<std::ptrdiff_t>(offset - base_);
        data_.erase(data_.begin(), data_.begin() + drop);
        running_.erase(running_.begin(), running_.begin() + drop);
        base_ = offset;
    }
}

bool RecordScanner::Reach(off_t position) {
    if (position > end_) return false;
    while (base_ + static_cast<off_t>(data_.size()) < position) {
        const off_t from = base_ + static_cast<off_t>(data_.size());
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(end_ - from, std::max<off_t>(kChunk, position - from)));
        const std::size_t old_size = data_.size();
        data_.resize(old_size + wanted);
        const ssize_t got = ::pread(fd_, data_.data() + old_size, wanted, from);
        data_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) return false;
        twobyt crc = running_.back();
        for (std::size_t i = old_size; i < data_.size(); ++i) {
            crc = CalcCRC(crc, data_.data() + i, 1);
            running_.push_back(crc);
        }
    }
    return true;
}

twobyt RecordScanner::CrcBetween(off_t start, off_t end) const {
    const twobyt before = running_[static_cast<std::size_t>(start - base_)];
    const twobyt through = running_[static_cast<std::size_t>(end - base_)];
    return through ^ CrcAfterZeros(before, static_cast<std::uint64_t>(end - start));
}

bool RecordScanner::ChecksAt(off_t offset) {
    if (offset < 0 || offset + kSmallestHeader > end_) return false;
    MoveTo(offset);
    if (!Reach(offset + static_cast<off_t>(ATTSIZE))) return false;
    if (std::memcmp(At(offset), kHeaderId, sizeof kHeaderId) != 0) return false;
    const twobyt attrib_count = GetLE16(At(offset) + 6);
    if (attrib_count > ATTSIZE + 2 + RECBUFSIZ) return false;
    // namelen ends the fixed part and its further attributes, at 58 at the earliest.
    const off_t fixed = std::max<off_t>(attrib_count, kSmallestHeader);
    if (!Reach(offset + fixed)) return false;
    const twobyt namelen = GetLE16(At(offset + fixed - 2));
    if (namelen > MAXFILENAME) return false;
    const twobyt threads = GetLE16(At(offset) + 10);
    const off_t header_end = offset + fixed + namelen + static_cast<off_t>(THsize) * threads;
    if (!Reach(header_end)) return false;
    return CrcBetween(offset + 6, header_end) == GetLE16(At(offset) + 4);
}

off_t RecordScanner::Find(off_t from) {
    off_t at = std::max<off_t>(from, 0);
    while (at + kSmallestHeader <= end_) {
        MoveTo(at);
        if (base_ + static_cast<off_t>(data_.size()) <= at && !Reach(std::min<off_t>(end_, at + kChunk))) return -1;
        const off_t window_end = base_ + static_cast<off_t>(data_.size());
        const onebyt* start = At(at);
        const void* hit = std::memchr(start, kHeaderId[0], static_cast<std::size_t>(window_end - at));
        if (hit == nullptr) {
            at = window_end;
            continue;
        }
        const off_t candidate = at + (static_cast<const onebyt*>(hit) - start);
        if (ChecksAt(candidate)) return candidate;
        at = candidate + 1;
    }
    return -1;
}

}  // namespace tarlo
