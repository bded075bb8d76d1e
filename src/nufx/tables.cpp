// The name tables for NuFX codes and the date formatter used by every
// listing.
#include "nufx/tables.h"

#include <cstdio>

namespace tarlo {

const char* const WD[8] = {
    "[ null ]", "Sunday",   "Monday", "Tuesday",
    "Wednesday", "Thursday", "Friday", "Saturday",
};

const char* const MO[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};

const char* const TC[4] = {
    "Message_thread", "Control_thread", "Data_thread", "Filename_thread",
};

const char* const TK[12] = {
    "ASCII text",       "ASCII text (predef size)", "<undef>",             // message
    "Create directory", "<undef>",                  "<undef>",             // control
    "File data_fork",   "Disk image",               "File resource_fork",  // data
    "Generic filename", "<undef>",                  "<undef>",             // filename
};

const char* const TF[6] = {
    "Uncompressed",
    "SQueezed (SQ/USQ)",
    "Dynamic LZW Type I (ShrinkIt)",
    "Dynamic LZW Type II (ShrinkIt)",
    "12-bit UNIX compress",
    "16-bit UNIX compress",
};

const char* const BTF[6] = {
    "Uncompr", "SQueezed", "LZW/1", "LZW/2", "Unix/12", "Unix/16",
};

const char* const QTF[6] = {
    "unc", "squ", "shk", "sh2", "u12", "u16",
};

const char* const FID[14] = {
    "Reserved/unknown ($00)",
    "ProDOS/SOS",
    "DOS 3.3",
    "DOS 3.2",
    "Apple II Pascal",
    "Macintosh (MFS)",
    "Macintosh (HFS)",
    "LISA file system",
    "Apple CP/M",
    "Reserved ($09)",
    "MS-DOS",
    "High-Sierra",
    "ISO 9660",
    "AppleShare",
};

const char* const ST[14] = {
    "Standard file ($00)",
    "Standard file ($01)",
    "Standard file ($02)",
    "Standard file ($03)",
    "??? ($04)",
    "Extended file ($05)",
    "??? ($06)",
    "??? ($07)",
    "??? ($08)",
    "??? ($09)",
    "??? ($0a)",
    "??? ($0b)",
    "??? ($0c)",
    "Subdirectory ($0d)",
};

// Every entry is three characters wide so listings line up; codes without an
// abbreviation show as their hex value.
const char* const FT[256] = {
    "NON", "BAD", "PCD", "PTX", "TXT", "PDA", "BIN", "FNT",  // $00
    "FOT", "BA3", "DA3", "WPF", "SOS", "$0D", "$0E", "DIR",  // $08
    "RPD", "RPI", "AFD", "AFM", "AFR", "SCL", "PFS", "$17",  // $10
    "$18", "ADB", "AWP", "ASP", "$1C", "$1D", "$1E", "$1F",  // $18
    "TDM", "$21", "$22", "$23", "$24", "$25", "$26", "$27",  // $20
    "$28", "$29", "8SC", "8OB", "8IC", "8LD", "P8C", "$2F",  // $28
    "$30", "$31", "$32", "$33", "$34", "$35", "$36", "$37",  // $30
    "$38", "$39", "$3A", "$3B", "$3C", "$3D", "$3E", "$3F",  // $38
    "DIC", "OCR", "FTD", "$43", "$44", "$45", "$46", "$47",  // $40
    "$48", "$49", "$4A", "$4B", "$4C", "$4D", "$4E", "$4F",  // $48
    "GWP", "GSS", "GDB", "DRW", "GDP", "HMD", "EDU", "STN",  // $50
    "HLP", "COM", "CFG", "ANM", "MUM", "ENT", "DVU", "FIN",  // $58
    "$60", "$61", "$62", "$63", "$64", "$65", "$66", "$67",  // $60
    "$68", "$69", "$6A", "BIO", "$6C", "TDR", "PRE", "HDV",  // $68
    "$70", "$71", "$72", "$73", "$74", "$75", "$76", "$77",  // $70
    "$78", "$79", "$7A", "$7B", "$7C", "$7D", "$7E", "$7F",  // $78
    "$80", "$81", "$82", "$83", "$84", "$85", "$86", "$87",  // $80
    "$88", "$89", "$8A", "$8B", "$8C", "$8D", "$8E", "$8F",  // $88
    "$90", "$91", "$92", "$93", "$94", "$95", "$96", "$97",  // $90
    "$98", "$99", "$9A", "$9B", "$9C", "$9D", "$9E", "$9F",  // $98
    "WP ", "$A1", "$A2", "$A3", "$A4", "$A5", "$A6", "$A7",  // $A0
    "$A8", "$A9", "$AA", "GSB", "TDF", "BDF", "$AE", "$AF",  // $A8
    "SRC", "OBJ", "LIB", "S16", "RTL", "EXE", "PIF", "TIF",  // $B0
    "NDA", "CDA", "TOL", "DVR", "LDF", "FST", "$BE", "DOC",  // $B8
    "PNT", "PIC", "ANI", "PAL", "$C4", "OOG", "SCR", "CDV",  // $C0
    "FON", "FND", "ICN", "$CB", "$CC", "$CD", "$CE", "$CF",  // $C8
    "$D0", "$D1", "$D2", "$D3", "$D4", "MUS", "INS", "MDI",  // $D0
    "SND", "$D9", "$DA", "DBM", "$DC", "DDD", "$DE", "$DF",  // $D8
    "LBR", "$E1", "ATK", "$E3", "$E4", "$E5", "$E6", "$E7",  // $E0
    "$E8", "$E9", "$EA", "$EB", "$EC", "$ED", "R16", "PAS",  // $E8
    "CMD", "$F1", "$F2", "$F3", "$F4", "$F5", "$F6", "$F7",  // $F0
    "$F8", "OS ", "INT", "IVR", "BAS", "VAR", "REL", "SYS",  // $F8
};

const char* const unknownStr = "[ unknown ]";

namespace {

// Appends value as printf's "%.2d" would: at least two digits.
char* PutTwoDigits(char* out, int value) {
    if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

char* PutText(char* out, const char* text) {
    while (*text != '\0') *out++ = *text++;
    return out;
}

}  // namespace

// A listing prints one date or more for every record, so the text is put
// together by hand rather than through a formatted print.
DateText PrintDate(const Time* t, int mode) {
    DateText date;
    char* const buf = date.text;
    constexpr std::size_t kRoom = sizeof date.text;

    // Second and year are printed as stored; only the fields that index a
    // table or would read as nonsense are checked.
    if (t->day > 30 || t->month > 11 || t->hour > 24 || t->minute > 59) {
        std::snprintf(buf, kRoom, "   <invalid>   ");
        return date;
    }
    if (t->second == 0 && t->minute == 0 && t->hour == 0 && t->year == 0 &&
        t->day == 0 && t->month == 0 && t->filler == 0 && t->weekday == 0) {
        std::snprintf(buf, kRoom, "   [No Date]   ");
        return date;
    }

    char* out = buf;
    // A weekday beyond the table comes only from a damaged archive; it is
    // left out rather than guessed at.
    if (mode == 0 && t->weekday != 0 && t->weekday < kWDSize) {
        out = PutText(PutText(out, WD[t->weekday]), ", ");
    }
    // day-month-year  hour:minute, the hour on a 12-hour clock with a or p
    // in mode 2, and :second in mode 0.
    const bool pm = mode == 2 && t->hour > 12;
    out = PutTwoDigits(out, t->day + 1);
    *out++ = '-';
    out = PutText(out, MO[t->month]);
    *out++ = '-';
    out = PutTwoDigits(out, t->year);
    *out++ = ' ';
    *out++ = ' ';
    out = PutTwoDigits(out, pm ? t->hour - 12 : t->hour);
    *out++ = ':';
    out = PutTwoDigits(out, t->minute);
    if (mode == 2) *out++ = pm ? 'p' : 'a';
    if (mode == 0) {
        *out++ = ':';
        out = PutTwoDigits(out, t->second);
    }
    *out = '\0';
    return date;
}

}  // namespace tarlo
