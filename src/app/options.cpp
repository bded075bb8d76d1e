// GetDefaults: the defaults, then TARLOOPT, then the suboption letters; and
// the long options before the option word.
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal.h"
#include "base/printable.h"
#include "host/names.h"
#include "nufx/tables.h"
#include "ops/settings.h"

namespace tarlo {
namespace {

// Looks a three-letter type name up in FT; an unknown name changes nothing.
void LookUpFileType(const std::string& name) {
    // A linear search made case-insensitive by strcasecmp, so "src" and "SRC" find the same entry;
    // the first match's index becomes the default file type.
    for (std::size_t index = 0; index < kFTSize; ++index) {
        if (strcasecmp(FT[index], name.c_str()) == 0) {
            settings.defFileType = static_cast<fourbyt>(index);
            return;
        }
    }
}

// Reads text as sscanf's "%lx" does; leaves value alone without hex digits.
void ReadHex(const std::string& text, fourbyt& value) {
    // sscanf stops at the first non-hex character, so "00b0" gives 0xB0 and "0A/x" gives 0xA,
    // while "zz" leaves value as it was.
    unsigned long number;
    if (std::sscanf(text.c_str(), "%lx", &number) == 1) value = static_cast<fourbyt>(number);
}

// Whether key is one of the comma-separated words of value.
bool HasWord(const char* value, std::string_view key) {
    // For "verbose,lf" and key "lf", "verbose" fails and is dropped with its comma; then find
    // gives npos, which substr reads as the rest, and "lf" matches.
    std::string_view rest(value);
    while (true) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == key) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

// The container a disk-image format's name stands for; none for a name
// that is not one.
std::optional<ImageFormat> ImageFormatNamed(std::string_view format) {
    if (format == "po") return ImageFormat::kProdosOrder;
    if (format == "2mg") return ImageFormat::kTwoImg;
    if (format == "do") return ImageFormat::kDosOrder;
    return std::nullopt;
}

// The value of the key "image=", up to the next comma; a value that names
// no container ends the run.
void ReadImageFormat(const char* value) {
    // Only the first "image=" in value counts, wherever it appears, even inside a longer word.
    const int at = StrPos(value, "image=");
    if (at < 0) return;
    std::string_view format(value + at + std::strlen("image="));
    // For "files,image=2mg,lf" the format is "2mg"; with no comma after it, find gives npos and
    // the rest of value is kept.
    format = format.substr(0, format.find(','));
    const std::optional<ImageFormat> named = ImageFormatNamed(format);
    if (!named) {
        std::fprintf(stderr, "Error with 'image=%s' in TARLOOPT var: the formats are po, 2mg and do\n",
                     ShownName(format).c_str());
        Quit(-1);
    }
    settings.diskImages = *named;
}

void ApplyEnvironment(const char* value) {
    // The classic keys count wherever their text appears; the extension
    // keys only as whole words, so that "nolongnames" is not "longnames".
    if (StrPos(value, "nonverbose") >= 0) settings.verbose = 0;
    if (StrPos(value, "noninteractive") >= 0) settings.interact = 0;
    if (HasWord(value, "longnames")) settings.longNames = true;
    if (HasWord(value, "types")) settings.typeSuffixes = true;
    if (HasWord(value, "appledouble")) settings.appleDouble = true;
    if (HasWord(value, "prodos")) settings.prodosNames = true;
    if (HasWord(value, "lzw2")) settings.packLzw2 = true;
    if (HasWord(value, "salvage")) settings.salvage = true;
    if (HasWord(value, "lf")) settings.lfLineEnds = true;
    if (HasWord(value, "files")) settings.volumeFiles = true;

    ReadImageFormat(value);

    // Suboptions, read later by ApplySuboptions, override this value: TARLOOPT compress=5 with the
    // option word ac2 leaves packMethod 2.
    int at = StrPos(value, "compress=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("compress=");
        // Only an empty rest fails. atoi reads digits up to the first non-digit, so compress=5,lf
        // gives 5, and a rest with no leading digit gives 0.
        if (std::strlen(rest) < 1) {
            std::fprintf(stderr, "Error with 'compress=n' in TARLOOPT var\n");
            Quit(-1);
        }
        settings.packMethod = static_cast<std::int16_t>(std::atoi(rest));
    }
    at = StrPos(value, "type=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("type=");
        // Exactly three characters are taken, so type=SRC,aux=000a looks up SRC; a name that FT
        // lacks leaves the file type unchanged.
        if (std::strlen(rest) < 3) {
            std::fprintf(stderr, "Error with 'type=xxx' in TARLOOPT var\n");
            Quit(-1);
        }
        LookUpFileType(std::string(rest, 3));
    }
    at = StrPos(value, "aux=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("aux=");
        // Four characters are taken, as aux=000a gives 0x000A; fewer than four left in value end
        // the run.
        if (std::strlen(rest) < 4) {
            std::fprintf(stderr, "Error with 'aux=$xxxx' in TARLOOPT var\n");
            Quit(-1);
        }
        ReadHex(std::string(rest, 4), settings.defAuxType);
    }
}

// Up to count characters from the start of text.
std::string Take(const char* text, std::size_t count) { return std::string(text, strnlen(text, count)); }

// Letter 0 is the operation and is skipped, and an empty word runs no loop and returns 0. Each
// unknown letter is reported and counted, and the driver fails the run when the count is above 0.
int ApplySuboptions(const char* word) {
    int unknown = 0;
    std::size_t length = std::strlen(word);
    std::size_t i = length > 0 ? 1 : 0;
    while (i < length) {
        char letter = word[i++];
        int digits = 0;
        switch (letter) {
            case '+': settings.doExpand = 1; break;
            // Letters that take a number read the digits right after them: in "ac5v", c reads 5, i
            // moves past that one digit, and v comes next. A c with no digits sets method 0.
            case 'c':
                settings.packMethod = static_cast<std::int16_t>(OptNum(word + i, &digits));
                settings.dopack = 1;
                i += static_cast<std::size_t>(digits);
                break;
            case 'd': settings.diskData = 1; break;
            // f takes up to three letters of type name, then, only after a '/', up to four hex
            // digits of aux type, so "afSRC/00b0" sets both. At the word's end, word[i] is its
            // NUL.
            case 'f': {
                std::string type = Take(word + i, 3);
                LookUpFileType(type);
                i += type.size();
                if (word[i] == '/') {
                    ++i;
                    std::string aux = Take(word + i, 4);
                    ReadHex(aux, settings.defAuxType);
                    i += aux.size();
                }
                break;
            }
            case 'i': settings.interact = 1; break;
            case 'm': settings.doMessages = 1; break;
            case 'r': settings.doSubdir = 0; break;
            case 's':
                settings.packMethod = static_cast<std::int16_t>(OptNum(word + i, &digits));
                // s picks a method as c does but clears dopack, so data is stored under that
                // method number without being packed.
                settings.dopack = 0;
                i += static_cast<std::size_t>(digits);
                break;
            case 't':
                settings.transfrom = static_cast<std::int16_t>(OptNum(word + i, &digits));
                i += static_cast<std::size_t>(digits);
                break;
            case 'u':
                settings.dopack = 0;
                settings.packMethod = 0;
                break;
            case 'v': settings.verbose = 1; break;
            // These are accepted without a setting, so they are not counted as unknown.
            case 'a': case 'n': case 'w': case 'x': case 'z': break;  // read by the operations
            default:
                std::fprintf(stderr, "%s: unknown subopt '%c'\n", prgName, letter);
                ++unknown;
                break;
        }
    }
    return unknown;
}

// The long options that turn one thing on, by name.
struct Switch {
    std::string_view name;
    // A pointer to a bool member of LongOptions, which ParseLongOptions applies to its parsed
    // options with .*.
    bool LongOptions::*flag;
};

// lossless, help and version are matched apart from this table, as each needs handling of its own.
constexpr Switch kSwitches[] = {
    {"json", &LongOptions::json},
    {"longnames", &LongOptions::longNames},
    {"types", &LongOptions::typeSuffixes},
    {"appledouble", &LongOptions::appleDouble},
    {"prodos", &LongOptions::prodosNames},
    {"lzw2", &LongOptions::packLzw2},
    {"salvage", &LongOptions::salvage},
    {"lf", &LongOptions::lfLineEnds},
    {"files", &LongOptions::volumeFiles},
};

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += ShownName(text);
    quoted += '\'';
    return quoted;
}

}  // namespace

