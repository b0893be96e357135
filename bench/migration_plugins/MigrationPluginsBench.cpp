// A no-op migration plug-in run through the wrapper process, 200 times, against 200 fork and
// exec of /bin/true (goal: at most 3 times as long, speed_vs_true >= 0.33); and the
// statistics record encoded and decoded by our hand-written codec against libprotobuf's
// generated code for the same fields (goal: speed_vs_libprotobuf >= 1).
#include "bench/support/PeerComparison.h"
#include "migrator/KQCarryOverMigrationStatistics.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/KQMigrationPluginWrapperConnection.h"
#include "platform/migration/KQPluginFileSystemRep.h"
#include "platform/migration/KQPluginWrapperInstall.h"
#include "statistics_bench.pb.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace pm = platform::migration;

// Both sides of the wrapper comparison loop this many times, so their ratio compares equal amounts
// of work.
constexpr size_t kRuns = 200;
constexpr size_t kRecords = 20000;

// Written at the end of makeDevice and read by runOnce, so the device must be made before a
// plug-in is run.
std::string bundlePath;

// The directory is made on the first call, and later calls return the same path.
const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("migration_plugins_bench");
    return dir;
}

// Ends the whole process with status 1, so callers need no path for carrying on after a failure.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "migration_plugins_bench: %s\n", what.c_str());
    std::exit(1);
}

// A device root with the wrapper, the platform key and one plug-in bundle.
void makeDevice() {
    std::string root = workDir() + "/root";
    if (!platform::createFreshDeviceRoot(root).ok())
        fail("no device root");
    // Set before the bundle path is built from DevicePath below, so that the plug-in goes under
    // this root and not the one in force earlier.
    platform::setDeviceRoot(root);
    if (!platform::codesign::installPublicKey(root, BENCH_PLATFORM_PUBKEY).ok() ||
        !pm::installMigrationPluginWrapper(root).ok())
        fail("no wrapper or key");
    fs::path bundle = fs::path(platform::DevicePath(pm::kKQPluginDirectoryPath)) / "noop.migrator";
    fs::create_directories(bundle);
    // Without an overwrite option copy_file throws if the target exists, so this relies on the
    // root being fresh. The name must match the library key written to Info.plist below.
    fs::copy_file(BENCH_NOOP_PLUGIN, bundle / "plugin.so");
    platform::Dictionary info{{pm::kKQPluginIdentifierKey, "com.velbin.migration.noop"},
                              {pm::kKQPluginLibraryKey, "plugin.so"}};
    if (!platform::writePropertyListFile((bundle / "Info.plist").string(), info,
                                         platform::PropertyListFormat::Binary)
             .ok())
        fail("no Info.plist");
    ::chmod(bundle.c_str(), 0755);
    ::chmod((bundle / "plugin.so").c_str(), 0644);
    bundlePath = bundle.string();
}

// Makes a new connection for each run and blocks until the completion handler reports. The handler
// refers to the promise on this stack frame, and it has to be called exactly once: with no call
// get() waits forever, and a second set_value throws. The error is dropped and just the success
// flag comes back.
bool runOnce(const platform::Value& context) {
    std::promise<bool> done;
    auto connection = pm::KQMigrationPluginWrapperConnection::connection();
    connection->resume();
    connection->runPluginAtPath(
        bundlePath, context,
        [&](bool success, std::optional<platform::Error>) { done.set_value(success); });
    return done.get_future().get();
}

void BM_PluginRunsThroughTheWrapper(benchmark::State& state) {
    // Built once outside the timed code, so its construction is not counted against the wrapper.
    platform::Value context(platform::Dictionary{{"DidRestoreFromBackup", false}});
    benchsupport::PeerCommand peer{{"/bin/true"}};
    benchsupport::compare(
        state, "true", 0,
        [&] {
            return benchsupport::timed([&] {
                // Runs follow one another, each waiting for its reply; the first failure ends the
                // batch and is reported as false.
                for (size_t i = 0; i < kRuns; ++i)
                    if (!runOnce(context))
                        return false;
                return true;
            });
        },
        [&] {
            return benchsupport::timed([&] {
                for (size_t i = 0; i < kRuns; ++i)
                    if (benchsupport::runPeer(peer) != 0)
                        return false;
                return true;
            });
        });
}

