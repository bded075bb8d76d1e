// The sample data generators.
#include "support/sample_data.h"

#include <iterator>
#include <random>

namespace fixture {

std::string TextLike(std::size_t size, unsigned seed) {
    static const char* const words[] = {"the ",   "archive ", "ShrinkIt ", "record ", "thread ", "of ",
                                        "Apple ", "data ",    "and ",       "file\r",  "to ",     "II "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += words[random() % std::size(words)];
    // Cutting to size drops the tail of the last word.
    text.resize(size);
    return text;
}

std::string BinaryLike(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        // Each step picks one of four pieces: one random byte repeated 1 to 600 times, 1 to 5
        // bytes of 0xDB, 1 to 50 random bytes, or a copy of up to 200 earlier bytes.
        switch (random() % 4) {
            case 0: bytes.append(1 + random() % 600, static_cast<char>(random())); break;
            case 1: bytes.append(1 + random() % 5, '\xDB'); break;
            case 2:
                for (unsigned n = 1 + random() % 50; n > 0; --n) bytes.push_back(static_cast<char>(random()));
                break;
            default:
                // Copies start only once more than 16 bytes exist; substr stops at the end, so a
                // copy from near the end is shorter.
                if (bytes.size() > 16) {
                    std::size_t from = random() % bytes.size();
                    bytes += bytes.substr(from, 1 + random() % 200);
                }
        }
    }
    // The last piece usually overshoots, so the result is cut back to size.
    bytes.resize(size);
    return bytes;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    // Each byte is the low 8 bits of one draw.
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(random()));
    return bytes;
}

}  // namespace fixture