twobyt OptNum(const char* text, int* digits) {
    twobyt value = 0;
    int count = 0;
    // Reads only the leading digits: "12x" gives 12 with *digits 2, and text with no digit at its
    // start gives 0 with *digits 0.
    while (text[count] >= '0' && text[count] <= '9') {
        value = static_cast<twobyt>(value * 10 + (text[count] - '0'));
        ++count;
    }
    if (digits != nullptr) *digits = count;
    return value;
}

int StrPos(const char* text, const char* key) {
    const char* found = std::strstr(text, key);
    // The byte offset of the first match, or -1 when key is absent; callers add the key's length
    // to this offset to reach its value.
    return found == nullptr ? -1 : static_cast<int>(found - text);
}

int GetDefaults(const char* option_word, const char* tarloopt) {
    // The reset makes each call start from the defaults; ApplyLongOptions must come after it, or
    // this reset would undo its work.
    settings = Settings{};
    if (tarloopt != nullptr) ApplyEnvironment(tarloopt);
    return ApplySuboptions(option_word);
}

// Stops at the first word that is neither -C nor begins with --, and parse.next is that word's
// index, the option word, which the driver shifts to argv[1]. A word -- is consumed and ends the
// scan.
LongOptionsParse ParseLongOptions(int argc, char** argv) {
    LongOptionsParse parse;
    LongOptions& options = parse.options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        // Only the word "-C" itself: "-c", "C" and "-cv" still name create.
        if (word == "-C") {
            // A -C with no next word, or with an empty one, is an error; a later -C or --directory
            // replaces an earlier directory.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                parse.error = "option '-C' needs a directory";
                return parse;
            }
            options.directory = argv[++i];
            continue;
        }
        if (!word.starts_with("--")) break;

        const std::size_t equals = word.find('=');
        // For "--image=po" equals is 7, so name is the five characters "image" and value is "po";
        // without '=' name is everything after --.
        const std::string_view name = word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) value = word.substr(equals + 1);
        if (name == "directory") {
            // Without '=', the next word becomes the value, even one that begins with --.
            if (!value && i + 1 < argc) value = argv[++i];
            if (!value || value->empty()) {
                parse.error = "option '--directory' needs a directory";
                return parse;
            }
            options.directory = std::string(*value);
            continue;
        }
        if (name == "image") {
            if (!value && i + 1 < argc) value = argv[++i];
            // A missing value, or a name other than po, 2mg or do, leaves diskImages empty, which
            // makes the error below.
            options.diskImages = value ? ImageFormatNamed(*value) : std::nullopt;
            if (!options.diskImages) {
                parse.error = "option '--image' needs po, 2mg or do";
                return parse;
            }
            continue;
        }
        bool* flag = nullptr;
        if (name == "help") flag = &options.help;
        if (name == "version") flag = &options.version;
        if (name == "lossless") flag = &options.longNames;
        for (const Switch& known : kSwitches) {
            if (name == known.name) flag = &(options.*known.flag);
        }
        if (flag == nullptr) {
            parse.error = "unknown option " + Quoted(word);
            return parse;
        }
        if (value) {
            parse.error = "option " + Quoted(word.substr(0, equals)) + " takes no value";
            return parse;
        }
        *flag = true;
        // lossless already set longNames through flag above; the other two are set here.
        if (name == "lossless") options.typeSuffixes = options.appleDouble = true;
        // --help or --version ends the scan at once, so the words after it are left unread, and
        // next points past it.
        if (options.help || options.version) {
            ++i;
            break;
        }
    }
    parse.next = i;
    return parse;
}

void ApplyLongOptions(const LongOptions& options) {
    // These are ORed with TARLOOPT's values, so a long option can turn a setting on but never off.
    settings.longNames = settings.longNames || options.longNames;
    settings.typeSuffixes = settings.typeSuffixes || options.typeSuffixes;
    settings.appleDouble = settings.appleDouble || options.appleDouble;
    settings.prodosNames = settings.prodosNames || options.prodosNames;
    settings.packLzw2 = settings.packLzw2 || options.packLzw2;
    settings.salvage = settings.salvage || options.salvage;
    settings.lfLineEnds = settings.lfLineEnds || options.lfLineEnds;
    settings.volumeFiles = settings.volumeFiles || options.volumeFiles;
    // --image overrides TARLOOPT's image=, while jsonListing comes from --json alone.
    if (options.diskImages) settings.diskImages = *options.diskImages;
    settings.jsonListing = options.json;
    if (options.directory) settings.directory = *options.directory;
}

}  // namespace tarlo
