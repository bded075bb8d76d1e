// What tells whether a member came out whole, shared by the integrity test
// and extraction so that both judge every thread alike, and the one line
// that reports a thread that did not.
#pragma once

#include <cstdint>
#include <string>

#include "base/types.h"
#include "codec/thread_expand.h"
#include "codec/unpack_result.h"
#include "nufx/format.h"
#include "nufx/reader.h"

namespace tarlo {

// ExpandThread (codec/thread_expand.h) between descriptors, with the run's
// codecs. The archive is left where the decoder left it.
UnpackResult ExpandThread(int archive, const RecordNode& record, const ThreadNode& thread, const THblock& header,
                          int method, int output, const char* name, UnpackOptions options, bool stored_crc_read);

// Expands the thread into nowhere (the descriptor nowhere, /dev/null) as
// extraction would, but with the bytes as they are (no line ends
// translated) and no progress words or warnings of its own: the integrity
// test's check, which extraction also gives the threads it does not write.
// The archive is left where the decoder left it.
UnpackResult TestThread(int archive, int nowhere, const RecordNode& record, const ThreadNode& thread,
                        bool stored_crc_read);

// Where the bytes of a damaged thread went, for the end of its report.
enum class DamageOutcome {
    kTested,      // nowhere: the integrity test
    kWritten,     // into a file, which holds what could be read
    kNotWritten,  // nowhere: nothing could be expanded
    kPrinted,     // to standard output
    kNotPrinted,  // nowhere, printing
};

// The fork a data thread holds, as the report names it.
const char* ForkName(twobyt thread_kind);

// Prints on standard error the one line for a damaged thread:
// "Tarlo: 'NAME' (data fork) is damaged: its CRC does not match; the file
// written holds what could be read". expected is the length it should have
// expanded to (0 when unknown); checksum names the check value a checksum.
void ReportDamagedThread(const std::string& shown_name, const char* fork, const UnpackResult& result,
                         std::uint64_t expected, int method, bool checksum, DamageOutcome outcome);

}  // namespace tarlo
