// Reading the settings from TARLOOPT, the suboption letters and the long
// options that stand before the option word.
#pragma once

#include <optional>
#include <string>

#include "base/types.h"
#include "ops/settings.h"

namespace tarlo {

// Gives every setting its default, then applies the TARLOOPT value (none when
// null) and the suboption letters of the option word (already lower-cased,
// without its leading '-'). A suboption wins over TARLOOPT. Returns the
// number of unknown suboption letters, each already reported.
int GetDefaults(const char* option_word, const char* tarloopt);

// The long options, GNU style, that come before the option word.
struct LongOptions {
    bool help = false;     // --help
    bool version = false;  // --version
    bool json = false;     // --json
    // The extension keys, as TARLOOPT names them; --lossless is the first three.
    bool longNames = false;
    bool typeSuffixes = false;
    bool appleDouble = false;
    bool prodosNames = false;
    bool packLzw2 = false;
    bool salvage = false;
    bool lfLineEnds = false;
    bool volumeFiles = false;  // --files
    std::optional<ImageFormat> diskImages;  // --image=FORMAT, --image FORMAT
    std::optional<std::string> directory;  // -C DIR, --directory=DIR, --directory DIR
};

// What ParseLongOptions found: the options, and where the option word is
// (argc when there is none); or, for a command line it cannot take, the
// words of the complaint ("unknown option '--frob'").
struct LongOptionsParse {
    LongOptions options;
    int next = 1;
    std::string error;  // empty when the options are sound
};

// Reads the long options from argv[1] on, up to the first word that is not
// one: a word starting with "--" (the word "--" alone ends them), or "-C"
// followed by a directory. --help and --version end the reading at once.
LongOptionsParse ParseLongOptions(int argc, char** argv);

// Sets what the long options choose, over what TARLOOPT and the suboptions
// set: an extension key given either way is on, and --image wins over the
// key image=.
void ApplyLongOptions(const LongOptions& options);

// The value of the decimal digits at the start of text, as a 16-bit number;
// 0 when there are none. Sets *digits to the number of digits read.
twobyt OptNum(const char* text, int* digits = nullptr);

// The position of the first occurrence of key in text, or -1.
int StrPos(const char* text, const char* key);

}  // namespace tarlo
