// What tells whether a member came out whole, shared by the integrity test
// and extraction so that both judge every thread alike, and the one line
// that reports a thread that did not.
#pragma once

#include <cstdint>
#include <string>

#include "base/types.h"
#include "codec/unpack_result.h"
#include "nufx/format.h"
#include "nufx/reader.h"

namespace tarlo {

// The length a data thread expands to: a disk image's blocks (extra_type of
// them, of storage_type bytes when that is above 3 and 512 otherwise), else
// its thread_eof.
fourbyt ExpandedLength(const RHblock& record, const THblock& thread);

// Whether thread_crc covers the thread's bytes as stored: in data threads of
// records of version 2 and up, but of version 3 only in stored threads.
bool StoredCrcChecked(const RHblock& record, const THblock& thread);

// Whether thread_crc is the CRC of the thread's expanded data, as version 3
// computes it before compression.
bool DataCrcChecked(const RHblock& record, const THblock& thread);

// Expands the thread (with header, its thread_eof the expanded length) from
// the archive into output by method, and checks it: the decoder's own
// checks, the length, and thread_crc where the record has one (unless
// stored_crc_read says the caller has checked the stored bytes itself). The
// archive is left where the decoder left it.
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
