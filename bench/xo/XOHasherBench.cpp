// The signature-agnostic hasher over a two-slice executable (200 MB unless XO_BENCH_MB says
// otherwise). Each iteration also runs `sha1sum` over the same file and reports our speed as
// a ratio to it (goal: at least 0.9).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/PeerComparison.h"
#include "installhelper/executables/ZESignatureAgnosticHasher.h"
#include "tools/xosign/XOBuilder.h"

using namespace benchsupport;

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

const std::string& workDir() { return fixture().dir; }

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
    return timed([] {
        ZESignatureAgnosticHasher hasher(fixture().executable, std::nullopt);
        return hasher.performHashWithError(nullptr) && hasher.hashes().size() == 2;
    });
}

void BM_HashExecutable(benchmark::State& state) {
    compare(state, "sha1sum", fixture().bytes, runOurs,
            [] { return timePeer({{"sha1sum", fixture().executable}}); });
}

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("xo_bench");
    f.executable = f.dir + "/Bench";
    size_t total = envSize("XO_BENCH_MB", 200) << 20;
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
    return runBenchmarks(argc, argv, setUp, workDir);
}
