// BASIC programs for the listing tests, tokenized here from listings as the
// Apple II's own BASICs store them, with the token tables written out anew
// from the format's facts (not taken from the code under test).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.h"
#include "support/codec_bytes.h"

namespace fixture {

// The Applesoft keywords from $80 on, and the Integer BASIC tokens from $00
// on ("" for $01, which ends a line).
const std::vector<std::string>& ApplesoftKeywords();
const std::vector<std::string>& IntegerBasicTokens();

// An Applesoft program of these lines (number, stored bytes) as SAVE writes
// it from load_address: next-line pointers, numbers, bytes, 0; then a zero
// pointer. The offset of each line is appended to offsets when given.
Bytes ApplesoftProgram(const std::vector<std::pair<unsigned, Bytes>>& lines, unsigned load_address = 0x0801,
                       std::vector<std::size_t>* offsets = nullptr);

// A listing, one "NUMBER TEXT" line per line, tokenized as Applesoft does:
// the longest keyword at each place outside strings, REM and DATA text, and
// spaces there dropped; other bytes (those from $80 too) stored as they are.
Bytes TokenizeApplesoft(std::string_view listing, unsigned load_address = 0x0801);

// An Integer BASIC line: length byte, number, bytes, $01.
Bytes IntegerBasicLine(unsigned number, const Bytes& tokens);

// A listing tokenized as Integer BASIC does, each spelling by its first code
// in the table: characters with their high bits set, numbers as a digit
// byte and their 2-byte value, strings between $28 and $29, REM text to the
// line's end; spaces outside strings and REM dropped.
Bytes TokenizeIntegerBasic(std::string_view listing);

}  // namespace fixture