// The two vectors run in parallel: index i holds the same record in both forms. The byte count is
// the encoded size of all records together, as one pass over them produces.
struct Records {
    std::vector<carryover::KQCarryOverMigrationStatistics> ours;
    std::vector<migrationbench::MigrationStatistics> theirs;
    size_t bytes = 0;
};

// Records as a migration fills them: every count, the build and the flags.
const Records& records() {
    // Built on the first call and never deleted, so no destructor runs for it at exit.
    static Records* r = [] {
        auto* r = new Records;
        for (size_t i = 0; i < kRecords; ++i) {
            carryover::KQCarryOverMigrationStatistics m;
            // The moduli differ so that the fields vary out of step with each other. Record 905
            // gets duration 35, fast duration 105, 2 crashes, 1 watchdog, 1 returned false and
            // build "21R32"; it is from a backup but not after an upgrade. Durations stay within
            // 30 to 929.
            m.setDuration(uint32_t(30 + i % 900));
            m.setFastPluginDuration(uint32_t(i % 200));
            m.setPluginCrashCount(uint32_t(i % 3));
            m.setPluginWatchdogCount(uint32_t(i % 2));
            m.setPluginReturnedFalseCount(uint32_t(i % 4));
            m.setBuildMigratedFrom(
                std::make_shared<const std::string>("21R" + std::to_string(i % 97)));
            m.setMigratedAfterUpgrade(i % 2 == 0);
            m.setMigratedFromBackup(i % 5 == 0);
            m.setMigratedFromBackupSourceDifferentDevice(false);
            m.setMigratedFromBackupSourceSkelda(i % 11 == 0);
            platform::Data bytes = m.data();
            migrationbench::MigrationStatistics t;
            // libprotobuf must parse our bytes and then write the very same bytes. Parsing alone
            // would accept fields in another order; the comparison makes sure both sides of the
            // benchmark work on identical encodings.
            if (!t.ParseFromArray(bytes.data(), int(bytes.size())) ||
                t.SerializeAsString() != std::string(bytes.begin(), bytes.end()))
                fail("our codec disagrees with libprotobuf");
            r->bytes += bytes.size();
            r->ours.push_back(std::move(m));
            r->theirs.push_back(std::move(t));
        }
        return r;
    }();
    return *r;
}

void BM_StatisticsEncodeAndDecode(benchmark::State& state) {
    // Fetched before the comparison starts, so filling and checking the records stays out of the
    // measured batches.
    const Records& r = records();
    benchsupport::compareBatches(
        state, "libprotobuf", r.bytes, kRecords,
        [&](size_t i) {
            // One step is a full round trip of record i: encode to a new buffer, then decode into
            // a new object. The peer below does the same, so allocation is counted on both sides.
            platform::Data bytes = r.ours[i].data();
            carryover::KQCarryOverMigrationStatistics back;
            platform::protobuf::PBDataReader reader(bytes);
            bool ok = back.readFrom(reader);
            // Keeps the compiler from discarding the decode, whose result is otherwise unused.
            benchmark::DoNotOptimize(ok);
        },
        [&](size_t i) {
            std::string bytes = r.theirs[i].SerializeAsString();
            migrationbench::MigrationStatistics back;
            bool ok = back.ParseFromString(bytes);
            benchmark::DoNotOptimize(ok);
        });
}

} // namespace

// Manual time makes the library use the seconds reported through the state rather than its own
// clock, which would also count the peer's runs. The fixed iteration count keeps it from choosing
// its own.
BENCHMARK(BM_PluginRunsThroughTheWrapper)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_StatisticsEncodeAndDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// The setup function puts the device root inside the directory that workDir names, so both
// arguments refer to the same place.
int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, makeDevice, workDir);
}
