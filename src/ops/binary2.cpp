// The Binary II reader: a sequential walk over the 128-byte header blocks
// that lists each member or writes it to a file in the current directory,
// expanding members squeezed with SQ. No member replaces a file an earlier
// one of the run wrote: it takes a numbered name. With the extension keys a
// member keeps its type, dates and access (host/member_files.h). Names reach
// the terminal with their high bits cleared and control characters shown as
// '?'. A squeezed member that fails its checksum or whose stream is broken
// is still written, reported by name, and fails the run once the rest is out.
#include "ops/binary2.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/fd_stream.h"
#include "base/file_handle.h"
#include "base/printable.h"
#include "base/time_record.h"
#include "codec/crlf.h"
#include "codec/squeeze.h"
#include "host/extract_target.h"
#include "host/files.h"
#include "host/member_files.h"
#include "host/names.h"
#include "host/time.h"
#include "nufx/binary2_file.h"
#include "nufx/tables.h"
#include "ops/console_dialog.h"
#include "ops/console_reporter.h"
#include "ops/run_codecs.h"
#include "ops/settings.h"
#include "ops/thread_check.h"

namespace tarlo {
namespace {

constexpr std::size_t kBlockSize = kBinary2Block;

// The name given to a member whose name leaves nothing usable.
const char* const kUnnamedMember = "UNNAMED";

// A stored name as the terminal may show it.
std::string Shown(const char* name) {
    std::string text = name;
    for (char& c : text) c = static_cast<char>(c & 0x7F);
    return ShownName(text);
}

// The host name for a member: one MS-DOS name component in the current
// directory, never empty and never "." (a / in the name becomes _).
std::string HostName(const char* name) {
    std::string host = name;
    ConvFileName(host, RunNameKeys());
    if (host.empty() || host == ".") host = kUnnamedMember;
    FitStem(host, RunNameKeys());
    return host;
}

// The last part of a ProDOS path name, its high bits cleared.
std::string RealName(const char* name) {
    std::string real = name;
    for (char& c : real) c = static_cast<char>(c & 0x7F);
    const std::size_t slash = real.rfind('/');
    return slash == std::string::npos ? real : real.substr(slash + 1);
}

class BinaryII {
public:
    BinaryII(const char* archive_name, int archive, bool extract, int count, char** names)
        : archive_name_(archive_name), archive_(archive), extract_(extract), names_(names, names + count) {
        if (extract_) target_.emplace(settings.directory.empty() ? "." : settings.directory.c_str(), archive_, RunDialog());
    }

    void UnBNY();
    bool refused_any() const { return target_ && target_->refused_any(); }
    bool damaged_any() const { return damaged_any_; }

private:
    void print_header(const Binary2Header& header) const;
    void process_file(const Binary2Header& header);
    bool in_list(const char* name) const;
    bool extract_file(const Binary2Header& header, const char* name);
    void SkipData(fourbyt length, const char* procedure);

