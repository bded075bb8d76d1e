// Applesoft BASIC listings: the line chain followed from pointer to pointer,
// tokens spelled from the keyword table, strings, REM and DATA text as stored.
#include "export/applesoft.h"

#include <array>
#include <cstring>

#include "export/basic_listing.h"

namespace tarlo {
namespace {

// In code, every byte from $80 up is a token; lower bytes go out as characters, and the opening
// quote switches to string mode.
constexpr onebyt kFirstToken = 0x80;
constexpr onebyt kData = 0x83;
constexpr onebyt kRem = 0xB2;
constexpr onebyt kQuote = '"';

// Indexed by token - $80, so its 107 entries cover $80-$EA; the hex in each row's trailing comment
// is the token of that row's first entry.
constexpr std::array<std::string_view, 0xEB - kFirstToken> kKeywords = {
    "END",    "FOR",     "NEXT",   "DATA",   "INPUT",  "DEL",     "DIM",    "READ",    // 80
    "GR",     "TEXT",    "PR#",    "IN#",    "CALL",   "PLOT",    "HLIN",   "VLIN",    // 88
    "HGR2",   "HGR",     "HCOLOR=", "HPLOT", "DRAW",   "XDRAW",   "HTAB",   "HOME",    // 90
    "ROT=",   "SCALE=",  "SHLOAD", "TRACE",  "NOTRACE", "NORMAL", "INVERSE", "FLASH",  // 98
    "COLOR=", "POP",     "VTAB",   "HIMEM:", "LOMEM:", "ONERR",   "RESUME", "RECALL",  // A0
    "STORE",  "SPEED=",  "LET",    "GOTO",   "RUN",    "IF",      "RESTORE", "&",      // A8
    "GOSUB",  "RETURN",  "REM",    "STOP",   "ON",     "WAIT",    "LOAD",   "SAVE",    // B0
    "DEF",    "POKE",    "PRINT",  "CONT",   "LIST",   "CLEAR",   "GET",    "NEW",     // B8
    "TAB(",   "TO",      "FN",     "SPC(",   "THEN",   "AT",      "NOT",    "STEP",    // C0
    "+",      "-",       "*",      "/",      "^",      "AND",     "OR",     ">",       // C8
    "=",      "<",       "SGN",    "INT",    "ABS",    "USR",     "FRE",    "SCRN(",   // D0
    "PDL",    "POS",     "SQR",    "RND",    "LOG",    "EXP",     "COS",    "SIN",     // D8
    "TAN",    "ATN",     "PEEK",   "LEN",    "STR$",   "VAL",     "ASC",    "CHR$",    // E0
    "LEFT$",  "RIGHT$",  "MID$",                                                       // E8
};
// Pins the last entry and one in the middle, so an entry dropped or added before $D1 shifts "<"
// and fails to compile.
static_assert(kKeywords.back() == "MID$" && kKeywords[0xD1 - kFirstToken] == "<");

// A token byte past the table ($EB-$FF), shown as "{$EB}".
void UnknownToken(ListingWriter& writer, onebyt token) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Five characters and no terminating zero, hence the explicit length: token $F3 is written as
    // "{$F3}".
    const char spelling[] = {'{', '$', kHex[token >> 4], kHex[token & 15], '}'};
    writer.Keyword(std::string_view(spelling, sizeof spelling));
}

// The bytes of one line, between its line number and its 0 byte.
void ListLine(ListingWriter& writer, const onebyt* text, std::size_t length) {
    // Inside a string, a REM or a DATA, every byte is written as a character, even from $80 up, so
    // no keyword is spelled there. REM lasts to the line's end, a string to its closing quote, and
    // DATA to a colon outside quotes.
    enum class Mode { kCode, kString, kRem, kData } mode = Mode::kCode;
    // Lets a colon inside a quoted DATA item stay part of the data. It is reset at each DATA
    // token, because one line can hold several.
    bool data_quoted = false;
    for (std::size_t i = 0; i < length; ++i) {
        const onebyt byte = text[i];
        switch (mode) {
        case Mode::kCode:
            if (byte >= kFirstToken) {
                if (byte < kFirstToken + kKeywords.size()) {
                    writer.Keyword(kKeywords[byte - kFirstToken]);
                } else {
                    UnknownToken(writer, byte);
                }
                if (byte == kRem) mode = Mode::kRem;
                if (byte == kData) {
                    mode = Mode::kData;
                    data_quoted = false;
                }
            } else {
                writer.Character(byte);
                if (byte == kQuote) mode = Mode::kString;
            }
            break;
        case Mode::kString:
            writer.Character(byte);
            if (byte == kQuote) mode = Mode::kCode;
            break;
        case Mode::kRem:
            writer.Character(byte);
            break;
        case Mode::kData:
            writer.Character(byte);
            if (byte == kQuote) data_quoted = !data_quoted;
            if (byte == ':' && !data_quoted) mode = Mode::kCode;
            break;
        }
    }
}

// Writes the words as the listing's last line and keeps the same words in result.damage; each
// caller leaves its loop right after, so at most one such line is written.
void Damage(ExportResult& result, ListingWriter& writer, std::string words) {
    writer.NoteLine(words);
    result.damage = std::move(words);
}

}  // namespace

