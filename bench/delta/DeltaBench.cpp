// The delta install's two costs, each beside its peer in the same run:
// - patch_file on a near-equal pair of DELTA_BENCH_MB (100) MB with a patch made by Debian's
//   bsdiff, against bspatch (goal: at least 0.8 of its speed), and the applier's peak memory on
//   pairs of 1 MB and DELTA_BENCH_LARGE_MB (1024) MB (goal: within 1 MiB of each other), where
//   bspatch holds whole files;
// - hardlink_copy_hierarchy of a tree of DELTA_BENCH_ENTRIES (20,000) entries, against
//   `cp -al` (goal: at least 0.9).
#include "bench/support/PeerComparison.h"
#include "installhelper/delta/HardlinkCopyHierarchy.h"
#include "installhelper/delta/PatchFile.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace fs = std::filesystem;
using namespace benchsupport;

namespace {

constexpr size_t kMiB = 1 << 20;

// Created on first use, since main passes no set-up function. The string is never deleted, so the
// reference stays valid until the process ends.
const std::string& workDir() {
    static std::string* dir = new std::string(makeWorkDir("delta_bench"));
    return *dir;
}

std::string work(const std::string& name) {
    return workDir() + "/" + name;
}

// A xorshift generator, so the same seed gives the same bytes again. A zero state would stay zero
// forever; the + 1 rules that out for seed 0.
class Random {
public:
    explicit Random(uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    void fill(std::string& bytes) {
        // Only whole 8-byte words are filled, and up to 7 bytes at the end keep their old value. A
        // diff of 1,048,476 bytes holds 131,059 words and leaves its last 4 bytes zero.
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            x_ ^= x_ << 13, x_ ^= x_ >> 7, x_ ^= x_ << 17;
            std::memcpy(bytes.data() + i, &x_, 8);
        }
    }

private:
    uint64_t x_;
};

// A program's exit status and the first line it printed.
struct Run {
    int status = -1;
    std::string output;
};

// Every call uses the same run.out, so calls must not overlap. If the program prints nothing,
// output stays empty and atol later reads it as 0.
Run run(const std::vector<std::string>& argv) {
    std::string outPath = work("run.out");
    Run result;
    result.status = runPeer({argv, -1, outPath});
    std::ifstream in(outPath);
    std::getline(in, result.output);
    return result;
}

bool sameFiles(const std::string& a, const std::string& b) {
    return run({"cmp", "-s", a, b}).status == 0;
}

// ---- patch_file against bspatch ----

struct BsdiffPair {
    std::string oldPath = work("old");
    std::string newPath = work("new");
    std::string patchPath = work("patch");
    size_t bytes = 0;
};

// A near-equal pair: random bytes with scattered changes, an insertion and a deletion.
const BsdiffPair& bsdiffPair() {
    static BsdiffPair* pair = [] {
        auto* p = new BsdiffPair;
        p->bytes = envSize("DELTA_BENCH_MB", 100) * kMiB;
        std::string bytes(p->bytes, '\0');
        Random(1).fill(bytes);
        std::ofstream(p->oldPath, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        for (size_t i = 0; i < bytes.size(); i += 9973)
            bytes[i] = char(bytes[i] + 1);
        // From here the old and new offsets part: later bytes sit 4,096 further on after the
        // insertion, then 4,096 further back after the deletion. The new file ends up 4,096 bytes
        // shorter than the old one.
        bytes.insert(bytes.size() / 3, std::string(4096, 'i'));
        bytes.erase(bytes.size() * 2 / 3, 8192);
        std::ofstream(p->newPath, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        std::fprintf(stderr, "delta_bench: bsdiff of a %zu MB pair (this takes a while)\n",
                     p->bytes / kMiB);
        if (run({"bsdiff", p->oldPath, p->newPath, p->patchPath}).status != 0)
            std::abort();
        return p;
    }();
    return *pair;
}

// The time includes creating and closing the output file. A nonzero result from patch_file becomes
// -1, which the caller recognises by its sign.
double timeOurs(const BsdiffPair& pair, const std::string& out) {
    auto start = std::chrono::steady_clock::now();
    int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int result = installhelper::patch_file(pair.oldPath.c_str(), pair.patchPath.c_str(), fd);
    close(fd);
    double seconds = secondsSince(start);
    return result == 0 ? seconds : -1;
}

void BM_PatchFileVsBspatch(benchmark::State& state) {
    const BsdiffPair& pair = bsdiffPair();
    std::string ours = work("ours.out");
    std::string theirs = work("bspatch.out");
    double oursTotal = 0, peerTotal = 0;
    long peerPeak = 0;
    for (auto _ : state) {
        double o = timeOurs(pair, ours);
        auto start = std::chrono::steady_clock::now();
        // The peer runs through the probe, whose first output line is read below as bspatch's peak
        // in KiB. Its time includes starting a process, while patch_file runs inside this one.
        Run peer = run({DELTA_PATCH_PROBE, "run", "bspatch", pair.oldPath, theirs, pair.patchPath});
        double p = secondsSince(start);
        if (o < 0 || peer.status != 0) {
            state.SkipWithError(o < 0 ? "patch_file failed" : "bspatch failed");
            return;
        }
        state.SetIterationTime(o);
        oursTotal += o;
        peerTotal += p;
        peerPeak = std::max(peerPeak, std::atol(peer.output.c_str()));
    }
    // Compared once after the loop, so the check covers the last iteration's outputs and stays out
    // of the timings.
    if (!sameFiles(ours, pair.newPath) || !sameFiles(theirs, pair.newPath)) {
        state.SkipWithError("outputs differ from the new file");
        return;
    }
    double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pair.bytes));
    state.counters["ours_ms"] = oursTotal * 1e3 / n;
    state.counters["bspatch_ms"] = peerTotal * 1e3 / n;
    // Peer time over ours, so higher is better for patch_file: 400 ms against 500 ms gives 0.8.
    state.counters["speed_vs_bspatch"] = peerTotal / oursTotal;
    state.counters["bspatch_peak_kib"] = double(peerPeak);
}

// A pair written as a stream, so its size is not bounded by memory: per MiB of old file, a
// triple that keeps all but 100 bytes and inserts 100. The diff bytes are random, so that even
// the smallest pair fills bzip2's 900 kB blocks and their tables weigh the same at every size.
void writeGeneratedPair(const std::string& oldPath, const std::string& patchPath, size_t segments) {
    constexpr size_t kKeep = kMiB - 100;
    std::FILE* old = std::fopen(oldPath.c_str(), "wb");
    std::FILE* patch = std::fopen(patchPath.c_str(), "wb");
    if (!old || !patch)
        std::abort();
    std::string segment(kMiB, '\0');
    Random random(7);
    for (size_t s = 0; s < segments; ++s) {
        random.fill(segment);
        std::fwrite(segment.data(), 1, segment.size(), old);
    }
    std::fclose(old);
    // Zero bytes hold the header's place, since the block lengths are known only after
    // compression; the real header is written over them at the end.
    std::string header(32, '\0');
    std::fwrite(header.data(), 1, header.size(), patch);
    // Writes one bzip2 stream and returns its compressed size. The close must come before the
    // second ftell, because it writes out what bzip2 still holds.
    auto block = [&](auto&& fill) {
        long start = std::ftell(patch);
        int status = BZ_OK;
        BZFILE* bz = BZ2_bzWriteOpen(&status, patch, 9, 0, 0);
        fill([&](const std::string& bytes) {
            BZ2_bzWrite(&status, bz, const_cast<char*>(bytes.data()), int(bytes.size()));
        });
        BZ2_bzWriteClose(&status, bz, 0, nullptr, nullptr);
        return uint64_t(std::ftell(patch) - start);
    };
    uint64_t controlLength = block([&](auto write) {
        std::string triple(24, '\0');
        // Add 1,048,476 diff bytes to the old bytes, copy 100 extra bytes, then skip 100 old
        // bytes. Both files advance by 1,048,576 per triple, so the next one starts on a segment
        // boundary.
        uint64_t values[3] = {kKeep, 100, 100};
        std::memcpy(triple.data(), values, sizeof values); // little-endian host
        for (size_t s = 0; s < segments; ++s)
            write(triple);
    });
    // Any diff bytes make a usable patch here, because probePeak checks the size of the output and
    // not its contents.
    uint64_t diffLength = block([&](auto write) {
        std::string diff(kKeep, '\0');
        for (size_t s = 0; s < segments; ++s) {
            random.fill(diff);
            write(diff);
        }
    });
    // Extra bytes go out 6,400 at a time, enough for 64 segments, with the last write cut to what
    // remains. One segment writes 100 bytes; 1,024 segments make 16 full writes.
    block([&](auto write) {
        std::string extra(100 * 64, '\0');
        random.fill(extra);
        for (size_t s = 0; s < segments; s += 64)
            write(extra.substr(0, 100 * std::min<size_t>(64, segments - s)));
    });
    uint64_t newSize = uint64_t(segments) * kMiB;
    // The extra block's length has no field in the header, as that block runs to the end of the
    // patch.
    std::memcpy(header.data(), "BSDIFF40", 8);
    std::memcpy(header.data() + 8, &controlLength, 8);
    std::memcpy(header.data() + 16, &diffLength, 8);
    std::memcpy(header.data() + 24, &newSize, 8);
    std::fseek(patch, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), patch);
    std::fclose(patch);
}

