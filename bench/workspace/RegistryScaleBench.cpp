// What the registry's hot callers ask of it, at 10, 100, 1,000 and 10,000 installed apps
// (REGISTRY_BENCH_APPS=N runs N alone): a record by identifier (a proxy look-up), the app of a
// companion (tetherd, every message), the app of a plug-in (the extension host), a progress
// change (every extraction step of an install) and the record of a new app. The registry runs
// in this process on a store made for the size; each figure is a median of five batches in
// microseconds per call, printed with its spread and with its ratio to the figure at the
// smallest size: a flat curve stays within 1.5 of it.
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSRegistry.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace rec = platform::workspace::record;

constexpr int kRepetitions = 5;
// Look-ups are quick; a write saves the store.
constexpr int kLookUpsPerBatch = 200;
constexpr int kWritesPerBatch = 4;

std::string appID(size_t i) {
    return "com.example.app" + std::to_string(i);
}

// About the size of an installed app's record: its identifiers, one plug-in, paths, a version.
Dictionary appRecord(size_t i) {
    const std::string id = appID(i);
    Dictionary plugin{
        {rec::bundleIdentifier, id + ".extension"},
        {"path", "/private/var/containers/Bundle/Application/" + id + "/PlugIns/x.appex"}};
    return Dictionary{{rec::bundleIdentifier, id},
                      {rec::companionApplicationIdentifier, id + ".companion"},
                      {rec::addonkitPlugins, Array{Value(plugin)}},
                      {"bundleURL", "/private/var/containers/Bundle/Application/" + id + "/A.app"},
                      {"bundleVersion", "1.0"},
                      {"localizedName", "App " + std::to_string(i)},
                      {"entitlements", Dictionary{{"application-identifier", "TEAM." + id}}}};
}

bool writeStore(const std::string& path, size_t apps, const std::string& placeholder) {
    Dictionary applications;
    for (size_t i = 0; i < apps; ++i)
        applications[appID(i)] = appRecord(i);
    Dictionary top{{"KnowledgeUUID", platform::Uuid::random().string()},
                   {"SequenceNumber", uint64_t(apps)},
                   {"Applications", applications},
                   {"Placeholders", Dictionary{{placeholder, appRecord(apps)}}}};
    auto bytes = platform::writeBinaryPropertyList(Value(std::move(top)));
    return bytes &&
           platform::writeFileAtomically(
               path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
               0600);
}

// Microseconds per call of `call`, the median of the batches, with its spread.
benchsupport::RatioSpread perCall(const std::function<void(int)>& call, int calls) {
    std::vector<double> batches;
    for (int r = 0; r < kRepetitions; ++r) {
        double seconds = benchsupport::timed([&] {
            for (int i = 0; i < calls; ++i)
                call(r * calls + i);
            return true;
        });
        batches.push_back(seconds * 1e6 / calls);
    }
    return benchsupport::spreadOf(batches);
}

std::map<std::string, double> gSmallest; // figure → µs per call at the first size

void BM_RegistryAtSize(benchmark::State& state) {
    const size_t apps = size_t(state.range(0));
    const std::string dir = benchsupport::makeWorkDir("registry-bench");
    const std::string placeholder = "com.example.installing";
    if (!writeStore(dir + "/Registry.plist", apps, placeholder)) {
        state.SkipWithError("cannot write the store");
        return;
    }
    auto queue = platform::dispatch::Queue::serial("bench.registry");
    workspaced::WSRegistry registry(queue, dir + "/Registry.plist");
    std::map<std::string, std::function<void(int)>> figures{
        {"record",
         [&](int i) { benchmark::DoNotOptimize(registry.record(appID(size_t(i) % apps), false)); }},
        {"companion",
         [&](int i) {
             benchmark::DoNotOptimize(
                 registry.recordForCompanion(appID(size_t(i) % apps) + ".companion"));
         }},
        {"plugin",
         [&](int i) {
             benchmark::DoNotOptimize(
                 registry.plugInRecord(appID(size_t(i) % apps) + ".extension"));
         }},
        {"progress",
         [&](int i) {
             registry.setProgress(placeholder, Dictionary{{"completedUnitCount", int64_t(i)}});
         }},
        {"install",
         [&](int i) {
             registry.registerApplication("com.example.new" + std::to_string(i),
                                          appRecord(apps + 1));
         }},
    };
    for (auto _ : state) {
        queue->sync([&] {
            registry.load();
            registry.progress(placeholder, 0);
            for (auto& [name, call] : figures) {
                const bool writes = name == "progress" || name == "install";
                auto spread = perCall(call, writes ? kWritesPerBatch : kLookUpsPerBatch);
                if (!gSmallest.count(name))
                    gSmallest[name] = spread.median;
                state.counters[name + "_us"] = spread.median;
                std::fprintf(
                    stderr,
                    "%zu apps: %-9s %9.2f us per call (%.2f to %.2f), x%.1f of the smallest size\n",
                    apps, name.c_str(), spread.median, spread.min, spread.max,
                    spread.median / gSmallest[name]);
            }
        });
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void registerSizes() {
    const size_t only = benchsupport::envSize("REGISTRY_BENCH_APPS", 0);
    auto* bench =
        benchmark::RegisterBenchmark("BM_RegistryAtSize", BM_RegistryAtSize)->Iterations(1);
    if (only) {
        bench->Arg(int64_t(only));
        return;
    }
    for (int64_t apps : {10, 100, 1000, 10000})
        bench->Arg(apps);
}

const std::string& noWorkDir() {
    static const std::string none;
    return none;
}

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, registerSizes, noWorkDir);
}
