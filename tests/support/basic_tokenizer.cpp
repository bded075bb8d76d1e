// The test tokenizers for Applesoft and Integer BASIC listings.
#include "support/basic_tokenizer.h"

#include <sstream>
#include <stdexcept>

namespace fixture {
namespace {

// Splits the table on whitespace. "(none)" becomes an empty string, which keeps later indexes
// aligned with their codes; LongestMatch skips empty entries, so such a slot never matches.
std::vector<std::string> Words(const char* table) {
    std::vector<std::string> words;
    std::istringstream in(table);
    for (std::string word; in >> word;) words.push_back(word == "(none)" ? "" : word);
    return words;
}

// The longest spelling in table that text starts with at, or -1.
int LongestMatch(const std::vector<std::string>& table, std::string_view text, std::size_t at) {
    // Only a strictly longer spelling replaces best, so among equal spellings the lowest index
    // wins; at "HGR2", both HGR and HGR2 match and HGR2 is chosen.
    int best = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& word = table[i];
        if (word.empty() || text.substr(at, word.size()) != word) continue;
        if (best < 0 || word.size() > table[static_cast<std::size_t>(best)].size()) best = static_cast<int>(i);
    }
    return best;
}

// Each line of a listing as its number and the text after the space.
std::vector<std::pair<unsigned, std::string_view>> Lines(std::string_view listing) {
    std::vector<std::pair<unsigned, std::string_view>> lines;
    // The number is the text up to the first space, read with stoul, so an empty line or one not
    // starting with a digit throws. A final newline adds no empty line, because the loop stops
    // once nothing is left. The views returned point into the caller's listing.
    while (!listing.empty()) {
        std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        std::size_t digits = line.find(' ');
        if (digits == std::string_view::npos) digits = line.size();
        const unsigned number = static_cast<unsigned>(std::stoul(std::string(line.substr(0, digits))));
        lines.emplace_back(number, digits < line.size() ? line.substr(digits + 1) : std::string_view());
    }
    return lines;
}

tarlo::onebyt Byte(char c) { return static_cast<tarlo::onebyt>(c); }
// Sets bit 7, the form in which Integer BASIC stores characters.
tarlo::onebyt High(char c) { return static_cast<tarlo::onebyt>(Byte(c) | 0x80); }

}  // namespace

const std::vector<std::string>& ApplesoftKeywords() {
    // Built once on first use; entry i stands for token 0x80 + i.
    static const std::vector<std::string> keywords = Words(
        "END FOR NEXT DATA INPUT DEL DIM READ GR TEXT PR# IN# CALL PLOT HLIN VLIN "
        "HGR2 HGR HCOLOR= HPLOT DRAW XDRAW HTAB HOME ROT= SCALE= SHLOAD TRACE NOTRACE NORMAL INVERSE FLASH "
        "COLOR= POP VTAB HIMEM: LOMEM: ONERR RESUME RECALL STORE SPEED= LET GOTO RUN IF RESTORE & "
        "GOSUB RETURN REM STOP ON WAIT LOAD SAVE DEF POKE PRINT CONT LIST CLEAR GET NEW "
        "TAB( TO FN SPC( THEN AT NOT STEP + - * / ^ AND OR > "
        "= < SGN INT ABS USR FRE SCRN( PDL POS SQR RND LOG EXP COS SIN "
        "TAN ATN PEEK LEN STR$ VAL ASC CHR$ LEFT$ RIGHT$ MID$");
    return keywords;
}

const std::vector<std::string>& IntegerBasicTokens() {
    static const std::vector<std::string> tokens = Words(
        "HIMEM: (none) _ : LOAD SAVE CON RUN RUN DEL , NEW CLR AUTO , MAN "
        "HIMEM: LOMEM: + - * / = # >= > <= <> < AND OR MOD "
        "^ + ( , THEN THEN , , \" \" ( ! ! ( PEEK RND "
        "SGN ABS PDL RNDX ( + - NOT ( = # LEN( ASC( SCRN( , ( "
        "$ $ ( , , ; ; ; , , , TEXT GR CALL DIM DIM "
        "TAB END INPUT INPUT INPUT FOR = TO STEP NEXT , RETURN GOSUB REM LET GOTO "
        "IF PRINT PRINT PRINT POKE , COLOR= PLOT , HLIN , AT VLIN , AT VTAB "
        "= = ) ) LIST , LIST POP NODSP DSP NOTRACE DSP DSP TRACE PR# IN#");
    return tokens;
}

Bytes ApplesoftProgram(const std::vector<std::pair<unsigned, Bytes>>& lines, unsigned load_address,
                       std::vector<std::size_t>* offsets) {
    Bytes program;
    for (const auto& [number, text] : lines) {
        if (offsets != nullptr) offsets->push_back(program.size());
        // The next-line pointer is the address where the following line starts: load address,
        // bytes so far, 4 header bytes, the text and its 0. A first line of 5 text bytes at 0x0801
        // points to 0x0801 + 4 + 5 + 1 = 0x080B.
        const unsigned next = load_address + static_cast<unsigned>(program.size() + 4 + text.size() + 1);
        program.insert(program.end(), {static_cast<tarlo::onebyt>(next), static_cast<tarlo::onebyt>(next >> 8),
                                       static_cast<tarlo::onebyt>(number), static_cast<tarlo::onebyt>(number >> 8)});
        program.insert(program.end(), text.begin(), text.end());
        program.push_back(0);
    }
    // The zero pointer after the last line ends the program.
    program.insert(program.end(), {0, 0});
    return program;
}

