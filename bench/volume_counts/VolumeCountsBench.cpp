// Counts the files and directories of a tree of VOLUME_COUNTS_ENTRIES entries (1,000,000
// unless set: folders of 1,000 entries, a few links among them) the way the volume attributes
// are answered, and runs `find -xdev | wc -l` over the same tree in each iteration; reports
// our speed as a ratio to it (goal: at least 0.8).
#include "bench/support/PeerComparison.h"
#include "platform/fs/VolumeObjectCounts.h"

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

struct Fixture {
    std::string dir;
    std::string tree;
    size_t entries = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const std::string& workDir() {
    return fixture().dir;
}

void makeTree(const std::string& tree, size_t entries) {
    ::mkdir(tree.c_str(), 0755);
    size_t made = 1;
    for (size_t folder = 0; made < entries; ++folder) {
        std::string sub = tree + "/d" + std::to_string(folder);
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

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("volume_counts");
    f.tree = f.dir + "/tree";
    f.entries = envSize("VOLUME_COUNTS_ENTRIES", 1000000);
    makeTree(f.tree, f.entries);
}

void BM_VolumeCounts(benchmark::State& state) {
    const Fixture& f = fixture();
    PeerCommand find{{"sh", "-c", "find '" + f.tree + "' -xdev | wc -l"}};
    compare(
        state, "find", 0,
        [&] {
            return timed([&] {
                platform::fs::VolumeObjectCounts counts;
                bool ok = platform::fs::volumeObjectCounts(f.tree.c_str(), &counts) == 0 &&
                          counts.files + counts.directories == f.entries;
                if (!ok)
                    std::fprintf(stderr, "counted %llu files and %llu folders of %zu entries\n",
                                 (unsigned long long)counts.files,
                                 (unsigned long long)counts.directories, f.entries);
                return ok;
            });
        },
        [&] { return timePeer(find); });
}

} // namespace

BENCHMARK(BM_VolumeCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
