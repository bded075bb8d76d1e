// RecordScanner. A CRC without reflection or final inversion is linear: the
// CRC of bytes B that follow bytes A is the running CRC after A and B less
// what A contributes, which is A's CRC carried through as many zero bytes as
// B holds.
#include "nufx/record_scan.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byteorder.h"
#include "base/crc.h"
#include "nufx/format.h"

namespace tarlo {
namespace {

constexpr twobyt kPolynomial = 0x1021;
constexpr std::size_t kChunk = 16 * 1024;  // bytes read at a time
// The running CRC is kept at every kStride-th byte of the window; a CRC
// between two of them costs fewer than kStride bytes more.
constexpr std::size_t kStride = 16;
// How far the window may lag behind the scan before its front is dropped.
constexpr off_t kKeepBehind = 1 << 20;
// The fewest bytes a record header takes: its fixed part and name length.
constexpr off_t kSmallestHeader = ATTSIZE + 2;

// The product of two polynomials of degree below 16, modulo the CRC's.
constexpr twobyt MultiplyModulo(twobyt a, twobyt b) {
    twobyt product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const bool carry = (product & 0x8000) != 0;
        product = static_cast<twobyt>(product << 1);
        if (carry) product ^= kPolynomial;
        if ((b >> bit) & 1) product ^= a;
    }
    return product;
}

// kZeroPowers[k]: x to the 8 * 2^k, modulo the polynomial: what 2^k zero
// bytes multiply a CRC register by.
constexpr std::array<twobyt, 64> MakeZeroPowers() {
    std::array<twobyt, 64> powers{};
    powers[0] = 0x0100;  // x to the 8
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = MultiplyModulo(powers[k - 1], powers[k - 1]);
    return powers;
}

constexpr std::array<twobyt, 64> kZeroPowers = MakeZeroPowers();

}  // namespace

twobyt CrcAfterZeros(twobyt crc, std::uint64_t count) {
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if ((count & 1) != 0) crc = MultiplyModulo(crc, kZeroPowers[k]);
    }
    return crc;
}

RecordScanner::RecordScanner(ByteSource& source, off_t end) : source_(source), end_(end) {}

void RecordScanner::MoveTo(off_t offset) {
    const off_t window_end = base_ + static_cast<off_t>(data_.size());
    if (running_.empty() || offset < base_ || offset > window_end) {
        base_ = offset;
        data_.clear();
        running_.assign(1, 0);
        return;
    }
    if (offset - base_ > kKeepBehind) {
        // Whole strides are dropped, so that the rest keep their places.
        const std::size_t strides = static_cast<std::size_t>(offset - base_) / kStride;
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(strides * kStride));
        running_.erase(running_.begin(), running_.begin() + static_cast<std::ptrdiff_t>(strides));
        base_ += static_cast<off_t>(strides * kStride);
    }
}

bool RecordScanner::Reach(off_t position) {
    if (position > end_) return false;
    while (base_ + static_cast<off_t>(data_.size()) < position) {
        const off_t from = base_ + static_cast<off_t>(data_.size());
        const off_t wanted_bytes = std::min<off_t>(end_ - from, std::max<off_t>(kChunk, position - from));
        const auto wanted = static_cast<std::size_t>(wanted_bytes);
        const std::size_t old_size = data_.size();
        data_.resize(old_size + wanted);
        const ssize_t got = source_.ReadAt(data_.data() + old_size, wanted, from);
        data_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) return false;
        // The running CRC at each stride the new bytes complete.
        while (running_.size() * kStride <= data_.size()) {
            running_.push_back(CalcCRC(running_.back(), data_.data() + (running_.size() - 1) * kStride, kStride));
        }
    }
    return true;
}

twobyt RecordScanner::RunningAt(off_t position) const {
    const auto at = static_cast<std::size_t>(position - base_);
    const std::size_t stride = at / kStride;
    return CalcCRC(running_[stride], data_.data() + stride * kStride, at - stride * kStride);
}

twobyt RecordScanner::CrcBetween(off_t start, off_t end) const {
    return RunningAt(end) ^ CrcAfterZeros(RunningAt(start), static_cast<std::uint64_t>(end - start));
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