std::string_view ApplesoftKeyword(onebyt token) {
    // Uses the same range test as ListLine: bytes $EB-$FF give an empty view here, though the
    // listing writes them as {$xx}.
    if (token < kFirstToken || token >= kFirstToken + kKeywords.size()) return {};
    return kKeywords[token - kFirstToken];
}

ExportResult ListApplesoft(std::span<const onebyt> program, std::uint32_t load_address) {
    ExportResult result(Converter::kApplesoft);
    ListingWriter writer(result.bytes);
    // Room for a listing about twice the program's size, since one-byte tokens grow into keyword
    // spellings; a longer listing just grows the string.
    result.bytes.reserve(program.size() * 2);
    const std::size_t size = program.size();
    // Signed, so next - load can fall below zero when a pointer is smaller than the load address;
    // such a target then fails the range checks.
    std::int64_t load = load_address == 0 ? 0x0801 : load_address;
    bool first = true;
    std::size_t at = 0;
    // A pass needs 2 bytes for the next pointer. A pointer that lands on the file's end, or one
    // byte short of it, ends the loop with no damage line.
    while (size - at >= 2) {
        const unsigned next = program[at] | program[at + 1] << 8;
        if (next == 0) break;
        // The pointer's 2 bytes are there, but the line number's 2 are not.
        if (size - at < 4) {
            Damage(result, writer, "the line at offset " + std::to_string(at) + " has no end");
            break;
        }
        writer.StartLine(program[at + 2] | program[at + 3] << 8);
        const onebyt* text = program.data() + at + 4;
        // memchr searches only to the file's end, so a line without its 0 byte is caught here and
        // nothing is read past the span.
        const auto* zero = static_cast<const onebyt*>(std::memchr(text, 0, size - at - 4));
        if (zero == nullptr) {
            ListLine(writer, text, size - at - 4);
            writer.EndLine();
            Damage(result, writer, "the line at offset " + std::to_string(at) + " has no end");
            break;
        }
        ListLine(writer, text, static_cast<std::size_t>(zero - text));
        writer.EndLine();
        // The offset just past the 0 byte, where the next line starts if the lines are packed back
        // to back.
        const auto line_end = static_cast<std::int64_t>(zero + 1 - program.data());
        std::int64_t target = next - load;
        // If the first pointer does not land between its own line's end and the file's end, the
        // load address becomes whatever makes it land on line_end. For example, a first line
        // ending at offset 6 with pointer $4007 gives load $4001, and later lines are checked
        // against that.
        if (first && (target < line_end || target > static_cast<std::int64_t>(size))) {
            load = next - line_end;
            target = line_end;
        }
        first = false;
        // Each later target must be at or past line_end. Every step therefore advances at least 5
        // bytes (pointer, number, 0 byte), so a chain that loops is reported instead of listed
        // forever.
        if (target < line_end || target > static_cast<std::int64_t>(size)) {
            Damage(result, writer, "the line chain breaks at offset " + std::to_string(at));
            break;
        }
        at = static_cast<std::size_t>(target);
    }
    return result;
}

}  // namespace tarlo
