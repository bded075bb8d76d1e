// Byte vectors for the codec tests: joined pieces, text as bytes, and
// deterministic noise that does not compress.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/types.h"

namespace fixture {

using Bytes = std::vector<tarlo::onebyt>;

// The pieces one after another.
inline std::vector<tarlo::onebyt> Cat(std::initializer_list<std::vector<tarlo::onebyt>> parts) {
    std::vector<tarlo::onebyt> all;
    for (const std::vector<tarlo::onebyt>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The characters of text as bytes.
inline std::vector<tarlo::onebyt> Text(const std::string& text) {
    return std::vector<tarlo::onebyt>(text.begin(), text.end());
}

// Deterministic pseudo-random bytes: the same seed gives the same bytes, and
// they do not compress.
inline std::vector<tarlo::onebyt> Noise(std::size_t count, unsigned seed) {
    std::vector<tarlo::onebyt> bytes(count);
    unsigned state = seed * 2654435761u + 1;
    for (tarlo::onebyt& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<tarlo::onebyt>(state >> 16);
    }
    return bytes;
}

}  // namespace fixture
