// What the core has to tell whoever runs it: the steps of the progress line,
// the turning progress mark, and notices of what it found (warnings about
// the data, the reasons it refuses an archive). The core never prints: the
// command line shows each of these in its own words, a library caller may
// keep them or drop them.
#pragma once

#include <string_view>

#include "base/types.h"

namespace tarlo {

// A step of the progress line, told only when progress was asked for.
enum class Step : onebyt {
    kExtracting,          // stored bytes copied out
    kUnsqueezing,
    kUnshrinking1,        // LZW/1
    kUnshrinking2,        // LZW/2
    kUncompressing,       // UNIX compress
    kStoring,
    kShrinking1,
    kShrinking2,
    kCompressing,
    kCannotSqueeze,       // method 1 asked for: stored instead
    kCannotShrink2,       // method 3 asked for without lzw2: stored instead
};

enum class NoticeKind : onebyt {
    // The host services.
    kCannotStat,              // name: a path that cannot be looked up; a fatal error follows
    kRenameFailed,            // name: the temporary file, detail: the archive it was to replace
    // The reader. name is the archive's name where one is given.
    kArchiveNotFound,         // name
    kInputShowsNoArchive,     // standard input shows no archive in its first MiB
    kInputTooLong,            // standard input runs past 4 GiB
    kMayNotBeNufx,            // name: no master header could be read
    kNotNufx,                 // name
    kMayBeBinaryII,
    kMayBeOther,              // name: what the file may be, detail: the tool to try
    kMasterHeaderCrc,
    kUnknownMasterVersion,
    kMasterEofDiffers,        // number: master_eof, other: where the records end
    kRecordAtEnd,             // number: the record
    kBadRecordId,             // number: the record
    kTooManyAttributes,
    kNameTooLong,
    kShortThreadHeader,       // number: the bytes read
    kFilenameUnreadable,      // number: the thread
    kOversizedThread,
    kRecordHeaderCrc,         // number: the record, name: its name
    // The codecs. name is the member's name where one is given.
    kUnknownUnpackMethod,     // number: the method
    kUnknownPackMethod,       // number: the method
    kCannotSqueeze,           // method 1 asked for, progress not shown: stored instead
    kCannotShrink2,           // method 3 asked for, progress not shown: stored instead
    kBadRun,                  // a run-length chunk that does not make 4,096 bytes
    kCrcMismatch,             // number: the CRC found, other: the one expected; verbose: with them
    kPackedLengthDiffers,     // number: the stream's length, other: where it ended, third: where it started
    kNoMemory,                // name, detail: "compress" or "decompress"
    kBadToken,                // name
    kReadError,               // name
    kWriteError,              // name
    kInternalError,           // number: the status
    kNotCompressed,           // a compress stream without its header
    kTooManyBits,             // number: the stream's code width, other: the widest taken
    kTooFewBits,              // number: the stream's code width, other: the narrowest taken
    kExpandsPastLength,       // name, number: the length
    kInvalidTree,             // a SQueeze stream's decode tree
    kUnknownTranslation,      // number: the mode, detail: "from" or "to"; taken as 0 (from CR)
    kUnknownSqueezeTranslation,  // number: the mode; taken as from CR
};

struct Notice {
    NoticeKind kind;
    long long number = 0;
    long long other = 0;
    long long third = 0;
    std::string_view name = {};
    std::string_view detail = {};
    bool verbose = false;  // the run shows progress: some notices say more then
};

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void Progress(Step step) = 0;
    // The progress mark turns one step.
    virtual void Spin() = 0;
    virtual void Tell(const Notice& notice) = 0;
};

// A reporter that keeps nothing: for callers that judge by results alone.
class SilentReporter : public Reporter {
public:
    void Progress(Step) override {}
    void Spin() override {}
    void Tell(const Notice&) override {}
};

}  // namespace tarlo
