// The core on four threads at once, each with its own codec context and
// reporter: every fixture archive read from memory and every thread of it
// expanded, every kind of data packed by every method, and the results
// byte for byte those of a single thread. `make test-tsan` runs these under
// ThreadSanitizer, which fails them on any data race.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "base/memory_stream.h"
#include "base/reporter.h"
#include "codec/codec_context.h"
#include "codec/dispatch.h"
#include "nufx/reader.h"
#include "support/binary2_envelope.h"
#include "support/damaged_archive.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/rich_archive.h"
#include "support/sample_data.h"

namespace tarlo {
namespace {

constexpr int kThreads = 4;

// Keeps every step, mark and notice as a line, so that two runs can be
// compared to the word.
class RecordingReporter : public Reporter {
public:
    void Progress(Step step) override { log += "step " + std::to_string(static_cast<int>(step)) + "\n"; }
    void Spin() override { log += "spin\n"; }
    void Tell(const Notice& notice) override {
        log += "notice " + std::to_string(static_cast<int>(notice.kind)) + " " + std::to_string(notice.number) + " " +
               std::to_string(notice.other) + " " + std::string(notice.name) + " " + std::string(notice.detail) +
               "\n";
    }

    std::string log;
};

// One piece of work, giving everything it produced as text.
using Job = std::function<std::string(CodecContext&, RecordingReporter&)>;

// Every thread of the archive expanded into memory, with the translation
// the options ask for; the damage, lengths, CRCs and bytes of each.
std::string ExpandAll(CodecContext& codecs, RecordingReporter& reporter, const std::string& bytes, bool salvage) {
    std::string result;
    MemorySource source(bytes.data(), bytes.size());
    try {
        const std::unique_ptr<ArchiveList> archive = NuRead(source, "FIXTURE", reporter, {.salvage = salvage});
        result += "records " + std::to_string(archive->records.size()) + " damage " +
                  std::to_string(archive->damage.size()) + "\n";
        for (const RecordNode& record : archive->records) {
            for (const ThreadNode& thread : record.threads) {
                if (thread.thblock.thread_class != kClassData) continue;
                std::vector<onebyt> expanded;
                MemorySink sink(expanded);
                if (!source.Seek(thread.fileposn)) return result + "seek failed\n";
                const UnpackResult unpacked =
                    UnpackFile(codecs, source, sink, thread.thblock, thread.thblock.thread_format,
                               record.filename.c_str(), UnpackOptions{.want_crc = true});
                result += record.filename + " damage " + std::to_string(static_cast<int>(unpacked.damage)) +
                          " written " + std::to_string(unpacked.written) + " crc " + std::to_string(unpacked.crc) +
                          " sum " + std::to_string(unpacked.checksum) + " bytes " +
                          std::string(expanded.begin(), expanded.end()) + "\n";
            }
        }
    } catch (const FatalError& error) {
        result += "fatal " + error.message() + "\n";
    } catch (const Refusal& refusal) {
        result += "refused " + std::to_string(refusal.status()) + "\n";
    }
    return result;
}

// data packed with method into memory, and expanded again.
std::string PackAndExpand(CodecContext& codecs, const std::string& data, int method, bool lf_line_ends) {
    MemorySource source(data.data(), data.size());
    std::vector<onebyt> packed_bytes;
    MemorySink archive(packed_bytes);
    const PackedData packed = PackFile(codecs, source, archive, static_cast<fourbyt>(data.size()), method, "DATA",
                                       PackOptions{.lf_line_ends = lf_line_ends});
    THblock thread{};
    thread.thread_format = static_cast<twobyt>(packed.method);
    thread.thread_eof = packed.thread_eof;
    thread.comp_thread_eof = packed.packed_size;
    thread.thread_crc = packed.crc;
    MemorySource stream(packed_bytes.data(), packed.packed_size);
    std::vector<onebyt> expanded;
    MemorySink sink(expanded);
    const UnpackResult unpacked =
        UnpackFile(codecs, stream, sink, thread, packed.method, "DATA", UnpackOptions{.translate = false});
    return "method " + std::to_string(packed.method) + " size " + std::to_string(packed.packed_size) + " eof " +
           std::to_string(packed.thread_eof) + " crc " + std::to_string(packed.crc) + " damage " +
           std::to_string(static_cast<int>(unpacked.damage)) + "\n" +
           std::string(packed_bytes.begin(), packed_bytes.begin() + packed.packed_size) + "\n" +
           std::string(expanded.begin(), expanded.end()) + "\n";
}

// The fixture archives: every member kind, every method on its own, a
// Binary II envelope, and damaged structures read strictly and salvaging.
std::vector<std::pair<std::string, bool>> FixtureArchives() {
    std::vector<std::pair<std::string, bool>> archives;
    const std::string rich = fixture::Build(fixture::RichLayout());
    archives.emplace_back(rich, false);
    archives.emplace_back(fixture::InBinaryII(rich, "RICH.SHK"), false);
    fixture::Archive methods;
    const std::string prose = fixture::Prose(20000);
    for (twobyt format = 0; format <= 5; ++format) {
        fixture::Record record = fixture::StoredFile("METHOD" + std::to_string(format), "");
        record.version_number = 3;
        record.threads[0] = fixture::PackedThread(prose, format);
        methods.records.push_back(record);
    }
    // A member whose data fails its CRC.
    fixture::Record broken = methods.records[2];
    broken.name = "BROKEN";
    broken.threads[0].data = fixture::Flipped(broken.threads[0].data, 100);
    methods.records.push_back(broken);
    archives.emplace_back(fixture::Build(methods), false);
    const fixture::DamagedLayout damaged = fixture::TenRecords();
    for (bool salvage : {false, true}) {
        archives.emplace_back(fixture::WithBrokenCrc(damaged, 3), salvage);
        archives.emplace_back(fixture::WithGarbage(damaged, 5, fixture::FalseHeaders()), salvage);
        archives.emplace_back(damaged.bytes.substr(0, 40000), salvage);
    }
    archives.emplace_back("not an archive at all, but text", false);
    return archives;
}

std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    for (const auto& [bytes, salvage] : FixtureArchives()) {
        for (std::int16_t from : {-1, 0, 2}) {
            jobs.push_back([bytes, salvage, from](CodecContext& codecs, RecordingReporter& reporter) {
                codecs.options = CodecOptions{.transfrom = from};
                return ExpandAll(codecs, reporter, bytes, salvage);
            });
        }
    }
    const std::vector<std::string> kinds = {
        "",
        "x",
        fixture::TextLike(100000, 1),
        fixture::BinaryLike(100000, 2),
        fixture::RandomBytes(30000, 3),
        std::string(70000, '\0'),
        fixture::NumberedLines(2000, '\n'),
    };
    for (const std::string& data : kinds) {
        for (int method = 0; method <= 5; ++method) {
            for (bool lzw2 : {false, true}) {
                for (bool lf : {false, true}) {
                    jobs.push_back([data, method, lzw2, lf](CodecContext& codecs, RecordingReporter&) {
                        codecs.options = CodecOptions{.transto = static_cast<std::int16_t>(lf ? 0 : -1),
                                                      .packLzw2 = lzw2};
                        return PackAndExpand(codecs, data, method, lf);
                    });
                }
            }
        }
    }
    return jobs;
}

// Every job in turn with one context and reporter, starting at first: what
// each produced, and the reporter's words for each.
std::vector<std::string> RunAll(const std::vector<Job>& jobs, std::size_t first) {
    RecordingReporter reporter;
    CodecContext codecs(reporter);
    std::vector<std::string> results(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const std::size_t index = (first + k) % jobs.size();
        reporter.log.clear();
        results[index] = jobs[index](codecs, reporter);
        results[index] += "--- told\n" + reporter.log;
    }
    return results;
}

TEST(CoreThreads, FourThreadsGiveWhatOneGives) {
    const std::vector<Job> jobs = Jobs();
    const std::vector<std::string> expected = RunAll(jobs, 0);
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread starts at another job, so that different codecs run at once.
        threads.emplace_back([&, t] { results[t] = RunAll(jobs, t * jobs.size() / kThreads); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(results[t].size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_TRUE(results[t][k] == expected[k]) << "job " << k << ":\n" << results[t][k].substr(0, 300);
        }
    }
}

// A context may go from one thread to the next: the second thread finds
// the tables the first left and gives the same results.
TEST(CoreThreads, AContextMovesBetweenThreads) {
    const std::vector<Job> jobs = Jobs();
    const std::vector<std::string> expected = RunAll(jobs, 0);
    RecordingReporter reporter;
    CodecContext codecs(reporter);
    std::vector<std::string> results(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        std::thread([&] {
            reporter.log.clear();
            results[k] = jobs[k](codecs, reporter) + "--- told\n" + reporter.log;
        }).join();
    }
    for (std::size_t k = 0; k < jobs.size(); ++k) EXPECT_TRUE(results[k] == expected[k]) << "job " << k;
}

}  // namespace
}  // namespace tarlo
