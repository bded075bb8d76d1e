// The benchmark corpus: deterministic text-like and binary-like data that
// stands in for a collection of Apple II software (documents and program
// listings with CR line ends; 6502 code, tables, padding and packed pictures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarlo::bench {

using Bytes = std::vector<std::uint8_t>;

// Prose and BASIC-like listings from a fixed vocabulary, lines ending in CR.
Bytes TextLike(std::size_t size, std::uint64_t seed);

// Machine code, data tables, runs of fill bytes and stretches of bytes that
// do not compress, in pieces of a few kilobytes.
Bytes BinaryLike(std::size_t size, std::uint64_t seed);

// A collection: text-like and binary-like members of 2 KB to 256 KB one
// after the other, about half of each.
Bytes Collection(std::size_t size, std::uint64_t seed);

}  // namespace tarlo::bench
