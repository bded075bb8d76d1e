// The checks of a thread's data and the report of a damaged one.
#include "ops/thread_check.h"

#include <cstdio>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/printable.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"

namespace tarlo {
UnpackResult ExpandThread(int archive, const RecordNode& record, const ThreadNode& thread, const THblock& header,
                          int method, int output, const char* name, UnpackOptions options, bool stored_crc_read) {
    FdSource source(archive);
    FdSink sink(output);
    // Wraps both descriptors as stream ends and hands them, with the run's codec context, to the
    // codec overload.
    return ExpandThread(RunCodecs(), source, sink, record, thread, header, method, name, options, stored_crc_read);
}

UnpackResult TestThread(int archive, int nowhere, const RecordNode& record, const ThreadNode& thread,
                        bool stored_crc_read) {
    // Verbose is off only while this test expands; the guard puts it back on return. RunCodecs
    // reads the settings when it is called, so the codecs here see verbose as 0.
    SettingGuard<twobyt> keep_verbose(settings.verbose);
    settings.verbose = 0;
    // The expanded header supplies the method, its thread_format, so the test uses whatever the
    // thread says it was packed with.
    const THblock header = ExpandedHeader(record.rhblock, thread.thblock);
    const std::string shown = ShownName(record.filename);
    // A cut disk image is judged without writing zeros after it.
    return ExpandThread(archive, record, thread, header, header.thread_format, nowhere, shown.c_str(),
                        UnpackOptions{.translate = false, .quiet = true, .pad_image = false}, stored_crc_read);
}

const char* ForkName(twobyt thread_kind) {
    switch (thread_kind) {
        case kKindDiskImage: return "disk image";
        case kKindResourceFork: return "resource fork";
        default: return "data fork";
    }
}

void ReportDamagedThread(const std::string& shown_name, const char* fork, const UnpackResult& result,
                         std::uint64_t expected, int method, bool checksum, DamageOutcome outcome) {
    // An intact result prints nothing, so callers can pass every thread through here.
    if (result.intact()) return;
    // With an unknown method or no memory nothing was decoded, so the line says "cannot be
    // expanded" instead of "is damaged".
    const bool expandable = result.damage != Damage::kUnknownMethod && result.damage != Damage::kNoMemory;
    std::string end;
    switch (outcome) {
        case DamageOutcome::kTested: break;
        case DamageOutcome::kWritten:
            end = "; the file written holds what could be read";
            // Padding is named only when bytes were added to fill the written file.
            if (result.padding > 0) end += ", " + PaddingWords(result);
            break;
        case DamageOutcome::kNotWritten: end = "; not extracted"; break;
        case DamageOutcome::kPrinted: end = "; the data printed holds what could be read"; break;
        case DamageOutcome::kNotPrinted: end = "; not printed"; break;
    }
    // Flushing first puts earlier progress lines on standard output ahead of this error.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' (%s) %s: %s%s\n", prgName, shown_name.c_str(), fork,
                 expandable ? "is damaged" : "cannot be expanded",
                 DamageWords(result, expected, method, checksum).c_str(), end.c_str());
}

}  // namespace tarlo
