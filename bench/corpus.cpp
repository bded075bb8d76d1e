// The benchmark corpus, built from a splitmix64 generator and integer
// arithmetic only, so the same seed gives the same bytes everywhere.
#include "corpus.h"

#include <algorithm>
#include <string>

namespace tarlo::bench {
namespace {

// Deterministic generator holding one 64-bit state: each call to Next advances it by a fixed step
// and mixes the result, so two generators built from the same seed give the same sequence, and
// every helper below that shares one Random takes its numbers in call order.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1.
    unsigned Below(unsigned bound) { return static_cast<unsigned>(Next() % bound); }
    // A number from 0 to bound - 1, small ones far more often (about 1 / n),
    // as word frequencies in a language go.
    unsigned Skewed(unsigned bound) {
        // Picks one of 12 levels uniformly, then a value among the 2^level numbers starting at
        // 2^level - 1, so each level is as likely as the others and small values are far more
        // likely one by one: level 3 gives 7 to 14, level 11 gives 2047 to 4094. Values at or
        // above bound wrap by the modulo, so Skewed(16) folds the upper levels back onto 0 to 15.
        unsigned level = Below(12);
        unsigned low = (1u << level) - 1;
        unsigned pick = low + Below(1u << level);
        return pick % bound;
    }

private:
    std::uint64_t state_;
};

constexpr std::uint8_t CR = 13;

// Letters weighted roughly as in English text.
constexpr char kLetters[] = "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrr"
                            "ddddllllccuuummwwffggyyppbbvkjxqz";

// Builds the fixed word list once per seed; its draws come first from the generator, so the same
// seed always yields the same vocabulary.
std::vector<std::string> Vocabulary(Random& random, unsigned count) {
    std::vector<std::string> words;
    words.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        std::string word;
        // Two to nine letters: 2 plus 0 to 3 plus 0 to 4.
        unsigned length = 2 + random.Below(4) + random.Below(5);
        // The size minus one leaves out the string's terminating zero, so only letters are chosen.
        for (unsigned k = 0; k < length; ++k) word.push_back(kLetters[random.Below(sizeof kLetters - 1)]);
        words.push_back(word);
    }
    return words;
}

constexpr const char* kKeywords[] = {"PRINT", "GOTO", "GOSUB", "IF", "THEN", "FOR", "NEXT", "POKE",
                                     "PEEK(", "HTAB", "VTAB", "INPUT", "REM", "RETURN", "DIM", "HOME"};

void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// One paragraph of prose: sentences of skewed words, lines of about 60 characters.
void Paragraph(Bytes& out, Random& random, const std::vector<std::string>& words) {
    unsigned sentences = 2 + random.Below(6);
    std::size_t line = 0;
    for (unsigned s = 0; s < sentences; ++s) {
        unsigned count = 4 + random.Below(14);
        for (unsigned w = 0; w < count; ++w) {
            std::string word = words[random.Skewed(static_cast<unsigned>(words.size()))];
            // Words hold only lowercase letters from kLetters, so this shift turns the first
            // letter into its capital.
            if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            if (w + 1 == count) word += random.Below(5) == 0 ? "?" : ".";
            else if (random.Below(9) == 0) word += ",";
            // Breaks the line with a CR instead of a space once the word would pass 62 characters;
            // since the longest word with its mark is 10 characters, line length stays within that
            // bound.
            if (line + word.size() > 62) {
                out.push_back(CR);
                line = 0;
            } else if (line > 0) {
                out.push_back(' ');
                ++line;
            }
            Append(out, word);
            line += word.size();
        }
    }
    // Two CRs end the paragraph: the last line, then an empty line between paragraphs.
    out.push_back(CR);
    out.push_back(CR);
}

// A few lines of a BASIC-like listing with rising line numbers.
void Listing(Bytes& out, Random& random, const std::vector<std::string>& words, unsigned& number) {
    unsigned lines = 3 + random.Below(20);
    for (unsigned l = 0; l < lines; ++l) {
        number += 10;
        std::string text = std::to_string(number) + " ";
        unsigned statements = 1 + random.Below(3);
        for (unsigned s = 0; s < statements; ++s) {
            if (s > 0) text += ": ";
            text += kKeywords[random.Skewed(16)];
            text += " ";
            switch (random.Below(4)) {
                case 0: text += std::to_string(random.Skewed(4096)); break;
                case 1: text += "\"" + words[random.Skewed(static_cast<unsigned>(words.size()))] + "\""; break;
                // A string variable from A$ to F$.
                case 2: text += static_cast<char>('A' + random.Below(6)); text += "$"; break;
                // An assignment such as X = 200, the value from 0 to 255.
                default: text += static_cast<char>('A' + random.Below(26)); text += " = " + std::to_string(random.Below(256));
            }
        }
        Append(out, text);
        out.push_back(CR);
    }
}

// Common 6502 opcodes with their operand lengths.
struct Opcode {
    std::uint8_t code;
    std::uint8_t operand;
};
constexpr Opcode kOpcodes[] = {
    {0xA9, 1}, {0xA5, 1}, {0xAD, 2}, {0x85, 1}, {0x8D, 2}, {0xA2, 1}, {0xA0, 1}, {0xB1, 1}, {0x91, 1},
    {0xC9, 1}, {0xD0, 1}, {0xF0, 1}, {0x90, 1}, {0xB0, 1}, {0x20, 2}, {0x4C, 2}, {0x60, 0}, {0xE8, 0},
    {0xC8, 0}, {0xCA, 0}, {0x88, 0}, {0x18, 0}, {0x38, 0}, {0x69, 1}, {0xE9, 1}, {0x29, 1}, {0x09, 1},
    {0x0A, 0}, {0x4A, 0}, {0x48, 0}, {0x68, 0}, {0xBD, 2}, {0x9D, 2}, {0xE6, 1}, {0xAA, 0}, {0xA8, 0},
};

