// The install helper's file manager and digest against the tools that do the same, in one
// run on one tree: 10,000 files of 200 MB in a hundred directories (INSTALLHELPER_BENCH_FILES
// and INSTALLHELPER_BENCH_MB say otherwise), and a file of 1 GB (INSTALLHELPER_BENCH_DIGEST_MB).
//   copyItemAtURL against `cp -a`, removeItemAtURL against `rm -rf`, diskUsageForURL against
//   `du -s`: each goal at least 0.8; ZECreateSHA256Digest against `sha256sum`: at least 0.9.
// Each benchmark reports speed_vs_<peer> (the peer's time over ours).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEDigest.h"
#include "platform/foundation/ReadWrite.h"

extern char** environ;

namespace fs = std::filesystem;
using installhelper::FileURL;
using installhelper::ZEFileManager;

namespace {

size_t envSize(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

struct Fixture {
    std::string dir;
    std::string tree;
    std::string bigFile;
    size_t treeBytes = 0;
    size_t digestBytes = 0;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

// Pseudo-random bytes, so no file system can make the copy cheap by compressing.
void fillRandom(std::vector<uint64_t>& words, uint64_t& x) {
    for (auto& w : words) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        w = x;
    }
}

void writeFile(const std::string& path, const std::vector<uint64_t>& words, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !platform::writeAll(fd, {reinterpret_cast<const uint8_t*>(words.data()), size}))
        std::abort();
    ::close(fd);
}

void writeTree(const std::string& root, size_t totalBytes, size_t files) {
    size_t fileSize = totalBytes / files;
    std::vector<uint64_t> words(fileSize / 8 + 1);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < files; ++i) {
        std::string dir = root + "/d" + std::to_string(i % 100);
        fs::create_directories(dir);
        fillRandom(words, x);
        writeFile(dir + "/f" + std::to_string(i), words, fileSize);
    }
}

void writeBigFile(const std::string& path, size_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<uint64_t> words((8u << 20) / 8);
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (size_t done = 0; done < bytes; done += words.size() * 8) {
        fillRandom(words, x);
        size_t n = std::min(bytes - done, words.size() * 8);
        if (!platform::writeAll(fd, {reinterpret_cast<const uint8_t*>(words.data()), n}))
            std::abort();
    }
    ::close(fd);
}

double seconds(const std::function<bool()>& work) {
    auto start = std::chrono::steady_clock::now();
    bool ok = work();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? s : -1;
}

// Runs a tool to its end, its output thrown away.
bool runTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string scratch(const char* name) {
    std::string path = fixture().dir + "/" + name;
    std::error_code ec;
    fs::remove_all(path, ec);
    return path;
}

void report(benchmark::State& state, double ours, double peer, const char* peerName,
            size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["ours_ms"] = ours * 1e3 / double(state.iterations());
    state.counters[std::string(peerName) + "_ms"] = peer * 1e3 / double(state.iterations());
    state.counters[std::string("speed_vs_") + peerName] = peer / ours;
}

// Both sides timed in each iteration, ours first; a failure on either ends the benchmark.
template <class Ours, class Peer>
void compare(benchmark::State& state, const char* peerName, size_t bytes, Ours ours, Peer peer) {
    double o = 0, p = 0;
    for (auto _ : state) {
        double oi = ours();
        double pi = peer();
        if (oi < 0 || pi < 0) {
            state.SkipWithError(oi < 0 ? "ours failed" : "the peer failed");
            return;
        }
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
    }
    report(state, o, p, peerName, bytes);
}

FileURL url(const std::string& path) { return FileURL::fileURLWithPath(path); }

void BM_CopyTree(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "cp", f.treeBytes,
            [&] {
                std::string to = scratch("copy-ours");
                return seconds([&] { return ZEFileManager::defaultManager().copyItemAtURL(url(f.tree), url(to), nullptr); });
            },
            [&] {
                std::string to = scratch("copy-cp");
                return seconds([&] { return runTool({"cp", "-a", f.tree, to}); });
            });
}

void BM_RemoveTree(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "rm", f.treeBytes,
            [&] {
                std::string victim = scratch("remove-ours");
                if (!runTool({"cp", "-a", f.tree, victim}))
                    return -1.0;
                return seconds([&] { return ZEFileManager::defaultManager().removeItemAtURL(url(victim), nullptr); });
            },
            [&] {
                std::string victim = scratch("remove-rm");
                if (!runTool({"cp", "-a", f.tree, victim}))
                    return -1.0;
                return seconds([&] { return runTool({"rm", "-rf", victim}); });
            });
}

void BM_DiskUsage(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "du", f.treeBytes,
            [&] {
                return seconds([&] { return ZEFileManager::defaultManager().diskUsageForURL(url(f.tree)) > 0; });
            },
            [&] { return seconds([&] { return runTool({"du", "-s", f.tree}); }); });
}

void BM_SHA256(benchmark::State& state) {
    auto& f = fixture();
    compare(state, "sha256sum", f.digestBytes,
            [&] {
                return seconds([&] { return installhelper::ZECreateSHA256Digest(url(f.bigFile)).has_value(); });
            },
            [&] { return seconds([&] { return runTool({"sha256sum", f.bigFile}); }); });
}

void setUp() {
    Fixture& f = fixture();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/installhelper_bench.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    f.dir = pattern;
    f.tree = f.dir + "/tree";
    f.bigFile = f.dir + "/big";
    size_t files = std::max<size_t>(1, envSize("INSTALLHELPER_BENCH_FILES", 10000));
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(fixture().dir, ec);
    return 0;
}
