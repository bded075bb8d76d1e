// ConsoleReporter: what the core tells, printed as the program prints it.
#include "ops/console_reporter.h"

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/printable.h"

namespace tarlo {
namespace {

const char* StepText(Step step) {
    switch (step) {
        case Step::kExtracting: return "extracting...";
        case Step::kUnsqueezing: return "unsqueezing...";
        case Step::kUnshrinking1: return "unshrinking (I)...";
        case Step::kUnshrinking2: return "unshrinking (II)...";
        case Step::kUncompressing: return "uncompressing...";
        case Step::kStoring: return "storing...";
        case Step::kShrinking1: return "shrinking...";
        case Step::kShrinking2: return "shrinking (II)...";
        case Step::kCompressing: return "compressing...";
        case Step::kCannotSqueeze: return "[can't squeeze; storing]...";
        case Step::kCannotShrink2: return "[can't do LZW II; storing]...";
    }
    return "";
}

// A name as it may reach the terminal.
std::string Shown(std::string_view name) { return ShownName(name); }

int Int(long long value) { return static_cast<int>(value); }

// Progress shown so far comes out before an error of the codecs.
void Flushed() { std::fflush(stdout); }

}  // namespace

// Prints the step's text with no newline and flushes at once, so the steps of one member line up
// on a single progress line that the caller ends later, and each shows before its slow work
// begins.
void ConsoleReporter::Progress(Step step) {
    std::printf("%s", StepText(step));
    std::fflush(stdout);
}

// Draws a turning mark in place: each call writes the next of the four marks, then a backspace, so
// the cursor stays on the mark and the following call overwrites it.
void ConsoleReporter::Spin() {
    // Four marks plus the terminating NUL, so only indexes 0 to 3 name a mark.
    static const char kMarks[] = "/-\\|";
    ++spin_position_;
    if (spin_position_ < 0 || spin_position_ > 3) spin_position_ = 0;
    std::putchar(kMarks[spin_position_]);
    std::putchar('\b');
    std::fflush(stdout);
}

// Turns one notice into the program's fixed wording. Warnings about the archive and codec
// statistics go to standard output, while refusals and errors go to standard error. Copying name
// and detail into strings gives the %s formats terminated text through c_str().
void ConsoleReporter::Tell(const Notice& notice) {
    const std::string name(notice.name);
    const std::string detail(notice.detail);
    switch (notice.kind) {
        case NoticeKind::kCannotStat:
            std::fprintf(stderr, "Unable to stat() '%s'\n", name.c_str());
            break;
        case NoticeKind::kRenameFailed:
            // The leading newline ends any progress line still open on standard output before the
            // warning appears.
            std::fprintf(stderr, "\n%s: WARNING: Unable to rename '%s' as '%s'\n", prgName, name.c_str(),
                         detail.c_str());
            // Pushes the warning out at once rather than leaving it behind later output.
            std::fflush(stderr);
            break;
        case NoticeKind::kArchiveNotFound:
            std::fprintf(stderr, "%s: can't find file '%s'\n", prgName, Shown(name).c_str());
            break;
        case NoticeKind::kInputShowsNoArchive:
            std::fprintf(stderr, "%s: standard input shows no NuFX or Binary II archive in its first MiB; not read\n",
                         prgName);
            break;
        case NoticeKind::kInputTooLong:
            std::fprintf(stderr, "%s: standard input runs past 4 GiB, longer than any archive; not read\n", prgName);
            break;
        case NoticeKind::kMayNotBeNufx:
            std::fprintf(stderr, "File '%s' may not be a NuFX archive\n", Shown(name).c_str());
            break;
        case NoticeKind::kNotNufx:
            std::fprintf(stderr, "\nFile '%s' is not a NuFX archive\n", Shown(name).c_str());
            break;
        case NoticeKind::kMayBeBinaryII:
            std::fprintf(stderr, "File may be Binary II; try 'B' option\n");
            break;
        case NoticeKind::kMayBeOther:
            std::fprintf(stderr, "File may be %s; try \"%s\".\n", name.c_str(), detail.c_str());
            break;
        case NoticeKind::kMasterHeaderCrc:
            std::printf("WARNING: Master Header block may be corrupted (bad CRC)\n");
            break;
        case NoticeKind::kUnknownMasterVersion:
            std::printf("WARNING: unknown Master Header version, trying to continue\n");
            break;
        // number holds the stored end offset and other the position actually reached; the second
        // line says the stored value is rewritten on the next change.
        case NoticeKind::kMasterEofDiffers:
            std::printf("WARNING: master_eof (stored)=%ld, nextposn (actual)=%ld\n", static_cast<long>(notice.number),
                        static_cast<long>(notice.other));
            std::printf("         (master_eof will be fixed if archive is changed)\n");
            break;
        case NoticeKind::kRecordAtEnd:
            // Int narrows the record number for %d, which expects an int; passing the long long
            // value itself would not match the format.
            std::fprintf(stderr, "%s: error in record %d (at EOF?)\n", prgName, Int(notice.number));
            break;
        case NoticeKind::kBadRecordId:
            std::fprintf(stderr, "%s: Found bad record ID (#%d) -- exiting\n", prgName, Int(notice.number));
            break;
        case NoticeKind::kTooManyAttributes:
            std::fprintf(stderr, "ERROR: attrib_count > RECBUFSIZ\n");
            break;
        case NoticeKind::kNameTooLong:
            std::fprintf(stderr, "ERROR: namelen > MAXFILENAME\n");
            break;
        case NoticeKind::kShortThreadHeader:
            // number is the count of bytes read and other the full thread header size, so a short
            // read prints the two sizes side by side.
            std::printf("read size = %d, THsize = %d\n", Int(notice.number), Int(notice.other));
            break;
        case NoticeKind::kFilenameUnreadable:
            std::fprintf(stderr, "Error on thread %d\n", Int(notice.number));
            break;
        case NoticeKind::kOversizedThread:
            std::fprintf(stderr, "Sanity check: found comp_thread_eof > 2MB\n");
            break;
        case NoticeKind::kRecordHeaderCrc:
            std::printf("WARNING: Detected a bad record header CRC\n");
            std::printf("         Rec %d in file '%.60s'\n", Int(notice.number), Shown(name).c_str());
            break;
        case NoticeKind::kUnknownUnpackMethod:
            // Flushed comes before each codec error so the progress already printed to standard
            // output appears ahead of the error on standard error, not after it.
            Flushed();
            std::fprintf(stderr, "Unknown uncompression method %d\n", Int(notice.number));
            break;
        case NoticeKind::kUnknownPackMethod:
            Flushed();
            std::fprintf(stderr, "\nUnknown compression method %d\n", Int(notice.number));
            std::fprintf(stderr, "Aborting.\n");
            break;
        case NoticeKind::kCannotSqueeze:
            std::printf("WARNING: can't squeeze; files stored uncompressed\n");
            break;
        case NoticeKind::kCannotShrink2:
            std::printf("WARNING: can't do LZW II; files stored uncompressed\n");
            break;
        case NoticeKind::kBadRun:
            std::fputs("internal error: bad undo_RLE\n", stderr);
            break;
        // The opening text has no newline; one of the two branches below always finishes the line.
        case NoticeKind::kCrcMismatch:
            std::fputs("WARNING: CRC does not match...", stderr);
            // With verbose, the line ends with the two CRCs as four hex digits, number then other;
            // without it, the user is told that the V suboption shows file names.
            if (notice.verbose) {
                std::fprintf(stderr, "CRC is %.4x vs %.4x\n", static_cast<unsigned>(notice.number),
                             static_cast<unsigned>(notice.other));
            } else {
                std::fputs("extract with V suboption to see filenames.\n", stderr);
            }
            break;
        // number is the packed length, other the end position and third the start; the bracketed
        // value is their difference. For example, end 1200 and start 1000 give 200, to compare
        // with comp_len.
        case NoticeKind::kPackedLengthDiffers:
            std::printf("internal error: comp_len=%ld, endposn=%ld, startposn=%ld (%ld)\n",
                        static_cast<long>(notice.number), static_cast<long>(notice.other),
                        static_cast<long>(notice.third), static_cast<long>(notice.other - notice.third));
            break;
        case NoticeKind::kNoMemory:
            Flushed();
            // detail names the action that ran short, and name the file it was working on.
            std::fprintf(stderr, "%s: not enough memory to %s '%s'.\n", prgName, detail.c_str(), name.c_str());
            break;
        case NoticeKind::kBadToken:
            Flushed();
            std::fprintf(stderr, "%s: file token bad in '%s'.\n", prgName, name.c_str());
            break;
        case NoticeKind::kReadError:
            Flushed();
            std::fprintf(stderr, "%s: read error on input '%s'.\n", prgName, name.c_str());
            break;
        case NoticeKind::kWriteError:
            Flushed();
            std::fprintf(stderr, "%s: write error on output '%s'.\n", prgName, name.c_str());
            break;
        case NoticeKind::kInternalError:
            Flushed();
            std::fprintf(stderr, "%s: internal error -- illegal return value = %d.\n", prgName, Int(notice.number));
            break;
        case NoticeKind::kNotCompressed:
            Flushed();
            std::fprintf(stderr, "decompress: not in compressed format\n");
            break;
        case NoticeKind::kTooManyBits:
            Flushed();
            // number is the bit width the data was packed with, and other the limit this program
            // handles.
            std::fprintf(stderr, "decompress: compressed with %d bits, can only handle %d bits\n", Int(notice.number),
                         Int(notice.other));
            break;
        case NoticeKind::kTooFewBits:
            Flushed();
            std::fprintf(stderr, "decompress: compressed with %d bits, need at least %d bits\n", Int(notice.number),
                         Int(notice.other));
            break;
        case NoticeKind::kExpandsPastLength:
            // number is the member's length in bytes; output past it was dropped, and the line
            // only reports that.
            std::printf("WARNING: '%s' expands past its length (%llu bytes); the excess was not written\n",
                        Shown(name).c_str(), static_cast<unsigned long long>(notice.number));
            break;
        case NoticeKind::kInvalidTree:
            Flushed();
            std::fprintf(stderr, "%s: usq: archived file has invalid decode tree\n", prgName);
            break;
        case NoticeKind::kUnknownTranslation:
            std::fprintf(stderr, "%s: unknown translation type %d\n", prgName, Int(notice.number));
            // detail names the line ending that conversion 0 assumes; the squeeze case below
            // prints a fixed text instead.
            std::fprintf(stderr, "%s: assuming conversion 0 (%s CR)\n", prgName, detail.c_str());
            break;
        case NoticeKind::kUnknownSqueezeTranslation:
            Flushed();
            std::fprintf(stderr, "%s: unknown translation type %d\n", prgName, Int(notice.number));
            std::fprintf(stderr, "%s: assuming conversion from CR\n", prgName);
            break;
    }
}

// A function-local static, so every caller in the run gets the same reporter, built on the first
// call.
ConsoleReporter& RunReporter() {
    static ConsoleReporter reporter;
    return reporter;
}

}  // namespace tarlo
