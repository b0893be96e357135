// The application registry through the running workspaced (with Bundlewright and crated),
// on a fresh simulated device, each beside its floor in the same run:
//   BM_Install           installing the fixture watch app grown to 2,000 files and 50 MB
//                        (--files=N --mb=N change it), timed beside `sha256sum` over the
//                        same files, five times: install_vs_sha256sum <= 1.5 is the goal (median)
//   BM_LookupsVsRoundTrip  batches of 1,000 bare round trips to an echo service (this
//                        program, started by svcmgr: workspace_bench --serve-echo NAME), of
//                        1,000 look-ups of the installed app's proxy and of 1,000 look-ups of a
//                        missing app, in turn, seven times: each look-up in round trips, the
//                        median with its spread (lookup_vs_roundtrip <= 1.3 is the goal)
// Times are reported, never asserted. Needs the superuser (the installer gives staged items
// to the install daemon's user).
#include "bench/support/PeerComparison.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/Event.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ServiceServer.h"
#include "tools/workspacectl/FixtureApp.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;
using platform::workspace::RNApplicationWorkspace;
namespace fs = std::filesystem;

// Serves as the service's label, its advertised name, the argument the child is started with and
// the name echo() connects to, so all of them have to stay the same string.
constexpr const char* kEchoService = "com.velbin.bench.echo";
constexpr int kLookups = 1'000;

// Defaults for the fixture app; main overwrites them from the command line before any benchmark
// runs, and they are only read after that.
struct Sizes {
    int files = 2'000;
    int megabytes = 50;
};
Sizes gSizes;

// The device starts this same program as the echo service, so it needs the path of the running
// executable, which the /proc link gives whatever argv[0] or the current directory is.
std::string selfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// One device for the whole run.
class World {
public:
    // Built on the first call, so the device starts when the first benchmark checks failed(), not
    // at program start.
    static World& get() {
        static World* w = new World;
        return *w;
    }
    // The instance is held by a plain pointer that static destruction doesn't touch, so without
    // this call the destructor, and with it the device's teardown, would not run.
    static void end() { delete &get(); }

    const std::string& failure() const { return failure_; }
    // Valid only when failure() is empty: without the superuser the constructor returns before
    // device_ is made, and this would dereference null.
    const std::string& root() const { return device_->root(); }
    // Connects once and keeps the connection. The warm-up message waits for a reply, so the
    // service is up before the first timed batch. A failure is recorded in failure_, not signalled
    // by the return value, so callers must check failed() again afterwards.
    std::shared_ptr<tube::Connection> echo() {
        if (echo_ || !failure_.empty())
            return echo_;
        echo_ = tube::Connection::create(kEchoService, dispatch::Queue::serial("bench.echo"));
        echo_->setEventHandler([](const tube::Event&) {});
        echo_->resume();
        if (!echo_->sendWithReplySync(Dictionary{{"warm", true}}).isMessage())
            failure_ = "the echo service does not answer";
        return echo_;
    }
    // Both benchmarks draw from this one counter, so no two items share a directory during a run.
    int nextItem() { return items_++; }

private:
    // Each step runs only while status is still ok, so the first error is the one whose
    // description is kept. The device starts last, once its services, the install daemon's home,
    // the extension points and the root certificate are in place.
    World() {
        if (::geteuid() != 0) {
            failure_ = "needs the superuser";
            return;
        }
        device_ = std::make_unique<testsupport::Device>(testsupport::DeviceOptions{false, 1.0, true, false});
        auto status = device_->addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath()));
        if (status.ok())
            status = device_->addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath()));
        if (status.ok())
            status = device_->addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath()));
        if (status.ok())
            status = device_->addService(testsupport::Device::onDemandService(
                kEchoService, selfPath(), {kEchoService}, {"--serve-echo", kEchoService}));
        if (status.ok())
            status = installhelper::ZEHRestoreInstallDaemonHome(device_->root());
        if (status.ok())
            status = platform::tube::installExtensionPoints(device_->root());
        if (status.ok())
            status = jqv::installPlatformRootCertificate(device_->root(), std::string(BENCH_CERTIFICATES) + "/root.der");
        if (status.ok()) {
            testsupport::letOthersThrough(device_->root());
            status = device_->start();
        }
        if (!status.ok())
            failure_ = status.error().description();
    }
    // The connection is cancelled while the device that hosts its service still exists; only then
    // is the device released.
    ~World() {
        if (echo_)
            echo_->cancel();
        device_.reset();
    }

    // Empty means the device is usable; otherwise it holds the reason that failed() reports.
    std::string failure_;
    std::unique_ptr<testsupport::Device> device_;
    std::shared_ptr<tube::Connection> echo_;
    int items_ = 0;
};

