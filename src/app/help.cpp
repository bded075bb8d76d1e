// The help screens: fixed reference text on standard output.
#include "app/help.h"

#include <cstdio>
#include <cstring>

namespace tarlo {
namespace {

// The version comes from the build (the project's version in CMake).
const char* const kBanner = "Tarlo v" TARLO_VERSION " - Apple II NuFX and Binary II archive tool";

// Added below the classic lines of the main screen, which stay as they were.
void ShowLongOptions() {
    // The blank line sets the long options apart from the option-letter list that ShowMainScreen
    // prints just before.
    std::printf("\nLong options, before the option word:\n");
    std::printf("  --help            this screen\n");
    std::printf("  --version         the version number\n");
    std::printf("  --json            with t: the table of contents as JSON Lines\n");
    // ParseLongOptions takes only the exact word -C here; -c and -cv still reach the option word
    // and mean create.
    std::printf("  -C DIR            extract into DIR, or add the files named from DIR\n");
    std::printf("  --directory=DIR   the same as -C DIR\n");
    // As TARLOOPT keys, this one and the others marked so count only as whole comma-separated
    // words, so nolongnames sets nothing.
    std::printf("  --longnames       extracted names keep their whole length (TARLOOPT key)\n");
    std::printf("  --types           '#' type suffixes on host names (TARLOOPT key)\n");
    std::printf("  --appledouble     AppleDouble sidecars ._NAME (TARLOOPT key)\n");
    std::printf("  --prodos          add directory trees under ProDOS names (TARLOOPT key)\n");
    std::printf("  --lzw2            method 3 packs LZW/2 (TARLOOPT key)\n");
    std::printf("  --salvage         read on past damaged records (TARLOOPT key)\n");
    std::printf("  --lf              this system's line end is LF, not CR LF (TARLOOPT key)\n");
    // The value may also come as the next word, as in --image 2mg; any other name than po, 2mg or
    // do stops the command line with a usage error.
    std::printf("  --image=FORMAT    disk images as FORMAT: po, 2mg or do (TARLOOPT key image=)\n");
    std::printf("  --files           the files inside disk images, and image files (TARLOOPT key)\n");
    // ParseLongOptions sets longNames, typeSuffixes and appleDouble for this one word; TARLOOPT
    // has no such key.
    std::printf("  --lossless        longnames, types and appledouble together\n");
    std::printf("An archive name of - reads the archive from standard input (t, v, i, x, e, p).\n");
}

// ShowHelp prints this after the banner for any option word whose letters hold none of n, w or s.
void ShowMainScreen(const char* invocation_name) {
    std::printf("\nUsage: %s option[suboptions] archive-name [filespec]\n", invocation_name);
    std::printf("Option must be one of:\n");
    std::printf("  a[vucsrfd]  add to archive\n");
    std::printf("  b[xvti]     Binary II archive operations\n");
    std::printf("  c[vucsrfd]  create archive (add, but suppress 'create' message)\n");
    std::printf("  d[v+]       delete file from archive\n");
    std::printf("  f[vucsrfd]  freshen files in archive\n");
    std::printf("  h[snw]      show help screen (subopt/numbers/who's who)\n");
    std::printf("  i[v]        verify archive integrity\n");
    std::printf("  m[vucsrfd]  move files to archive (add, delete original)\n");
    std::printf("  p[vmt+]     print archived file to stdout\n");
    // ApplySuboptions lets a and z through with no change of settings, leaving them to the listing
    // operation.
    std::printf("  t[vaz]      display table of contents\n");
    std::printf("  u[vucsrfd]  update files in archive\n");
    std::printf("  v           verbose listing (ProDOS 8 ShrinkIt format)\n");
    std::printf("  x,e[vumti+] extract from archive\n");
    ShowLongOptions();
}

// Shown for an h word holding s but neither n nor w.
void ShowSuboptionScreen() {
    std::printf("\nUsual meaning of suboptions:\n");
    std::printf("  c  - compression type, followed by a number\n");
    std::printf("  f  - file/aux type to add, followed by file/aux type spec\n");
    std::printf("  d  - store the files, but mark them as disk images\n");
    std::printf("  i  - interactive; prompt before overwriting file\n");
    std::printf("  m  - messages (add/extract comments instead of data)\n");
    std::printf("  r  - don't recursively descend subdirectories\n");
    // These two calls print one line, since the first has no line end.
    std::printf("  s  - storage type (store as compressed w/o compressing), ");
    std::printf("followed by number\n");
    std::printf("  t  - text translation (CR<->LF), followed by conversion mode\n");
    std::printf("  u  - store as uncompressed (same as c0)\n");
    std::printf("  v  - verbose mode\n");
    std::printf("  x  - extract during Binary II operations\n");
    std::printf("  +  - match partial pathnames for extract and delete\n");
    std::printf("\nTable of contents suboptions:\n");
    std::printf("  v  - verbose output (same as V option)\n");
    std::printf("  a  - ARC/ZOO style format\n");
    std::printf("  z  - full output, prints all aspects of archive\n");
    std::printf("\nSample shell variable command (csh):\n");
    // ApplyEnvironment reads type=, aux= and compress=, taking exactly three letters after type=
    // and four hex digits after aux=.
    std::printf("  setenv TARLOOPT=verbose,interactive,type=SRC,aux=000a,compress=5\n");
    std::printf("  (default is non-verbose, non-interactive, type=NON, ");
    std::printf("aux=0000, compress=2)\n");
}

// Shown for any h word holding n, which wins over w and s, so hsn shows this screen.
void ShowNumbersScreen() {
    std::printf("\nCompression methods:\n");
    std::printf("  #  Name                        Abbr  Pack?  Unpack?\n");
    // These are the numbers that the c and s suboptions and the compress= key store in
    // settings.packMethod.
    std::printf("  0: Uncompressed                unc     Y      Y\n");
    std::printf("  1: SQueezed (sq/usq)           squ     N      Y\n");
    std::printf("  2: Dynamic LZW-I (ShrinkIt)    shk     Y      Y\n");
    std::printf("  3: Dynamic LZW-II (ShrinkIt)   sh2     N      Y\n");
    std::printf("  4: UNIX 12-bit compress        u12     Y      Y\n");
    std::printf("  5: UNIX 16-bit compress        u16     Y      Y\n");
    std::printf("The default is #2\n");
    std::printf("\nText conversion methods (during extraction):\n");
    // These are the numbers the t suboption stores in settings.transfrom.
    std::printf("  0: Convert from CR to this system (ProDOS files)\n");
    std::printf("  1: Convert from LF to this system (UNIX files)\n");
    std::printf("  2: Convert from CRLF to this system (MS-DOS files)\n");
}

// Shown for an h word holding w but no n.
void ShowCreditsScreen() {
    std::printf("\nTarlo is written and maintained by the Tarlo project; reach it through\n");
    std::printf("the project's issue tracker.\n");
    std::printf("\nCredits:\n");
    std::printf("  The NuFX archive format and ShrinkIt's LZW compression come from the\n");
    std::printf("    authors of ShrinkIt for the Apple II.\n");
    std::printf("  The LZW/2 variant and its decoder follow ShrinkIt's later versions.\n");
    std::printf("  The UNIX compress code is adapted from compress version 4.3.\n");
    std::printf("  The Binary II and unsqueeze code follow the published formats.\n");
    std::printf("  This build carries the MS-DOS port's conventions over to POSIX systems.\n");
    std::printf("\nTarlo may be copied and shared freely; it comes with no warranty.\n");
    std::printf("\nPostal contact: none; write to the Tarlo project through its tracker.\n");
}

}  // namespace

// The driver prints this when no option word follows the long options, then quits with status 0.
void ShowUsage(const char* invocation_name) {
    std::printf("Usage: %s option[suboptions] archive-name [filespec]\n", invocation_name);
    std::printf("\nType \"%s h\" for help.\n", invocation_name);
}

// Flushing standard output first keeps what was already printed there ahead of the complaint when
// both streams share a terminal.
void ShowUsageError(const char* invocation_name, const std::string& complaint) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", invocation_name, complaint.c_str());
    std::fprintf(stderr, "Usage: %s [--long-option ...] option[suboptions] archive-name [filespec]\n",
                 invocation_name);
}

// The same TARLO_VERSION the banner carries, without the banner.
void ShowVersion() { std::printf("tarlo %s\n", TARLO_VERSION); }

// The driver passes the option word itself when it starts with h, else "h", so any other word
// leads to the main screen.
void ShowHelp(const char* invocation_name, const char* option_word) {
    std::printf("%s\n", kBanner);
    // Skips the first letter, the h itself, so "hn" leaves "n"; an empty word is searched as it is
    // and shows the main screen.
    const char* letters = option_word[0] != '\0' ? option_word + 1 : option_word;
    // n is tested first, then w, then s, so a word holding several of them shows only the first
    // screen in that order.
    if (std::strchr(letters, 'n') != nullptr) {
        ShowNumbersScreen();
    } else if (std::strchr(letters, 'w') != nullptr) {
        ShowCreditsScreen();
    } else if (std::strchr(letters, 's') != nullptr) {
        ShowSuboptionScreen();
    } else {
        ShowMainScreen(invocation_name);
    }
}

}  // namespace tarlo
