// Data threads packed by every method, with the CRC a version-3 record
// carries, for fixtures of whole and damaged members; and the damage.
#pragma once

#include <string>

#include "support/nufx_builder.h"

namespace fixture {

// A data thread holding data packed with format (0 stored, 1 SQueeze, 2
// LZW/1, 3 LZW/2, 4 and 5 compress), thread_eof its length and thread_crc
// its CRC-16 from 0xFFFF.
Thread PackedThread(const std::string& data, twobyt format, twobyt kind = tarlo::kKindDataFork);

// A version 3 disk-image record of image (in ProDOS order), packed with
// format, as GS/ShrinkIt writes one.
Record DiskRecord(const std::string& name, const std::string& image, twobyt format);

// bytes with every bit of the byte at offset at flipped.
std::string Flipped(std::string bytes, std::size_t at);

// Text of the given length, of words and line ends, that every method shrinks.
std::string Prose(std::size_t length);

// count numbered lines, each ending with end.
std::string NumberedLines(int count, char end);

}  // namespace fixture