// The patch is applied in a process of its own, so memory used here to generate the pair doesn't
// count towards the peak. Gives -1 on failure.
long probePeak(size_t segments) {
    std::string name = std::to_string(segments);
    std::string oldPath = work("gen" + name + ".old");
    std::string patchPath = work("gen" + name + ".patch");
    std::string outPath = work("gen" + name + ".out");
    writeGeneratedPair(oldPath, patchPath, segments);
    Run probe = run({DELTA_PATCH_PROBE, "apply", oldPath, patchPath, outPath});
    // The size is read only after a zero status, because file_size throws if the output doesn't
    // exist.
    bool ok = probe.status == 0 && fs::file_size(outPath) == segments * kMiB;
    fs::remove(oldPath);
    fs::remove(patchPath);
    fs::remove(outPath);
    return ok ? std::atol(probe.output.c_str()) : -1;
}

void BM_PatchFilePeakMemory(benchmark::State& state) {
    size_t large = std::max<size_t>(1, envSize("DELTA_BENCH_LARGE_MB", 1024));
    long small = 0, big = 0;
    for (auto _ : state) {
        small = probePeak(1);
        big = probePeak(large);
        if (small < 0 || big < 0) {
            state.SkipWithError("the probe failed");
            return;
        }
    }
    state.counters["peak_kib_1MB"] = double(small);
    state.counters["peak_kib_large"] = double(big);
    state.counters["growth_kib"] = double(big - small);
    // The peaks are in KiB, so 1024 is the 1 MiB goal. A large pair that peaks below the small one
    // gives negative growth and passes.
    state.counters["within_1MiB"] = big - small <= 1024 ? 1 : 0;
}

