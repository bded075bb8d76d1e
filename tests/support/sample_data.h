// Sample data for codec tests: text like a document, bytes like a program
// or a picture, and noise; the same seed gives the same bytes.
#pragma once

#include <cstddef>
#include <string>

namespace fixture {

// Words and line ends, like a document.
std::string TextLike(std::size_t size, unsigned seed);

// Runs, escape bytes, noise and repeats of earlier material, like a program
// or a picture.
std::string BinaryLike(std::size_t size, unsigned seed);

// Bytes that do not compress.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace fixture
