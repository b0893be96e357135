// What the benchmarks that time us beside a command-line peer share: sizes from the
// environment, a scratch directory, running the peer, and reporting both in one run.
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace benchsupport {

// Runs the benchmarks the command line asks for, after `setUp` (which may make the scratch
// directory `workDir` names), then removes that directory; the program's exit status.
int runBenchmarks(int argc, char** argv, void (*setUp)(), const std::string& (*workDir)());

// The environment's number for `name`, else `fallback`.
size_t envSize(const char* name, size_t fallback);

// A fresh directory under $TMPDIR (else /tmp) named after `prefix`; aborts when none can be made.
std::string makeWorkDir(const char* prefix);

double secondsSince(std::chrono::steady_clock::time_point start);

// Seconds `work` took when it returned true, else -1.
template <class Work> double timed(Work work) {
    auto start = std::chrono::steady_clock::now();
    bool ok = work();
    double seconds = secondsSince(start);
    return ok ? seconds : -1;
}

// How a peer runs: its arguments, and where its standard input and output go.
struct PeerCommand {
    std::vector<std::string> argv;
    int stdinFd = -1;                     // inherited when negative
    std::string stdoutPath = "/dev/null"; // truncated first
};

// Runs the peer to its end; its exit status, or -1 when it could not run or was killed.
int runPeer(const PeerCommand& command);

// Seconds the peer took when it exited 0, else -1.
double timePeer(const PeerCommand& command);

// The median of per-repetition ratios and their spread: one run's ratio on a shared machine
// moves by a fifth or more, a median of interleaved pairs much less.
struct RatioSpread {
    double median = 0, min = 0, max = 0;
    size_t count = 0;
};
RatioSpread spreadOf(std::vector<double> ratios);

// Writes ours_ms, <peer>_ms and speed_vs_<peer> (the peer's time over ours: the median of the
// iterations' ratios), with its _min and _max.
void report(benchmark::State& state, double ours, double peer, const std::string& peerName,
            size_t bytesPerIteration, const RatioSpread& speed);

// Prints "<label>: <median> (<min> to <max>, n=<count>)" on standard error, beside the counters.
void printSpread(const std::string& label, const RatioSpread& spread);

// Both sides `repetitions` times, interleaved, each returning seconds or -1 on failure (then
// nothing). `ratio(ours, peer)` is what is summarised.
template <class Ours, class Peer, class Ratio>
std::optional<RatioSpread> interleaved(size_t repetitions, Ours ours, Peer peer, Ratio ratio) {
    std::vector<double> ratios;
    for (size_t i = 0; i < repetitions; ++i) {
        double o = ours();
        double p = peer();
        if (o <= 0 || p <= 0)
            return std::nullopt;
        ratios.push_back(ratio(o, p));
    }
    return spreadOf(std::move(ratios));
}

// Both sides timed in each iteration, ours first, each returning seconds or -1 on failure,
// which ends the benchmark. Give it at least five iterations. `label` begins the printed line.
template <class Ours, class Peer>
void compare(benchmark::State& state, const std::string& peerName, size_t bytesPerIteration,
             Ours ours, Peer peer, const std::string& label = "") {
    double o = 0, p = 0;
    std::vector<double> speeds;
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
        speeds.push_back(oi > 0 ? pi / oi : 0);
    }
    auto speed = spreadOf(std::move(speeds));
    report(state, o, p, peerName, bytesPerIteration, speed);
    printSpread(label + "speed_vs_" + peerName, speed);
}

// The same, where each side runs `count` items as its timed batch: ours(i), then peer(i).
template <class Ours, class Peer>
void compareBatches(benchmark::State& state, const std::string& peerName, size_t bytesPerIteration,
                    size_t count, Ours ours, Peer peer) {
    auto batch = [count](auto& one) {
        return timed([&] {
            for (size_t i = 0; i < count; ++i)
                one(i);
            return true;
        });
    };
    compare(
        state, peerName, bytesPerIteration, [&] { return batch(ours); },
        [&] { return batch(peer); });
}

} // namespace benchsupport
