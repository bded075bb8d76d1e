// A small SQueeze encoder for tests: the 0x90 run-length stage, a Huffman
// tree over its symbols, and the SQ file header that squeezed files carry.
#pragma once

#include <string>
#include <vector>

namespace fixture {

inline constexpr int kSqEnd = 256;  // the symbol that ends a squeezed stream

// The run-length symbols for data: runs of three or more bytes become the
// byte, 0x90 and the run length; a 0x90 byte becomes 0x90, 0.
std::vector<int> SqRunLength(const std::string& data);

// A whole squeezed stream (node count, tree, code bits) that codes the given
// symbols (0 to 255) and, when with_end is set, the end symbol after them.
std::string SqueezeSymbols(const std::vector<int>& symbols, bool with_end = true);

// SqueezeSymbols(SqRunLength(data)).
std::string Squeeze(const std::string& data);

// The header in front of a squeezed file: 0x76 0xFF, the checksum of the
// original data (the sum of its bytes), the file name and a 0 byte.
std::string SqFileHeader(const std::string& name, const std::string& original);

// A 16-bit value as the two bytes a squeezed stream stores, low byte first.
std::string SqWord(int value);

}  // namespace fixture
