// One collection of Chorewheel (the data volume's counts, sizes and every statistics selector)
// over a device root whose data volume holds CHOREWHEEL_ENTRIES entries (1,000,000 unless
// set: folders of 1,000 entries, a few links among them), against `find -xdev | wc -l` over
// the same tree; reports our speed as a ratio to it (goal: at least 0.8).
#include "bench/support/PeerComparison.h"
#include "housekeeping/Chorewheel/Collector.h"
#include "housekeeping/Chorewheel/LockStateWatch.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileSystemStatistics.h"
#include "platform/notify/Notify.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace benchsupport;

namespace {

constexpr size_t kPerFolder = 1000;
// The five volume figures, 4 + 3 extents and free-space values, and the 6 + 6 + 6 + 9 + 5 +
// 10 + 6 + 15 + 15 histogram buckets.
constexpr size_t kFigures = 90;

struct Fixture {
    std::string dir;
    std::string root;
    std::string volume;
    size_t entries = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const std::string& workDir() {
    return fixture().dir;
}

// The volume's own folder counts as one entry, as find lists it.
void makeTree(const std::string& volume, size_t entries) {
    size_t made = 1;
    for (size_t folder = 0; made < entries; ++folder) {
        std::string sub = volume + "/d" + std::to_string(folder);
        ::mkdir(sub.c_str(), 0755);
        ++made;
        for (size_t i = 0; i + 1 < kPerFolder && made < entries; ++i, ++made) {
            std::string name = sub + "/f" + std::to_string(i);
            if (i % 100 == 99)
                ::symlink("..", name.c_str());
            else
                ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }
}

bool writeStatistics(const std::string& root) {
    platform::Dictionary fixture;
    for (int selector = 1; selector <= 12; ++selector) {
        platform::Array values;
        for (int i = 0; i < platform::fs::kFileSystemStatisticsValueCount; ++i)
            values.push_back(int64_t(selector * 1000 + i));
        fixture[std::to_string(selector)] = platform::Dictionary{{"Values", values}};
    }
    ::mkdir((root + "/.sim").c_str(), 0755);
    ::mkdir((root + "/.sim/filesystem").c_str(), 0755);
    return platform::writePropertyListFile(root + platform::fs::kFileSystemStatisticsFixture,
                                           fixture, platform::PropertyListFormat::Xml)
        .ok();
}

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("chorewheel");
    f.root = f.dir + "/root";
    f.volume = f.root + "/private/var";
    f.entries = envSize("CHOREWHEEL_ENTRIES", 1000000);
    ::mkdir(f.root.c_str(), 0755);
    ::mkdir((f.root + "/private").c_str(), 0755);
    ::mkdir(f.volume.c_str(), 0755);
    makeTree(f.volume, f.entries);
    if (!writeStatistics(f.root)) {
        std::fprintf(stderr, "chorewheel_bench: cannot write the statistics fixture\n");
        std::exit(1);
    }
    platform::setDeviceRoot(f.root);
    // Unlocked, so that every histogram is gathered.
    platform::notify::setState(chorewheel::kLockStateNotification, 1);
}

void BM_Collection(benchmark::State& state) {
    const Fixture& f = fixture();
    PeerCommand find{{"sh", "-c", "find '" + f.volume + "' -xdev | wc -l"}};
    compare(
        state, "find", 0,
        [&] {
            return timed([&] {
                chorewheel::ResultDictionary figures = chorewheel::collect();
                bool ok = figures.size() == kFigures;
                if (!ok)
                    std::fprintf(stderr, "collected %zu figures of %zu\n", figures.size(),
                                 kFigures);
                return ok;
            });
        },
        [&] { return timePeer(find); });
}

} // namespace

BENCHMARK(BM_Collection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
