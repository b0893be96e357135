// carryover under svcmgr on a restored device, with its fixed pauses scaled away
// (VELBIN_TIME_SCALE 0.001): a migration of 20 no-op plug-ins against 20 fork and exec of
// /bin/true (goal: at most 3 times as long, speed_vs_true >= 0.33), and the round trip of
// msgID 5 against a bare tube round trip to an echo service under the same svcmgr (goal: at
// most 1.5 times as long, speed_vs_echo >= 0.67). One run: `migration_bench`.
#include "bench/support/PeerComparison.h"
#include "migrator/KQMigratorProxy.h"
#include "migrator/KQPluginSpecifier.h"
#include "migrator/KQPluginWhitelist.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/KQPluginFileSystemRep.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "tests/support/Device.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace pm = platform::migration;
using platform::Dictionary;

constexpr size_t kPlugins = 20;
constexpr size_t kRoundTrips = 2000;
constexpr const char* kEchoService = "com.velbin.bench.echo";

std::unique_ptr<testsupport::Device> device;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "migration_bench: %s\n", what.c_str());
    std::exit(1);
}

// The first rows of the user-specific table, each a bundle of the no-op plug-in.
void installPlugins() {
    const platform::Array& table =
        carryover::KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    if (table.size() < kPlugins)
        fail("the table is too short");
    for (size_t i = 0; i < kPlugins; ++i) {
        fs::path bundle = fs::path(platform::DevicePath(pm::kKQPluginDirectoryPath)) /
                          ("noop" + std::to_string(i) + ".migrator");
        fs::create_directories(bundle);
        fs::copy_file(BENCH_NOOP_PLUGIN, bundle / "plugin.so",
                      fs::copy_options::overwrite_existing);
        Dictionary info{{pm::kKQPluginIdentifierKey, kqps_identifier(table[i].asDictionary())},
                        {pm::kKQPluginLibraryKey, "plugin.so"}};
        if (!platform::writePropertyListFile((bundle / "Info.plist").string(), info,
                                             platform::PropertyListFormat::Binary)
                 .ok())
            fail("no Info.plist");
        ::chmod(bundle.c_str(), 0755);
        ::chmod((bundle / "Info.plist").c_str(), 0644);
        ::chmod((bundle / "plugin.so").c_str(), 0644);
    }
}

void startDevice() {
    device = std::make_unique<testsupport::Device>(
        testsupport::DeviceOptions{.timeScale = 0.001, .withKernel = true, .restored = true});
    platform::setDeviceRoot(device->root());
    if (!device
             ->addService(testsupport::Device::onDemandService(kEchoService, BENCH_ECHO_SERVER,
                                                               {kEchoService}, {kEchoService}))
             .ok() ||
        !device->start().ok())
        fail("the device did not start");
    installPlugins();
}

std::shared_ptr<platform::tube::Connection> connect(const std::string& service) {
    auto c = platform::tube::Connection::create(service);
    c->setEventHandler([](const platform::tube::Event&) {});
    c->resume();
    return c;
}

// The reply's "migrationResult", or -1.
int64_t ask(const std::shared_ptr<platform::tube::Connection>& c, const Dictionary& request,
            const char* key) {
    auto event = c->sendWithReplySync(request);
    if (event.isError())
        return -1;
    return platform::getOr<int64_t>(event.message().body(), key, -2);
}

// The daemon may end between two requests (10.5 s scaled are about 10 ms): a request that
// finds it gone is made again on a new connection, which starts it.
double migrationOf20Plugins() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto c = connect(carryover::kKQMigratorServiceName);
        // Forced first, untimed, so that the timed request runs the plug-ins.
        if (c->sendWithReplySync(Dictionary{{"msgID", int64_t(4)}}).isError())
            continue;
        int64_t result = -1;
        double seconds = benchsupport::timed([&] {
            result = ask(c, Dictionary{{"msgID", int64_t(0)}, {"checkNecessity", true}},
                         "migrationResult");
            return result == 1;
        });
        if (seconds >= 0 || result != -1)
            return seconds;
    }
    return -1;
}

void BM_MigrationOf20NoOpPlugins(benchmark::State& state) {
    benchsupport::PeerCommand peer{{"/bin/true"}};
    benchsupport::compare(state, "true", 0, migrationOf20Plugins, [&] {
        return benchsupport::timed([&] {
            for (size_t i = 0; i < kPlugins; ++i)
                if (benchsupport::runPeer(peer) != 0)
                    return false;
            return true;
        });
    });
}

void BM_IsMigrationNeededRoundTrip(benchmark::State& state) {
    auto migrator = connect(carryover::kKQMigratorServiceName);
    auto echo = connect(kEchoService);
    const Dictionary needed{{"msgID", int64_t(5)}};
    const Dictionary bare{{"op", "echo"}, {"value", int64_t(5)}};
    benchsupport::compare(
        state, "echo", 0,
        [&] {
            return benchsupport::timed([&] {
                for (size_t i = 0; i < kRoundTrips; ++i)
                    if (migrator->sendWithReplySync(needed).isError())
                        return false;
                return true;
            });
        },
        [&] {
            return benchsupport::timed([&] {
                for (size_t i = 0; i < kRoundTrips; ++i)
                    if (echo->sendWithReplySync(bare).isError())
                        return false;
                return true;
            });
        });
}

BENCHMARK(BM_MigrationOf20NoOpPlugins)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsMigrationNeededRoundTrip)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const std::string& workDir() {
    static const std::string none;
    return none;
}

} // namespace

int main(int argc, char** argv) {
    int status = benchsupport::runBenchmarks(argc, argv, startDevice, workDir);
    device.reset();
    return status;
}
