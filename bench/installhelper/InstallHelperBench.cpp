// The install helper's file manager and digest against the tools that do the same, in one
// run on one tree: 10,000 files of 200 MB in a hundred directories (INSTALLHELPER_BENCH_FILES
// and INSTALLHELPER_BENCH_MB say otherwise), and a file of 1 GB (INSTALLHELPER_BENCH_DIGEST_MB).
//   copyItemAtURL against `cp -a`, removeItemAtURL against `rm -rf`, diskUsageForURL against
//   `du -s`: each goal at least 0.8; ZECreateSHA256Digest against `sha256sum`: at least 0.9.
// Each benchmark reports speed_vs_<peer> (the peer's time over ours).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/PeerComparison.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEDigest.h"
#include "platform/foundation/ReadWrite.h"

namespace fs = std::filesystem;
using installhelper::FileURL;
using installhelper::ZEFileManager;
using namespace benchsupport;

namespace {

// Creates a tree of small files and one big file, then times the install helper's operations on
// them against command-line tools run as child processes. setUp() fills the shared Fixture with
// the paths and sizes that the benchmarks read, so it has to run before them. Copying and removing
// work on scratch paths, which leaves the source tree as it was for the next repetition. Clearing
// a target or making a copy to delete happens outside the timed calls.
struct Fixture {
    std::string dir;
    std::string tree;
    std::string bigFile;
    size_t treeBytes = 0;
    size_t digestBytes = 0;
};

// Allocated once and never destroyed, so references to it, including the one workDir() returns,
// hold until the process ends.
Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

const std::string& workDir() { return fixture().dir; }

// Pseudo-random bytes, so no file system can make the copy cheap by compressing.
void fillRandom(std::vector<uint64_t>& words, uint64_t& x) {
    for (auto& w : words) {
        // A xorshift step, which needs a nonzero x because zero would stay zero. The caller's x is
        // advanced, so the next file continues the sequence and gets other bytes.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        w = x;
    }
}

// size may not exceed the bytes held in words. A failed open or write aborts, since timings over
// an incomplete tree would mean nothing.
void writeFile(const std::string& path, const std::vector<uint64_t>& words, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !platform::writeAll(fd, {reinterpret_cast<const uint8_t*>(words.data()), size}))
        std::abort();
    ::close(fd);
}

void writeTree(const std::string& root, size_t totalBytes, size_t files) {
    // Rounds down: 200 MB is 209,715,200 bytes, which over 10,000 files gives 20,971 bytes each.
    size_t fileSize = totalBytes / files;
    // The extra word covers the remainder: 20,971 / 8 is 2,621, and 2,622 words hold 20,976 bytes.
    std::vector<uint64_t> words(fileSize / 8 + 1);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < files; ++i) {
        // Files are dealt out in turn, so d0 gets f0, f100, f200 and so on; 10,000 files make 100
        // per directory.
        std::string dir = root + "/d" + std::to_string(i % 100);
        fs::create_directories(dir);
        fillRandom(words, x);
        writeFile(dir + "/f" + std::to_string(i), words, fileSize);
    }
}

// Writes in blocks of 8 MiB to keep memory small whatever the file size.
void writeBigFile(const std::string& path, size_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<uint64_t> words((8u << 20) / 8);
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (size_t done = 0; done < bytes; done += words.size() * 8) {
        fillRandom(words, x);
        // The last block is cut to what is left. done still advances by a full block, which ends
        // the loop.
        size_t n = std::min(bytes - done, words.size() * 8);
        if (!platform::writeAll(fd, {reinterpret_cast<const uint8_t*>(words.data()), n}))
            std::abort();
    }
    ::close(fd);
}

// Returns a path cleared of what the previous repetition left. This matters for `cp -a`, which
// would put the tree inside an existing directory instead of creating it under that name.
std::string scratch(const char* name) {
    std::string path = fixture().dir + "/" + name;
    std::error_code ec;
    fs::remove_all(path, ec);
    return path;
}

FileURL url(const std::string& path) { return FileURL::fileURLWithPath(path); }

void BM_CopyTree(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "cp", f.treeBytes,
            [&] {
                std::string to = scratch("copy-ours");
                return timed([&] { return ZEFileManager::defaultManager().copyItemAtURL(url(f.tree), url(to), nullptr); });
            },
            [&] {
                std::string to = scratch("copy-cp");
                return timePeer({{"cp", "-a", f.tree, to}});
            });
}

void BM_RemoveTree(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "rm", f.treeBytes,
            [&] {
                // Each repetition destroys its tree, so a new copy is made first, untimed. Both
                // sides use cp for this and so delete trees made the same way.
                std::string victim = scratch("remove-ours");
                if (runPeer({{"cp", "-a", f.tree, victim}}) != 0)
                    return -1.0;
                return timed([&] { return ZEFileManager::defaultManager().removeItemAtURL(url(victim), nullptr); });
            },
            [&] {
                std::string victim = scratch("remove-rm");
                if (runPeer({{"cp", "-a", f.tree, victim}}) != 0)
                    return -1.0;
                return timePeer({{"rm", "-rf", victim}});
            });
}

void BM_DiskUsage(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "du", f.treeBytes,
            [&] {
                // A usage of zero counts as failure, because the tree is expected to hold data.
                return timed([&] { return ZEFileManager::defaultManager().diskUsageForURL(url(f.tree)) > 0; });
            },
            [&] { return timePeer({{"du", "-s", f.tree}}); });
}

void BM_SHA256(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "sha256sum", f.digestBytes,
            [&] {
                return timed([&] { return installhelper::ZECreateSHA256Digest(url(f.bigFile)).has_value(); });
            },
            [&] { return timePeer({{"sha256sum", f.bigFile}}); });
}

void setUp() {
    Fixture& f = fixture();
    // The directory comes first, as the other paths are built from it.
    f.dir = makeWorkDir("installhelper_bench");
    f.tree = f.dir + "/tree";
    f.bigFile = f.dir + "/big";
    // At least one file, since writeTree divides by this number.
    size_t files = std::max<size_t>(1, envSize("INSTALLHELPER_BENCH_FILES", 10000));
    // The shift turns megabytes into bytes in units of 1,048,576.
    f.treeBytes = envSize("INSTALLHELPER_BENCH_MB", 200) << 20;
    f.digestBytes = envSize("INSTALLHELPER_BENCH_DIGEST_MB", 1024) << 20;
    writeTree(f.tree, f.treeBytes, files);
    writeBigFile(f.bigFile, f.digestBytes);
    std::fprintf(stderr, "installhelper_bench: %zu bytes in %zu files; digest of %zu bytes\n",
                 f.treeBytes, files, f.digestBytes);
}

} // namespace

BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_RemoveTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DiskUsage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SHA256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