Bytes TokenizeApplesoft(std::string_view listing, unsigned load_address) {
    const std::vector<std::string>& keywords = ApplesoftKeywords();
    std::vector<std::pair<unsigned, Bytes>> lines;
    for (const auto& [number, text] : Lines(listing)) {
        Bytes stored;
        // Code mode tokenizes and drops spaces. A quote enters string mode until the next quote.
        // REM switches to a mode that is never left, so the rest of the line is stored as it is.
        // DATA text stays literal until a colon outside quotes.
        enum class Mode { kCode, kString, kRem, kData } mode = Mode::kCode;
        bool data_quoted = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (mode == Mode::kCode) {
                if (c == ' ') continue;
                const int keyword = LongestMatch(keywords, text, i);
                if (keyword >= 0) {
                    stored.push_back(static_cast<tarlo::onebyt>(0x80 + keyword));
                    // The loop adds one more, so this lands just past the keyword.
                    i += keywords[static_cast<std::size_t>(keyword)].size() - 1;
                    if (keywords[static_cast<std::size_t>(keyword)] == "REM") mode = Mode::kRem;
                    if (keywords[static_cast<std::size_t>(keyword)] == "DATA") mode = Mode::kData;
                    data_quoted = false;
                    continue;
                }
                // The quote itself is stored by the push at the end of the loop.
                if (c == '"') mode = Mode::kString;
            } else if (mode == Mode::kString) {
                if (c == '"') mode = Mode::kCode;
            } else if (mode == Mode::kData) {
                if (c == '"') data_quoted = !data_quoted;
                if (c == ':' && !data_quoted) mode = Mode::kCode;
            }
            stored.push_back(Byte(c));
        }
        lines.emplace_back(number, std::move(stored));
    }
    return ApplesoftProgram(lines, load_address);
}

Bytes IntegerBasicLine(unsigned number, const Bytes& tokens) {
    // The length counts its own byte, two number bytes, the tokens and the closing $01, and it
    // must fit in one byte; two tokens give 6.
    const std::size_t length = 3 + tokens.size() + 1;
    if (length > 255) throw std::length_error("an Integer BASIC line is at most 255 bytes");
    Bytes line;
    line.reserve(length);
    line.push_back(static_cast<tarlo::onebyt>(length));
    line.push_back(static_cast<tarlo::onebyt>(number));
    line.push_back(static_cast<tarlo::onebyt>(number >> 8));
    line.insert(line.end(), tokens.begin(), tokens.end());
    line.push_back(0x01);
    return line;
}

Bytes TokenizeIntegerBasic(std::string_view listing) {
    const std::vector<std::string>& table = IntegerBasicTokens();
    Bytes program;
    for (const auto& [number, text] : Lines(listing)) {
        Bytes tokens;
        bool in_name = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A space ends a name, so letters after it are matched against keywords again.
            if (c == ' ') {
                in_name = false;
                continue;
            }
            if (c == '"') {
                // The closing quote is skipped when the loop's own step moves past it; an unclosed
                // string runs to the line's end.
                tokens.push_back(0x28);
                for (++i; i < text.size() && text[i] != '"'; ++i) tokens.push_back(High(text[i]));
                tokens.push_back(0x29);
                in_name = false;
                continue;
            }
            // REM is recognised from its letters before any other check, and the rest of the line
            // is stored as high-bit text.
            if (text.substr(i, 3) == "REM") {
                tokens.push_back(0x5D);
                for (i += 3; i < text.size(); ++i) tokens.push_back(High(text[i]));
                break;
            }
            // A digit outside a name starts a number: its own high-bit byte, then the value low
            // byte first. "10" gives 0xB1, 0x0A, 0x00. A digit inside a name is handled below as
            // part of the name.
            if (c >= '0' && c <= '9' && !in_name) {
                std::size_t end = i;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                const unsigned value = static_cast<unsigned>(std::stoul(std::string(text.substr(i, end - i))));
                tokens.insert(tokens.end(), {High(c), static_cast<tarlo::onebyt>(value),
                                             static_cast<tarlo::onebyt>(value >> 8)});
                i = end - 1;
                continue;
            }
            if ((c >= 'A' && c <= 'Z') || (in_name && c >= '0' && c <= '9')) {
                // A keyword wins over a name's first letter, as the BASIC's own parser has it.
                const int token = in_name ? -1 : LongestMatch(table, text, i);
                if (token < 0) {
                    tokens.push_back(High(c));
                    in_name = true;
                    continue;
                }
            }
            // Everything else, including a letter that starts a keyword, must match the table or
            // the listing is rejected.
            const int token = LongestMatch(table, text, i);
            if (token < 0) throw std::invalid_argument("no Integer BASIC token for " + std::string(text.substr(i)));
            // The token byte is the table index, which LongestMatch picks as the first of equal
            // spellings.
            tokens.push_back(static_cast<tarlo::onebyt>(token));
            i += table[static_cast<std::size_t>(token)].size() - 1;
            in_name = false;
        }
        const Bytes line = IntegerBasicLine(number, tokens);
        program.insert(program.end(), line.begin(), line.end());
    }
    return program;
}

}  // namespace fixture
