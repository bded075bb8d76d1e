// One volume read by four threads at once, each with its own readers, and
// four volumes opened at once: the bytes those of a single thread. `make
// test-tsan` runs these under ThreadSanitizer, which fails them on any data
// race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/memory_stream.h"
#include "support/sample_volumes.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {
namespace {

constexpr int kThreads = 4;

// Every fork of every entry, one after the other, and every problem.
std::string Everything(const Volume& volume) {
    std::string all;
    for (const VolumeProblem& problem : volume.problems) all += problem.path + ": " + problem.words + "\n";
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        for (Fork fork : {Fork::kData, Fork::kResource}) {
            std::vector<onebyt> bytes;
            MemorySink sink(bytes);
            const ForkResult result = ReadFork(volume, i, fork, sink);
            all += volume.entries[i].path + " " + std::to_string(bytes.size()) + " " + result.damage + "\n";
            all.append(bytes.begin(), bytes.end());
        }
    }
    return all;
}

TEST(CoreThreads, VolumesReadOnFourThreadsAtOnce) {
    const std::string prodos = fixture::SampleProdosVolume(1600).Build();
    const std::string dos = fixture::SampleDos33Volume().Build();
    MemorySource prodos_source(prodos.data(), prodos.size());
    MemorySource dos_source(dos.data(), dos.size());
    const Volume shared = OpenVolume(prodos_source, SectorOrder::kProdos);
    const std::string expected_prodos = Everything(shared);
    const std::string expected_dos = Everything(OpenVolume(dos_source, SectorOrder::kDos));

    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            if (t % 2 == 0) {
                got[t] = Everything(shared);
            } else {
                MemorySource source(dos.data(), dos.size());
                got[t] = Everything(OpenVolume(source, SectorOrder::kDos));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], t % 2 == 0 ? expected_prodos : expected_dos) << t;
}

}  // namespace
}  // namespace tarlo