// ---- hardlink_copy_hierarchy against cp -al ----

const std::string& sourceTree() {
    static std::string* tree = [] {
        auto* root = new std::string(work("tree"));
        // The floor of 100 guarantees at least one directory, so the division in the file loop is
        // never by zero.
        size_t entries = std::max<size_t>(100, envSize("DELTA_BENCH_ENTRIES", 20000));
        size_t directories = entries / 100;
        std::string bytes(200, 'b');
        for (size_t d = 0; d < directories; ++d) {
            std::string dir = *root + "/d" + std::to_string(d);
            fs::create_directories(dir);
            // The + 1 counts the directory itself: 20,000 entries become 200 directories with 99
            // files each.
            for (size_t f = 0; f + 1 < entries / directories; ++f)
                std::ofstream(dir + "/f" + std::to_string(f)).write(bytes.data(), 200);
        }
        return root;
    }();
    return *tree;
}

void BM_HardlinkCopyVsCpAl(benchmark::State& state) {
    const std::string& source = sourceTree();
    std::string ours = work("copy.ours");
    std::string theirs = work("copy.cp");
    compare(
        state, "cp_al", 0,
        [&] {
            fs::remove_all(ours);
            uint64_t usage = 0;
            return timed([&] {
                return installhelper::hardlink_copy_hierarchy(source.c_str(), ours.c_str(), nullptr,
                                                              nullptr, nullptr, nullptr, nullptr,
                                                              &usage);
            });
        },
        [&] {
            // Done before the timing starts. If the last copy were still there, cp would put the
            // new one inside it as a subdirectory.
            fs::remove_all(theirs);
            return timePeer({{"cp", "-al", source, theirs}});
        });
}

} // namespace

BENCHMARK(BM_PatchFileVsBspatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// Without manual time, the reported duration includes writing the generated pairs; the counters
// carry the result.
BENCHMARK(BM_PatchFilePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HardlinkCopyVsCpAl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, nullptr, workDir);
}
