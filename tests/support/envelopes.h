// Envelopes around a NuFX archive for the tests: Binary II member headers,
// MacBinary headers, a program in front of the archive, and the archive
// wrapped in each of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "nufx/format.h"

namespace fixture {

// The bytes padded with zeros to a whole number of 128-byte blocks.
std::string Padded(std::string bytes);

// A Binary II header for a member of the given type and length.
std::string BinaryIIHeader(const std::string& name, tarlo::onebyt type, std::size_t length, int files_to_follow);

// A MacBinary II header, or with second_version false one of the first
// version, whose bytes 99 to 125 are zero.
std::string MacBinaryHeader(const std::string& name, std::size_t data_length, std::size_t fork_length,
                            bool second_version = true);

// Something like an Apple IIgs program: 6,000 bytes that hold the master
// signature with a wrong CRC, which a scan must pass over.
std::string Program();

struct Wrapped {
    const char* label;
    std::string bytes;
    long start;            // where the archive starts in the file
    const char* envelope;  // what the full listing calls the envelope
};

// The archive in every envelope a reader finds it in: Binary II (alone and
// followed by another member), MacBinary II and the other files first,
// then those a writer leaves alone.
std::vector<Wrapped> Envelopes(const std::string& archive);

}  // namespace fixture