// One instruction with a skewed choice of opcode and operand.
void Instruction(Bytes& out, Random& random, const std::uint16_t* routines) {
    const Opcode& op = kOpcodes[random.Skewed(sizeof kOpcodes / sizeof kOpcodes[0])];
    out.push_back(op.code);
    // These two opcodes take their two-byte target from routines, so the same few addresses recur
    // as they do in real code; other two-byte operands fall in 0x2000 to 0x23FF.
    if (op.code == 0x20 || op.code == 0x4C) {
        std::uint16_t target = routines[random.Skewed(24)];
        // Low byte first, then high byte.
        out.push_back(static_cast<std::uint8_t>(target));
        out.push_back(static_cast<std::uint8_t>(target >> 8));
    } else if (op.operand == 2) {
        std::uint16_t address = static_cast<std::uint16_t>(0x2000 + random.Skewed(0x400));
        out.push_back(static_cast<std::uint8_t>(address));
        out.push_back(static_cast<std::uint8_t>(address >> 8));
    } else if (op.operand == 1) {
        out.push_back(static_cast<std::uint8_t>(random.Skewed(256)));
    }
}

// Code repeats itself: most of it is a few dozen idioms (short instruction
// sequences) used again and again, with fresh instructions between them.
void MachineCode(Bytes& out, Random& random, std::size_t size) {
    std::uint16_t routines[24];
    // Addresses from 0x0800 to 0x37FF, then the first two are fixed as noted.
    for (auto& routine : routines) routine = static_cast<std::uint16_t>(0x0800 + random.Below(0x3000));
    routines[0] = 0xFDED;  // the monitor's character output
    routines[1] = 0xFC58;  // and its clear screen
    // 48 idioms of 3 to 10 instructions each, made once per piece and then copied many times.
    std::vector<Bytes> idioms(48);
    for (Bytes& idiom : idioms) {
        unsigned count = 3 + random.Below(8);
        for (unsigned i = 0; i < count; ++i) Instruction(idiom, random, routines);
    }
    // end counts from the current size because out already holds earlier pieces; the last idiom
    // may run past it, and resize trims the piece to exactly size bytes.
    const std::size_t end = out.size() + size;
    while (out.size() < end) {
        // One time in three a fresh instruction, otherwise a copy of a skewed choice of idiom.
        if (random.Below(3) == 0) {
            Instruction(out, random, routines);
        } else {
            const Bytes& idiom = idioms[random.Skewed(48)];
            out.insert(out.end(), idiom.begin(), idiom.end());
        }
    }
    out.resize(end);
}

void DataTable(Bytes& out, Random& random, std::size_t size) {
    // A step of 0 gives a run of one value; steps 1 to 3 give rising ramps that wrap at 256
    // through the byte cast.
    unsigned step = random.Below(4);
    unsigned value = random.Below(256);
    for (std::size_t i = 0; i < size; ++i) {
        // One byte in eight restarts the ramp at a new skewed value.
        if (random.Below(8) == 0) value = random.Skewed(256);
        out.push_back(static_cast<std::uint8_t>(value));
        value += step;
    }
}

void Fill(Bytes& out, Random& random, std::size_t size) {
    static constexpr std::uint8_t kFills[] = {0x00, 0x00, 0x00, 0xFF, 0xA0, 0xE5};
    // Zero is listed three times, so half of all fills are zero bytes.
    out.insert(out.end(), size, kFills[random.Below(sizeof kFills)]);
}

void Noise(Bytes& out, Random& random, std::size_t size) {
    // The top byte of each 64-bit output.
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(random.Next() >> 56));
}

}  // namespace

Bytes TextLike(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    const std::vector<std::string> words = Vocabulary(random, 3000);
    Bytes out;
    // Headroom for the last paragraph or listing, which usually overshoots size before resize cuts
    // it, possibly mid-line.
    out.reserve(size + 4096);
    unsigned number = 0;
    while (out.size() < size) {
        if (random.Below(4) == 0) {
            Listing(out, random, words, number);
        } else {
            Paragraph(out, random, words);
        }
    }
    out.resize(size);
    return out;
}

Bytes BinaryLike(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size + 8192);
    while (out.size() < size) {
        // Pieces of 256 to 8447 bytes; of 20 kinds, 11 go to code, 4 to tables, 3 to fills of half
        // the piece length and 2 to noise.
        const std::size_t piece = 256 + random.Below(8192);
        const unsigned kind = random.Below(20);
        if (kind < 11) {
            MachineCode(out, random, piece);
        } else if (kind < 15) {
            DataTable(out, random, piece);
        } else if (kind < 18) {
            Fill(out, random, piece / 2);
        } else {
            Noise(out, random, piece);
        }
    }
    out.resize(size);
    return out;
}

Bytes Collection(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size);
    // Each member gets its own seed, seed * 1000 + 1, + 2 and so on, so members differ from one
    // another and between collections of different seeds.
    std::uint64_t member = seed * 1000;
    while (out.size() < size) {
        // 2048 + 0 to 255 KB, so 2 KB to 257 KB, cut to what is left, so the output ends at
        // exactly size bytes without trimming.
        const std::size_t length = std::min<std::size_t>(2048 + random.Skewed(256) * 1024, size - out.size());
        const Bytes piece = random.Below(2) == 0 ? TextLike(length, ++member) : BinaryLike(length, ++member);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

}  // namespace tarlo::bench
