// 100,000 access requests (CONSENT_BENCH_REQUESTS) answered from a stored allowed row through
// the running grantd, beside the same SELECT on PRV.db with a prepared statement (the floor of
// the work behind one answer) and a request without a function, which grantd answers with
// nothing: a bare round trip to the same daemon. The goal: access requests per second at least
// 0.33 of the bare round trips (vs_bare >= 0.33). The program starts the device, copies itself
// into an app bundle there, and runs the measuring half from that copy, so grantd sees an app:
//   consent_bench [benchmark flags]            (the driver)
//   consent_bench --measure [benchmark flags]  (the client, run by the driver)
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "tests/support/Device.h"
#include "tests/support/TimeScale.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

constexpr const char* kBundleId = "com.velbin.bench.consent";
constexpr const char* kDatabase = "/private/var/mobile/Library/PRV/PRV.db";

int64_t requests() {
    const char* text = std::getenv("CONSENT_BENCH_REQUESTS");
    return text && *text ? std::atoll(text) : 100000;
}

std::shared_ptr<platform::tube::Connection> grantd() {
    static auto connection = [] {
        auto c = platform::tube::Connection::create("com.velbin.grantd");
        c->setEventHandler([](const platform::tube::Event&) {});
        c->resume();
        return c;
    }();
    return connection;
}

bool answered(const Dictionary& request, bool granted) {
    auto event = grantd()->sendWithReplySync(request);
    if (event.isError())
        return false;
    const auto& body = event.message().body();
    auto it = body.find("result");
    bool result = it != body.end() && it->second.isBool() && it->second.asBool();
    return result == granted;
}

void BM_AccessRequestFromStoredRow(benchmark::State& state) {
    const Dictionary request{{"function", "PRVAccessRequest"}, {"service", "kPRVServiceCamera"}};
    for (auto _ : state) {
        if (!answered(request, true)) {
            state.SkipWithError("no grant");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareRoundTrip(benchmark::State& state) {
    const Dictionary request{{"service", "kPRVServiceCamera"}};
    for (auto _ : state) {
        if (!answered(request, false)) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PreparedSelect(benchmark::State& state) {
    const std::string path = std::string(std::getenv("VELBIN_ROOT")) + kDatabase;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT allowed, prompt_count, csreq FROM access WHERE service = ? AND "
                           "client = ? AND client_type = ?",
                           -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError("no database");
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, "kPRVServiceCamera", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, kBundleId, -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 3, 0);
        if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_int(s, 0) != 1) {
            state.SkipWithError("no row");
            break;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

int measure(int argc, char** argv) {
    const int64_t n = requests();
    benchmark::RegisterBenchmark("AccessRequestFromStoredRow", BM_AccessRequestFromStoredRow)
        ->Iterations(n)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BareRoundTrip", BM_BareRoundTrip)->Iterations(n)->UseRealTime();
    benchmark::RegisterBenchmark("PreparedSelect", BM_PreparedSelect)->Iterations(n)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

bool storeAllowedRow(const std::string& database) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db,
                           "INSERT OR REPLACE INTO access VALUES ('kPRVServiceCamera', "
                           "'com.velbin.bench.consent', 0, 1, 1, NULL, NULL)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The program, copied into an app bundle on the device.
std::string bundledCopy(const testsupport::Device& device) {
    const std::string bundle = device.hostPath("/Applications/ConsentBench.app");
    fs::create_directories(bundle);
    fs::copy_file(fs::canonical("/proc/self/exe"), bundle + "/consent_bench",
                  fs::copy_options::overwrite_existing);
    auto info = platform::writeXmlPropertyList(
        Value(Dictionary{{"BQBundleIdentifier", kBundleId}, {"BQBundleExecutable", "consent_bench"}}));
    std::FILE* f = std::fopen((bundle + "/Info.plist").c_str(), "wb");
    if (!f || !info)
        return {};
    std::fwrite(info->data(), 1, info->size(), f);
    std::fclose(f);
    return bundle + "/consent_bench";
}

int drive(int argc, char** argv) {
    testsupport::Device device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true});
    if (!device.addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(), device.root()))
             .ok() ||
        !grantd::PRVPrepareHome(device.root()).ok() || !device.start().ok()) {
        std::fprintf(stderr, "consent_bench: the device did not start\n");
        return 1;
    }
    // The first answer makes the database.
    if (!answered({{"function", "PRVAccessGetOverride"}, {"service", "kPRVServiceCamera"}}, true) ||
        !storeAllowedRow(device.hostPath(kDatabase))) {
        std::fprintf(stderr, "consent_bench: no database\n");
        return 1;
    }
    const std::string client = bundledCopy(device);
    std::vector<std::string> args{"--measure"};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    auto result = device.run(client, args, {}, std::chrono::hours(1));
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    return result.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        argv[1] = argv[0];
        return measure(argc - 1, argv + 1);
    }
    return drive(argc, argv);
}