    const char* archive_name_;
    int archive_;
    bool extract_;
    std::vector<const char*> names_;
    std::optional<ExtractDirectory> target_;  // where bx writes
    RunFiles run_files_;
    // What became of the last squeezed member, until process_file reports it.
    std::optional<UnpackResult> unsqueezed_;
    bool damaged_any_ = false;
};

void BinaryII::UnBNY() {
    onebyt header[kBlockSize];
    bool first = true;
    int files_to_follow = 0;
    do {
        ssize_t got = ReadFull(archive_, header, kBlockSize);
        if (got <= 0) {
            if (first && got < 0) {
                std::fflush(stdout);
                std::fprintf(stderr, "UnBNY: Not a Binary II file");
            }
            return;
        }
        if (static_cast<std::size_t>(got) < kBlockSize) {
            std::fflush(stdout);
            std::fprintf(stderr, "UnBNY: %s file size is broken\n", ShownName(archive_name_).c_str());
            Quit(-1);
        }
        if (!IsBinary2Header(header)) {
            std::fflush(stdout);
            std::fprintf(stderr, "UnBNY: %s not a Binary II file or bad record\n", ShownName(archive_name_).c_str());
            Quit(-1);
        }
        const Binary2Header decoded = DecodeBinary2Header(header);
        files_to_follow = decoded.files_to_follow;
        if (first && !extract_) print_header(decoded);
        process_file(decoded);
        first = false;
    } while (files_to_follow > 0);
}

void BinaryII::print_header(const Binary2Header& header) const {
    const fourbyt blocks_used = header.blocks_used;
    std::printf("Listing %-40.40s  ", ShownName(archive_name_).c_str());
    std::printf("Blocks used: %-5ld", static_cast<long>(blocks_used));
    std::printf("Files: %d\n", header.files_to_follow + 1);
    std::printf("\nFilename       Type Blocks   Modified        ");
    std::printf("Created           Length  Subtype\n\n");
}

void BinaryII::process_file(const Binary2Header& header) {
    static const char* procName = "process_file";
    const onebyt file_type = header.file_type;
    const twobyt aux_type = header.aux_type;
    const fourbyt length = header.length;
    const twobyt size_in_blocks = header.size_in_blocks;
    const Time modified = ProdosTime(header.mod_date, header.mod_time);
    const Time created = ProdosTime(header.create_date, header.create_time);
    // The name up to a 0 byte in it, as a C string.
    const char* const name = header.name.c_str();
    const bool directory = header.directory();

    if (!names_.empty() && !in_list(name)) {
        if (!directory) SkipData(length, procName);
        return;
    }

    if (!extract_) {
        std::printf("%-15.15s %-3.3s ", Shown(name).c_str(), FT[file_type]);
        std::printf("%6d  ", size_in_blocks);
        std::printf("%-16.16s ", PrintDate(&modified, 1).c_str());
        std::printf("%-16.16s ", PrintDate(&created, 1).c_str());
        char length_text[16];
        const char* format = length < 0x100 ? "$%.2lx" : length < 0x10000 ? "$%.4lx" : "$%.6lx";
        std::snprintf(length_text, sizeof length_text, format, static_cast<unsigned long>(length));
        std::printf("%7s    ", length_text);
        std::printf("$%.4x\n", aux_type);
        if (!directory) SkipData(length, procName);
        return;
    }

    if (settings.verbose) {
        std::printf("Extracting %s...", Shown(name).c_str());
        std::fflush(stdout);
    }
    if (directory) {
        std::printf("[ need [other] subdir create for UnBNY ]\n");
    } else if (!extract_file(header, name)) {
        return;  // refused: the message has ended the progress line
    }
    // Never "done." over damaged data.
    const std::optional<UnpackResult> result = std::exchange(unsqueezed_, std::nullopt);
    const bool damaged = result && !result->intact();
    if (settings.verbose) std::printf(damaged ? "damaged.\n" : "done.\n");
    if (damaged) {
        damaged_any_ = true;
        ReportDamagedThread(Shown(name), ForkName(kKindDataFork), *result, 0, kFormatSqueeze, true,
                            DamageOutcome::kWritten);
    }
}

bool BinaryII::in_list(const char* name) const {
    for (const char* wanted : names_) {
        if (strcasecmp(name, wanted) == 0) return true;
    }
    return false;
}

// False when the member was refused; a declined overwrite is not a refusal.
bool BinaryII::extract_file(const Binary2Header& header, const char* name) {
    static const char* procName = "extract_file";
    const fourbyt length = header.length;
    const off_t data_bytes = Binary2DataBytes(length);

    // Look at the start of the data without moving; a member without data
    // has nothing to look at (the bytes there belong to the next header).
    onebyt peek[kSqueezeHeaderPeek] = {};
    ssize_t peeked = 0;
    if (length > 0) {
        const off_t here = ::lseek(archive_, 0, SEEK_CUR);
        if (here < 0) Fatal("Seek failed", procName);
        peeked = ::pread(archive_, peek, kSqueezeHeaderPeek, here);
    }
    // The file takes the name its SQ header gives.
    const SqueezeHeader sq = DecodeSqueezeHeader(peek, peeked > 0 ? static_cast<std::size_t>(peeked) : 0);
    const bool squeezed = sq.squeezed;
    const char* const sq_name = sq.name.c_str();
    const std::size_t sq_header = sq.length;

    const onebyt file_type = header.file_type;
    const twobyt aux_type = header.aux_type;
    const std::string stem = HostName(squeezed ? sq_name : name);
    const MemberKinds kinds{.data_fork = true};
    auto names_of = [&](const std::string& candidate) { return NamesFor(candidate, file_type, aux_type, kinds, RunNameKeys()).All(); };
    const std::string unique = run_files_.UniqueStem(*target_, {}, stem, RunNameKeys(), names_of);
    const MemberNames names = NamesFor(unique, file_type, aux_type, kinds, RunNameKeys());
    if (settings.verbose && (squeezed || unique != stem)) {
        std::printf("(as %s)...", ShownName(names.data).c_str());
        std::fflush(stdout);
    }

    ExtractDirectory::Prepared prepared = target_->Prepare({names.data}, Shown(name));
    if (!prepared.directory) {
        SkipData(length, procName);
        return !prepared.refused;
    }
    TargetFile output(*prepared.directory, names.data);
    if (!output.is_open()) Fatal("Can't open destination file", procName);

    if (squeezed) {
        if (settings.verbose) {
            std::printf("unsqueezing...");
            std::fflush(stdout);
        }
        if (::lseek(archive_, static_cast<off_t>(sq_header), SEEK_CUR) < 0) Fatal("Seek failed", procName);
        // The stream runs to the end of the member's blocks, which leaves
        // the archive at the next header. The SQ header's checksum is the
        // sum of the bytes the stream expands to.
        const auto stream_length = static_cast<fourbyt>(data_bytes - static_cast<off_t>(sq_header));
        FdSource stream(archive_);
        FdSink sink(output.fd());
        unsqueezed_ = unpak_SQU(RunCodecs(), stream, sink, stream_length);
        if (unsqueezed_->checksum != sq.checksum) unsqueezed_->Note(Damage::kCheckValue);
    } else {
        CodecContext& codecs = RunCodecs();
        FdSink sink(output.fd());
        CrlfStart(codecs);
        for (fourbyt remaining = length; remaining > 0;) {
            onebyt block[kBlockSize];
            if (ReadFull(archive_, block, kBlockSize) != static_cast<ssize_t>(kBlockSize)) {
                std::fflush(stdout);
                std::fprintf(stderr, "Extract_BNY: %s file size broken\n", ShownName(archive_name_).c_str());
                Quit(-1);
            }
            const std::size_t count = std::min<fourbyt>(remaining, kBlockSize);
            if (crlf(codecs, sink, block, count, settings.lfLineEnds) != static_cast<ssize_t>(count)) {
                Fatal("Bad write", procName);
            }
            remaining -= static_cast<fourbyt>(count);
        }
        CrlfFinish(codecs, sink);
    }
    const Time modified = ProdosDate(header.mod_date, header.mod_time);
    if (RunNameKeys().KeepsAttributes()) output.SetTime(ExtractedFileTime(modified, RunNameKeys()));
    output.Commit(procName);
    run_files_.Note({}, names.data);

    if (!names.sidecar.empty()) {
        const MainFile main = prepared.replacing ? MainFile::kReplaced : MainFile::kNew;
        ExtractDirectory::Prepared beside = target_->Prepare({names.sidecar}, Shown(name), *CompanionReplace(main));
        if (!beside.directory) return !beside.refused;
        SidecarFacts facts;
        facts.real_name = RealName(squeezed ? sq_name : name);
        facts.created = StoredTime(ProdosDate(header.create_date, header.create_time));
        facts.modified = StoredTime(modified);
        facts.access = header.access;
        facts.file_type = file_type;
        facts.aux_type = aux_type;
        WriteSidecar(*beside.directory, names.sidecar, facts, ExtractedFileTime(modified, RunNameKeys()), procName);
        run_files_.Note({}, names.sidecar);
    }
    return true;
}

// Moves the archive over a member's data blocks to its next header.
void BinaryII::SkipData(fourbyt length, const char* procedure) {
    if (::lseek(archive_, Binary2DataBytes(length), SEEK_CUR) < 0) Fatal("Seek failed", procedure);
}

}  // namespace

void NuBNY(const char* archive_name, int count, char** names, const char* option_word) {
    static const char* procName = "NuBNY";
    const bool extract = option_word[0] != '\0' && std::strchr(option_word + 1, 'x') != nullptr;
    FileHandle archive(::open(archive_name, O_RDONLY));
    if (!archive.is_open()) Fatal("Unable to open Binary II archive", procName);
    BinaryII binary(archive_name, archive.get(), extract, count, names);
    binary.UnBNY();
    archive.close();
    // Every other member is out; a refused or damaged one still fails the run.
    Quit(binary.refused_any() || binary.damaged_any() ? -1 : 0);
}

}  // namespace tarlo
