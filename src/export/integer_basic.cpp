// Integer BASIC listings: lines by their length bytes, tokens spelled from
// the token table, numbers from their stored values, strings and REM text.
#include "export/integer_basic.h"

#include <algorithm>
#include <array>

#include "export/basic_listing.h"

namespace tarlo {
namespace {

// The last byte of every well-formed line; the length byte at the line's start is what locates the
// next line.
constexpr onebyt kLineEnd = 0x01;
// Both are tokens, each spelled as a quote mark; the bytes between them are written as characters.
constexpr onebyt kOpenString = 0x28;
constexpr onebyt kCloseString = 0x29;
constexpr onebyt kRem = 0x5D;
constexpr std::size_t kShortestLine = 4;  // length, line number, end byte

// Indexed directly by the byte, $00-$7F. Several tokens share a spelling (five separate commas,
// for example), and $01 is empty because it only ends a line.
constexpr std::array<std::string_view, 0x80> kTokens = {
    "HIMEM:", "",       "_",      ":",      "LOAD",  "SAVE",   "CON",   "RUN",      // 00
    "RUN",    "DEL",    ",",      "NEW",    "CLR",   "AUTO",   ",",     "MAN",      // 08
    "HIMEM:", "LOMEM:", "+",      "-",      "*",     "/",      "=",     "#",        // 10
    ">=",     ">",      "<=",     "<>",     "<",     "AND",    "OR",    "MOD",      // 18
    "^",      "+",      "(",      ",",      "THEN",  "THEN",   ",",     ",",        // 20
    "\"",     "\"",     "(",      "!",      "!",     "(",      "PEEK",  "RND",      // 28
    "SGN",    "ABS",    "PDL",    "RNDX",   "(",     "+",      "-",     "NOT",      // 30
    "(",      "=",      "#",      "LEN(",   "ASC(",  "SCRN(",  ",",     "(",        // 38
    "$",      "$",      "(",      ",",      ",",     ";",      ";",     ";",        // 40
    ",",      ",",      ",",      "TEXT",   "GR",    "CALL",   "DIM",   "DIM",      // 48
    "TAB",    "END",    "INPUT",  "INPUT",  "INPUT", "FOR",    "=",     "TO",       // 50
    "STEP",   "NEXT",   ",",      "RETURN", "GOSUB", "REM",    "LET",   "GOTO",     // 58
    "IF",     "PRINT",  "PRINT",  "PRINT",  "POKE",  ",",      "COLOR=", "PLOT",    // 60
    ",",      "HLIN",   ",",      "AT",     "VLIN",  ",",      "AT",    "VTAB",     // 68
    "=",      "=",      ")",      ")",      "LIST",  ",",      "LIST",  "POP",      // 70
    "NODSP",  "DSP",    "NOTRACE", "DSP",   "DSP",   "TRACE",  "PR#",   "IN#",      // 78
};
// Pins the last entry and REM's, so a table shifted by an added or dropped entry fails to compile.
static_assert(kTokens[0x7F] == "IN#" && kTokens[kRem] == "REM");

bool IsLetter(onebyt c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(onebyt c) { return c >= '0' && c <= '9'; }

// The tokens of one line, between its line number and its end byte.
void ListLine(ListingWriter& writer, const onebyt* text, std::size_t length) {
    enum class Mode { kCode, kString, kRem } mode = Mode::kCode;
    bool in_name = false;  // the last character began or continued a name
    for (std::size_t i = 0; i < length; ++i) {
        const onebyt byte = text[i];
        if (mode == Mode::kRem) {
            writer.Character(byte);
            continue;
        }
        if (mode == Mode::kString) {
            if (byte == kCloseString) {
                // The closing quote token is written bare, with no space before it.
                writer.Symbol(kTokens[kCloseString]);
                mode = Mode::kCode;
            } else {
                writer.Character(byte);
            }
            continue;
        }
        if (byte < 0x80) {
            const std::string_view spelling = kTokens[byte];
            // The first character decides the spacing: "PRINT" is spaced as a keyword, while "<="
            // or "(" stands bare. An empty spelling goes to Symbol, which writes nothing.
            if (!spelling.empty() && IsLetter(static_cast<onebyt>(spelling[0]))) {
                writer.Keyword(spelling);
            } else {
                writer.Symbol(spelling);
            }
            if (byte == kOpenString) mode = Mode::kString;
            if (byte == kRem) mode = Mode::kRem;
            // A token ends any variable name, so a digit right after it is read as a stored
            // number.
            in_name = false;
            continue;
        }
        const onebyt c = byte & 0x7F;
        // A high-bit digit outside a name marks a stored number. The next two bytes hold its
        // value, low byte first, and only the value is written: B1 E8 03 lists as 1000. With fewer
        // than 3 bytes left in the line, the digit is written as a plain character.
        if (IsDigit(c) && !in_name && length - i >= 3) {
            writer.Number(text[i + 1] | text[i + 2] << 8);
            i += 2;
            continue;
        }
        writer.Character(byte);
        // A letter starts a name and a digit continues one, so the 1 of A1 stays a character and
        // is not read as a stored number.
        in_name = IsLetter(c) || (in_name && IsDigit(c));
    }
}

// Writes the words as the listing's last line and keeps them in result.damage; each caller leaves
// its loop right after.
void Damage(ExportResult& result, ListingWriter& writer, std::string words) {
    writer.NoteLine(words);
    result.damage = std::move(words);
}

}  // namespace

// Bytes from $80 up are characters, not tokens, so they get an empty view.
std::string_view IntegerBasicToken(onebyt token) { return token < 0x80 ? kTokens[token] : std::string_view(); }

ExportResult ListIntegerBasic(std::span<const onebyt> program) {
    ExportResult result(Converter::kIntegerBasic);
    ListingWriter writer(result.bytes);
    result.bytes.reserve(program.size() * 2);
    const std::size_t size = program.size();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = program[at];
        // A length below 4 cannot hold the length byte, the line number and the end byte; a length
        // of 0 would also leave at unchanged and loop forever.
        if (length < kShortestLine) {
            Damage(result, writer, "the line chain breaks at offset " + std::to_string(at));
            break;
        }
        // Fewer than 3 bytes are left, so the line number cannot be read.
        if (size - at < 3) {
            Damage(result, writer, "the line at offset " + std::to_string(at) + " has no end");
            break;
        }
        writer.StartLine(program[at + 1] | program[at + 2] << 8);
        const onebyt* text = program.data() + at + 3;
        // Checked after StartLine, so the damaged line still shows its number. The length test
        // comes first, so the end byte is only read inside the span.
        if (length > size - at || program[at + length - 1] != kLineEnd) {
            // Lists from after the line number up to the line's stated end or the file's end,
            // whichever comes first, including a last byte that is not $01.
            ListLine(writer, text, std::min(length, size - at) - 3);
            writer.EndLine();
            Damage(result, writer, "the line at offset " + std::to_string(at) + " has no end");
            break;
        }
        // length - 4 leaves out the length byte, the two number bytes and the $01; for example,
        // length 7 gives 3 bytes of tokens.
        ListLine(writer, text, length - 4);
        writer.EndLine();
        // Each line advances at least 4 bytes, so the loop always reaches the file's end.
        at += length;
    }
    return result;
}

}  // namespace tarlo
