// GetDefaults: the defaults, then TARLOOPT, then the suboption letters.
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/fatal.h"
#include "base/settings.h"
#include "host/names.h"
#include "nufx/tables.h"

namespace tarlo {
namespace {

// Looks a three-letter type name up in FT; an unknown name changes nothing.
void LookUpFileType(const std::string& name) {
    for (std::size_t index = 0; index < kFTSize; ++index) {
        if (strcasecmp(FT[index], name.c_str()) == 0) {
            settings.defFileType = static_cast<fourbyt>(index);
            return;
        }
    }
}

// Reads text as sscanf's "%lx" does; leaves value alone without hex digits.
void ReadHex(const std::string& text, fourbyt& value) {
    unsigned long number;
    if (std::sscanf(text.c_str(), "%lx", &number) == 1) value = static_cast<fourbyt>(number);
}

// Whether key is one of the comma-separated words of value.
bool HasWord(const char* value, std::string_view key) {
    std::string_view rest(value);
    while (true) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == key) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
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

    int at = StrPos(value, "compress=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("compress=");
        if (std::strlen(rest) < 1) {
            std::fprintf(stderr, "Error with 'compress=n' in TARLOOPT var\n");
            Quit(-1);
        }
        settings.packMethod = static_cast<std::int16_t>(std::atoi(rest));
    }
    at = StrPos(value, "type=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("type=");
        if (std::strlen(rest) < 3) {
            std::fprintf(stderr, "Error with 'type=xxx' in TARLOOPT var\n");
            Quit(-1);
        }
        LookUpFileType(std::string(rest, 3));
    }
    at = StrPos(value, "aux=");
    if (at >= 0) {
        const char* rest = value + at + std::strlen("aux=");
        if (std::strlen(rest) < 4) {
            std::fprintf(stderr, "Error with 'aux=$xxxx' in TARLOOPT var\n");
            Quit(-1);
        }
        ReadHex(std::string(rest, 4), settings.defAuxType);
    }
}

// Up to count characters from the start of text.
std::string Take(const char* text, std::size_t count) { return std::string(text, strnlen(text, count)); }

void ApplySuboptions(const char* word) {
    std::size_t length = std::strlen(word);
    std::size_t i = length > 0 ? 1 : 0;
    while (i < length) {
        char letter = word[i++];
        int digits = 0;
        switch (letter) {
            case '+': settings.doExpand = 1; break;
            case 'c':
                settings.packMethod = static_cast<std::int16_t>(OptNum(word + i, &digits));
                settings.dopack = 1;
                i += static_cast<std::size_t>(digits);
                break;
            case 'd': settings.diskData = 1; break;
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
            case 'a': case 'n': case 'w': case 'x': case 'z': break;  // read by the operations
            default: std::fprintf(stderr, "%s: unknown subopt '%c'\n", prgName, letter); break;
        }
    }
}

}  // namespace

twobyt OptNum(const char* text, int* digits) {
    twobyt value = 0;
    int count = 0;
    while (text[count] >= '0' && text[count] <= '9') {
        value = static_cast<twobyt>(value * 10 + (text[count] - '0'));
        ++count;
    }
    if (digits != nullptr) *digits = count;
    return value;
}

int StrPos(const char* text, const char* key) {
    const char* found = std::strstr(text, key);
    return found == nullptr ? -1 : static_cast<int>(found - text);
}

void GetDefaults(const char* option_word, const char* tarloopt) {
    settings = Settings{};
    if (tarloopt != nullptr) ApplyEnvironment(tarloopt);
    ApplySuboptions(option_word);
}

}  // namespace tarlo
