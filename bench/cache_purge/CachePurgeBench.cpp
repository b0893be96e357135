// The purge helper's two file-system walks against their command-line peers, one run, as
// ratios (goal: at least 0.8 each):
// - the disk-usage walk of a cache tree of CACHE_PURGE_FILES files (1,000,000 unless set:
//   folders of 1,000, every hundredth file a hard link into the folder before) against
//   `du -s`, warm, and cold when CACHE_PURGE_COLD=1 and the run may drop the kernel's caches
//   (root: it slows every process on the machine for a moment, so it is asked for);
// - emptying such a tree as the purge empties a cache (the folder kept), against `rm -rf` of
//   its contents, each side on a fresh tree of CACHE_PURGE_REMOVE_FILES files (the walk's count
//   unless set).
#include "bench/support/PeerComparison.h"
#include "housekeeping/Hoardtrim/BeneathRemoval.h"
#include "housekeeping/Hoardtrim/DiskUsage.h"
#include "platform/log/Logger.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace benchsupport;

namespace {

constexpr size_t kPerFolder = 1000;

struct Fixture {
    std::string dir;
    std::string tree;
    size_t files = 0;
    size_t removeFiles = 0;
    bool cold = false;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const std::string& workDir() {
    return fixture().dir;
}

// Empty files (a tree of a million allocated files would fill the disk); the few with bytes
// and the hard links make the walk count blocks and skip links as a real cache makes it do.
void makeTree(const std::string& tree, size_t files) {
    ::mkdir(tree.c_str(), 0755);
    for (size_t folder = 0, made = 0; made < files; ++folder) {
        const std::string sub = tree + "/d" + std::to_string(folder);
        ::mkdir(sub.c_str(), 0755);
        for (size_t i = 0; i < kPerFolder && made < files; ++i, ++made) {
            const std::string name = sub + "/f" + std::to_string(i);
            if (i % 100 == 99 && folder > 0) {
                const std::string before = tree + "/d" + std::to_string(folder - 1) + "/f0";
                ::link(before.c_str(), name.c_str());
                continue;
            }
            int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (i == 0 && fd >= 0) [[maybe_unused]]
                ssize_t n = ::write(fd, "cached bytes", 12);
            ::close(fd);
        }
    }
}

bool dropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "2\n";
    return bool(drop);
}

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("cache_purge");
    f.tree = f.dir + "/tree";
    f.files = envSize("CACHE_PURGE_FILES", 1000000);
    f.removeFiles = envSize("CACHE_PURGE_REMOVE_FILES", f.files);
    f.cold = envSize("CACHE_PURGE_COLD", 0) == 1 && ::geteuid() == 0;
    if (envSize("CACHE_PURGE_COLD", 0) == 1 && !f.cold)
        std::fprintf(stderr, "cache_purge: the cold walk needs root to drop the caches; skipped\n");
    makeTree(f.tree, f.files);
    // The purge's lines would time the terminal.
    platform::log::Logger::setDebugEnabled(false);
}

void walk(benchmark::State& state, bool cold) {
    const Fixture& f = fixture();
    if (cold && !f.cold) {
        state.SkipWithError("cold walks not asked for (CACHE_PURGE_COLD=1, as root)");
        return;
    }
    PeerCommand du{{"du", "-s", f.tree}};
    compare(
        state, "du", 0,
        [&] {
            if (cold)
                dropCaches();
            return timed([&] { return hoardtrim::diskUsageAtPath(f.tree) > 0; });
        },
        [&] {
            if (cold)
                dropCaches();
            return timePeer(du);
        },
        cold ? "cold " : "warm ");
}

void BM_DiskUsageWarm(benchmark::State& state) {
    walk(state, false);
}

void BM_DiskUsageCold(benchmark::State& state) {
    walk(state, true);
}

void BM_EmptyTree(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string tree = f.dir + "/to-empty";
    PeerCommand rm{{"sh", "-c", "rm -rf '" + tree + "'/*"}};
    compare(
        state, "rm", 0,
        [&] {
            makeTree(tree, f.removeFiles);
            // As the purge empties a cache: from the directory's descriptor, no callbacks.
            return timed([&] {
                int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                bool ok =
                    fd >= 0 && hoardtrim::BeneathRemoval::removeContents(fd, tree, nullptr) == 0;
                if (fd >= 0)
                    ::close(fd);
                return ok;
            });
        },
        [&] {
            makeTree(tree, f.removeFiles);
            return timePeer(rm);
        });
}

} // namespace

BENCHMARK(BM_DiskUsageWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DiskUsageCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EmptyTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