// Marks the benchmark as skipped but can't leave it, so the caller has to return when this is
// true.
bool failed(benchmark::State& state) {
    if (World::get().failure().empty())
        return false;
    state.SkipWithError(World::get().failure().c_str());
    return true;
}

// Returns the item's path, or an empty string when the fixture could not be made. Needs a started
// device, since the path lies under its root.
std::string makeItem(size_t bytesPerFile) {
    const std::string item = World::get().root() + "/private/var/mobile/Library/Caches/bench/item" +
                             std::to_string(World::get().nextItem());
    workspacectl::FixtureAppLayout layout;
    layout.extraFiles = gSizes.files;
    layout.extraFileSize = bytesPerFile;
    return workspacectl::makeFixtureItem(item, layout, BENCH_CERTIFICATES) ? item : std::string();
}

double sha256sum(const std::string& item) {
    // The item's path is passed as the shell's $0 instead of being pasted into the script, and
    // names travel NUL-separated, so spaces or quotes in a path can't split it.
    return benchsupport::timePeer(
        {{"sh", "-c", "find \"$0\" -type f -print0 | xargs -0 sha256sum", item}, -1, "/dev/null"});
}

double install(const std::string& item) {
    return benchsupport::timed([&] {
        Error error;
        bool ok = RNApplicationWorkspace::defaultWorkspace().installApplication(item, Value(), &error, {});
        if (!ok)
            std::fprintf(stderr, "install: %s\n", error.description().c_str());
        return ok;
    });
}

void BM_Install(benchmark::State& state) {
    if (failed(state))
        return;
    // Rounded down: 50 MB is 52,428,800 bytes, over 2,000 files 26,214 each. The divisor can't be
    // zero, because main refuses sizes below 1.
    const size_t bytesPerFile = size_t(gSizes.megabytes) * 1024 * 1024 / size_t(gSizes.files);
    double ours = 0, peer = 0;
    std::vector<double> speeds, costs;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string item = makeItem(bytesPerFile);
        if (item.empty()) {
            state.SkipWithError("cannot make the fixture app");
            return;
        }
        const double p = sha256sum(item);
        state.ResumeTiming();
        const double o = install(item);
        if (o < 0 || p < 0) {
            state.SkipWithError(o < 0 ? "the install failed" : "sha256sum failed");
            return;
        }
        // Under UseManualTime this is the only time that counts for the iteration, so making the
        // fixture and hashing it stay out of the figure.
        state.SetIterationTime(o);
        ours += o;
        peer += p;
        // The same pair both ways up: with p = 0.4 s and o = 0.5 s the speed is 0.8 and the cost
        // 1.25. report() takes the speed, while the goal is stated as a cost.
        speeds.push_back(p / o);
        costs.push_back(o / p);
        state.PauseTiming();
        // Removed so that the next iteration installs afresh and not over an existing copy. It
        // also leaves the look-up benchmark to install its own app.
        RNApplicationWorkspace::defaultWorkspace().uninstallApplication("com.example.watchapp", Value());
        state.ResumeTiming();
    }
    benchsupport::report(state, ours, peer, "sha256sum", size_t(gSizes.megabytes) << 20,
                         benchsupport::spreadOf(speeds));
    auto cost = benchsupport::spreadOf(costs);
    state.counters["install_vs_sha256sum"] = cost.median;
    benchsupport::printSpread("install_vs_sha256sum", cost);
}

