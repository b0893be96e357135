/*
 * Runs a command-line peer as a child process and reduces repeated timings to a median with its
 * extremes, for benchmark counters and a line on standard error. timePeer wraps runPeer, which
 * blocks until the child ends, so the time includes process start-up. A failed run comes back as
 * -1, so callers must test a time before forming a ratio from it.
 */
#include "bench/support/PeerComparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchsupport {

int runBenchmarks(int argc, char** argv, void (*setUp)(), const std::string& (*workDir)()) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows; anything left over ends the run before
    // setUp does any work.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (setUp)
        setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Passing an error code keeps a failed removal from throwing, so the exit status stays 0.
    std::filesystem::remove_all(workDir(), ec);
    return 0;
}

size_t envSize(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    // An empty value counts as unset, but text with no leading number gives 0, not the fallback.
    return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

std::string makeWorkDir(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runPeer(const PeerCommand& command) {
    std::vector<char*> argv;
    // These pointers borrow the command's strings, which must stay unchanged until the spawn
    // returns.
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (command.stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, command.stdinFd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, command.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

double timePeer(const PeerCommand& command) {
    auto start = std::chrono::steady_clock::now();
    int status = runPeer(command);
    double seconds = secondsSince(start);
    return status == 0 ? seconds : -1;
}

RatioSpread spreadOf(std::vector<double> ratios) {
    RatioSpread spread;
    spread.count = ratios.size();
    if (ratios.empty())
        return spread;
    std::sort(ratios.begin(), ratios.end());
    size_t n = ratios.size();
    // Sorted 1, 2, 4, 10 gives (2 + 4) / 2 = 3; sorted 1, 2, 10 gives 2.
    spread.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    spread.min = ratios.front();
    spread.max = ratios.back();
    return spread;
}

void report(benchmark::State& state, double ours, double peer, const std::string& peerName,
            size_t bytesPerIteration, const RatioSpread& speed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
    // ours and peer are sums in seconds over all iterations: 0.5 over 2 iterations reports 250 ms.
    state.counters["ours_ms"] = ours * 1e3 / double(state.iterations());
    state.counters[peerName + "_ms"] = peer * 1e3 / double(state.iterations());
    state.counters["speed_vs_" + peerName] = speed.median;
    state.counters["speed_vs_" + peerName + "_min"] = speed.min;
    state.counters["speed_vs_" + peerName + "_max"] = speed.max;
}

void printSpread(const std::string& label, const RatioSpread& spread) {
    std::fprintf(stderr, "%s: median %.3g (%.3g to %.3g, %zu repetitions)\n", label.c_str(),
                 spread.median, spread.min, spread.max, spread.count);
}

} // namespace benchsupport
