// The signature-agnostic hasher over a two-slice executable (200 MB unless XO_BENCH_MB says
// otherwise). Each iteration also runs `sha1sum` over the same file and reports our speed as
// a ratio to it (goal: at least 0.9).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>

#include "installhelper/executables/ZESignatureAgnosticHasher.h"
#include "tools/xosign/XOBuilder.h"

extern char** environ;

namespace {

struct Fixture {
    std::string dir;
    std::string executable;
    size_t bytes = 0;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

platform::Data slice(uint32_t subtype, size_t codeBytes) {
    auto layout = xosign::sliceLayout(12, subtype, subtype % 2 == 0);
    layout.code.resize(codeBytes);
    uint64_t x = 0x9E3779B97F4A7C15ull ^ subtype;
    for (auto& byte : layout.code) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        byte = uint8_t(x);
    }
    return xosign::buildSlice(layout);
}

double runOurs() {
    auto start = std::chrono::steady_clock::now();
    ZESignatureAgnosticHasher hasher(fixture().executable, std::nullopt);
    bool ok = hasher.performHashWithError(nullptr) && hasher.hashes().size() == 2;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

double runSha1sum() {
    auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"sha1sum", fixture().executable.c_str(), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "sha1sum", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_HashExecutable(benchmark::State& state) {
    double ours = 0, peer = 0;
    for (auto _ : state) {
        double o = runOurs();
        double p = runSha1sum();
        if (o < 0 || p < 0) {
            state.SkipWithError(o < 0 ? "hashing failed" : "sha1sum failed");
            return;
        }
        state.SetIterationTime(o);
        ours += o;
        peer += p;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
    state.counters["ours_ms"] = ours * 1e3 / double(state.iterations());
    state.counters["sha1sum_ms"] = peer * 1e3 / double(state.iterations());
    state.counters["speed_vs_sha1sum"] = peer / ours;
}

void setUp() {
    Fixture& f = fixture();
    char pattern[] = "/tmp/xo_bench.XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    f.dir = pattern;
    f.executable = f.dir + "/Bench";
    const char* mb = std::getenv("XO_BENCH_MB");
    size_t total = size_t(mb && *mb ? std::strtoull(mb, nullptr, 10) : 200) << 20;
    platform::Data file = xosign::assembleFat({slice(9, total / 2), slice(12, total / 2)});
    FILE* out = std::fopen(f.executable.c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size())
        std::abort();
    std::fclose(out);
    f.bytes = file.size();
}

} // namespace

BENCHMARK(BM_HashExecutable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(fixture().dir);
    return 0;
}