// Seconds for kLookups of `one`, or -1 when one failed.
template <class One> double batchOf(One one) {
    // Stops at the first failing call, so a batch that yields a time made all 1,000 calls.
    return benchsupport::timed([&] {
        for (int i = 0; i < kLookups; ++i)
            if (!one())
                return false;
        return true;
    });
}

// Bare round trips to the echo service, look-ups of the installed app's proxy and of a missing
// app, batch after batch in turn; each look-up's cost in round trips, the median of the
// iterations with its spread.
void BM_LookupsVsRoundTrip(benchmark::State& state) {
    if (failed(state))
        return;
    // echo() may have just recorded a failure, hence the second check.
    auto c = World::get().echo();
    if (failed(state))
        return;
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    // Look-up cost is what matters here, so the app gets files of 1 KB, though still gSizes.files
    // of them.
    if (!workspace.applicationProxyForIdentifier("com.example.watchapp")) {
        const std::string item = makeItem(1024);
        Error error;
        if (item.empty() || !workspace.installApplication(item, Value(), &error, {})) {
            state.SkipWithError("cannot install the app to look up");
            return;
        }
    }
    const Dictionary request{{"bundleIdentifier", "com.example.watchapp"}};
    std::vector<double> found, missing;
    double roundTrips = 0;
    for (auto _ : state) {
        const double trip = batchOf([&] { return c->sendWithReplySync(request).isMessage(); });
        const double hit = batchOf([&] {
            return workspace.applicationProxyForIdentifier("com.example.watchapp") != nullptr;
        });
        // Not finding the app is the expected answer, so the result is not checked, only kept from
        // being optimized away.
        const double miss = batchOf([&] {
            benchmark::DoNotOptimize(workspace.applicationProxyForIdentifier("com.example.none"));
            return true;
        });
        // Zero is refused along with failures because trip is the divisor below.
        if (trip <= 0 || hit <= 0 || miss <= 0) {
            state.SkipWithError("a look-up or round trip failed");
            return;
        }
        roundTrips += trip;
        // Batches are equally long, so the ratio of their times is the ratio per call: 0.06 s of
        // look-ups over 0.05 s of round trips gives 1.2.
        found.push_back(hit / trip);
        missing.push_back(miss / trip);
    }
    auto foundSpread = benchsupport::spreadOf(found);
    auto missingSpread = benchsupport::spreadOf(missing);
    // Mean microseconds per trip: seven batches of 0.05 s are 0.35 s over 7,000 calls, or 50.
    state.counters["roundtrip_us"] = roundTrips * 1e6 / double(state.iterations() * kLookups);
    state.counters["lookup_vs_roundtrip"] = foundSpread.median;
    state.counters["missing_vs_roundtrip"] = missingSpread.median;
    benchsupport::printSpread("lookup_vs_roundtrip", foundSpread);
    benchsupport::printSpread("missing_vs_roundtrip", missingSpread);
}

// Returns 0 when arg is not this option, 1 when its value was stored and -1 when the value is not
// positive. "--files=500" stores 500; "--mb=0" and "--mb=x" both read as 0 and give -1, which
// makes main exit with 64.
int sizeArgument(const char* arg, const char* name, int* out) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return 0;
    *out = std::atoi(arg + n);
    return *out > 0 ? 1 : -1;
}

} // namespace

BENCHMARK(BM_Install)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// Sets no manual time, so the time shown spans all three batches of an iteration; the per-call
// results are in the counters.
BENCHMARK(BM_LookupsVsRoundTrip)->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Checked before any option parsing, since this is how the device launches the program as its
    // echo service.
    if (argc == 3 && std::strcmp(argv[1], "--serve-echo") == 0)
        testsupport::serveService(argv[2], nullptr, testsupport::echoMessages);
    // Collects what the size options did not take, so that the benchmark library sees only its own
    // flags.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        int taken = sizeArgument(argv[i], "--files=", &gSizes.files);
        if (!taken)
            taken = sizeArgument(argv[i], "--mb=", &gSizes.megabytes);
        if (taken < 0)
            return 64;
        if (!taken)
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World::end();
    return 0;
}
