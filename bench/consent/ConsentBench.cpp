// Access requests answered from a stored allowed row through the running grantd, beside a
// request without a function, which grantd answers with nothing: a bare round trip to the
// same daemon. The two run interleaved, CONSENT_BENCH_REPETITIONS (7) batches of
// CONSENT_BENCH_REQUESTS (2,000) each, and the median of the batches' cost ratios (access
// request over bare round trip) is printed with its spread, at each count of stored rows in
// CONSENT_BENCH_ROWS (10,100,1000,10000: other clients' rows beside the one asked for). The
// same SELECT on PRV.db with a prepared statement is the floor of the work behind one answer.
// The program starts the device, copies itself into an app bundle there, and runs the
// measuring half from that copy, so grantd sees an app:
//   consent_bench [benchmark flags]            (the driver)
//   consent_bench --measure [benchmark flags]  (the client, run by the driver)
#include "bench/support/PeerComparison.h"
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "tests/support/Device.h"
#include "tests/support/TimeScale.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

// The same identifier goes into the bundle's Info.plist and the prepared SELECT, and
// storeAllowedRow() spells it out again inside its SQL; change them together.
constexpr const char* kBundleId = "com.velbin.bench.consent";
// A device path: the driver turns it into a host path through the Device, the measuring client by
// putting VELBIN_ROOT in front.
constexpr const char* kDatabase = "/private/var/mobile/Library/PRV/PRV.db";

const size_t kRequests = benchsupport::envSize("CONSENT_BENCH_REQUESTS", 2000);
const size_t kRepetitions = benchsupport::envSize("CONSENT_BENCH_REPETITIONS", 7);

// One connection per process, made at the first request and reused, so connecting is not paid
// again for each request. The handler is set before resume() starts delivery.
std::shared_ptr<platform::tube::Connection> grantd() {
    static auto connection = [] {
        auto c = platform::tube::Connection::create("com.velbin.grantd");
        c->setEventHandler([](const platform::tube::Event&) {});
        c->resume();
        return c;
    }();
    return connection;
}

// A missing or non-boolean "result" counts as not granted. An empty reply therefore satisfies
// granted = false, which is how the bare request passes, and fails granted = true. An error event
// fails in both cases, so a dead daemon is not mistaken for a refusal.
bool answered(const Dictionary& request, bool granted) {
    auto event = grantd()->sendWithReplySync(request);
    if (event.isError())
        return false;
    const auto& body = event.message().body();
    auto it = body.find("result");
    bool result = it != body.end() && it->second.isBool() && it->second.asBool();
    return result == granted;
}

// The two requests differ only in the "function" key, so the difference in their cost comes from
// what grantd does with it.
const Dictionary kAccessRequest{{"function", "PRVAccessRequest"}, {"service", "kPRVServiceCamera"}};
const Dictionary kBareRequest{{"service", "kPRVServiceCamera"}};

// Seconds for a batch of `request`, each answered with `granted`; -1 when one was not.
double batch(const Dictionary& request, bool granted) {
    // The first unexpected answer ends the batch, so a time is reported only for a batch whose
    // answers were all checked.
    return benchsupport::timed([&] {
        for (size_t i = 0; i < kRequests; ++i)
            if (!answered(request, granted))
                return false;
        return true;
    });
}

void BM_AccessRequestVsBareRoundTrip(benchmark::State& state) {
    double ours = 0, bare = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        // Both batches run within one iteration, close together, so a change in the machine's load
        // tends to reach both and disturbs their ratio less than it would two separate runs.
        double o = batch(kAccessRequest, true);
        double b = batch(kBareRequest, false);
        if (o < 0 || b < 0) {
            state.SkipWithError(o < 0 ? "no grant" : "no answer");
            return;
        }
        // Reported per request, not per batch: 2,000 requests in 0.1 s show as 50 us. The bare
        // batch does not enter this time.
        state.SetIterationTime(o / double(kRequests));
        ours += o;
        bare += b;
        ratios.push_back(o / b);
    }
    auto spread = benchsupport::spreadOf(std::move(ratios));
    // All requests of one kind over the whole run: 7 iterations of 2,000 make 14,000, so 0.7 s in
    // total gives 50 us each. The counters in microseconds are these means, while the ratio is a
    // median over the batches.
    const double n = double(state.iterations() * kRequests);
    state.counters["access_us"] = ours * 1e6 / n;
    state.counters["bare_us"] = bare * 1e6 / n;
    state.counters["access_vs_bare"] = spread.median;
    state.counters["access_vs_bare_min"] = spread.min;
    state.counters["access_vs_bare_max"] = spread.max;
    // Set by drive() for each row count; when the measuring half is started without it, the label
    // shows "?".
    const char* rows = std::getenv("CONSENT_BENCH_STORED_ROWS");
    benchsupport::printSpread(std::string("rows ") + (rows ? rows : "?") + ": access " +
                                  std::to_string(ours * 1e6 / n) + " us, bare " +
                                  std::to_string(bare * 1e6 / n) + " us; access_vs_bare",
                              spread);
}

void BM_PreparedSelect(benchmark::State& state) {
    // The file is opened directly and read-only, so neither grantd nor a message round trip is
    // part of this time.
    const std::string path = std::string(std::getenv("VELBIN_ROOT")) + kDatabase;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT allowed, prompt_count, csreq FROM access WHERE service = ? AND "
                           "client = ? AND client_type = ?",
                           -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError("no database");
        // Needed after a failed open too, because sqlite3_open_v2 normally hands back a handle
        // even then; closing a null one does nothing.
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        // Bound anew in every pass, so that binding counts as part of the cost of one answer. The
        // texts outlive the statement, so SQLite need not copy them.
        sqlite3_bind_text(s, 1, "kPRVServiceCamera", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, kBundleId, -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 3, 0);
        // A missing row, or one that does not allow access, would time a different answer from the
        // one grantd gives. The loop is left with break so that the statement and the handle are
        // still released.
        if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_int(s, 0) != 1) {
            state.SkipWithError("no row");
            break;
        }
        // A stepped statement has to be reset before the next pass can bind to it again.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

// Benchmarks are registered here and not statically, so the driver process has none of its own.
// The row counts are not handled here: one call measures the database as it stands.
int measure(int argc, char** argv) {
    benchmark::RegisterBenchmark("AccessRequestVsBareRoundTrip", BM_AccessRequestVsBareRoundTrip)
        ->Iterations(int64_t(kRepetitions))
        ->UseManualTime();
    // One SELECT per iteration, 2,000 x 7 = 14,000 by default, as many as the access requests made
    // by the other benchmark.
    benchmark::RegisterBenchmark("PreparedSelect", BM_PreparedSelect)
        ->Iterations(int64_t(kRequests * kRepetitions))
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

bool storeAllowedRow(const std::string& database) {
    sqlite3* db = nullptr;
    // Opened without the create flag: if grantd has not made the database yet, this fails instead
    // of leaving an empty file. The INSERT names no columns, so its seven values must match the
    // table's layout.
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db,
                           "INSERT OR REPLACE INTO access VALUES ('kPRVServiceCamera', "
                           "'com.velbin.bench.consent', 0, 1, 1, NULL, NULL)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Rows of other clients, so that `count` rows are stored in all.
bool storeOtherRows(const std::string& database, size_t count) {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // One transaction for all the rows spares a commit for each; with the default list the last
    // call inserts 9,999.
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT OR REPLACE INTO access VALUES ('kPRVServiceCamera', ?, 0, "
                                 "1, 1, NULL, NULL)",
                                 -1, &insert, nullptr) == SQLITE_OK;
    // Starts at 1 because the allowed row is one of the count: 10 adds other1 to other9, and 0 or
    // 1 adds none. Nothing is deleted between calls, so CONSENT_BENCH_ROWS has to list rising
    // counts for its labels to match what is stored.
    for (size_t i = 1; ok && i < count; ++i) {
        const std::string client = "com.velbin.bench.other" + std::to_string(i);
        // SQLite takes its own copy, since the binding survives the reset while the string ends
        // with this pass.
        sqlite3_bind_text(insert, 1, client.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    // After a failure there is no COMMIT, and closing the handle rolls back the rows inserted so
    // far.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Unset and empty both mean the default list. For "10,100" the first comma is at 2, giving 10 and
// moving on to 3; no further comma is found, so the rest gives 100 and the loop ends. Text that is
// not a number reads as 0, which adds no rows.
std::vector<size_t> rowCounts() {
    const char* text = std::getenv("CONSENT_BENCH_ROWS");
    std::string list = text && *text ? text : "10,100,1000,10000";
    std::vector<size_t> counts;
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        counts.push_back(size_t(std::strtoull(list.substr(at, comma - at).c_str(), nullptr, 10)));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    return counts;
}

// The program, copied into an app bundle on the device.
std::string bundledCopy(const testsupport::Device& device) {
    const std::string bundle = device.hostPath("/Applications/ConsentBench.app");
    fs::create_directories(bundle);
    fs::copy_file(fs::canonical("/proc/self/exe"), bundle + "/consent_bench",
                  fs::copy_options::overwrite_existing);
    auto info = platform::writeXmlPropertyList(Value(
        Dictionary{{"BQBundleIdentifier", kBundleId}, {"BQBundleExecutable", "consent_bench"}}));
    std::FILE* f = std::fopen((bundle + "/Info.plist").c_str(), "wb");
    // An empty path tells the caller that the bundle is incomplete.
    if (!f || !info)
        return {};
    std::fwrite(info->data(), 1, info->size(), f);
    std::fclose(f);
    return bundle + "/consent_bench";
}

int drive(int argc, char** argv) {
    testsupport::Device device(
        testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true});
    // The conditions run in order and stop at the first failure: the service is added and its home
    // prepared before the device starts.
    if (!device
             .addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(), device.root()))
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
    // main() looks for this flag in first place, so the user's own flags have to follow it.
    std::vector<std::string> args{"--measure"};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // Each count gets a client process of its own, while the device, its grantd and the database
    // carry over from one count to the next.
    for (size_t rows : rowCounts()) {
        if (!storeOtherRows(device.hostPath(kDatabase), rows)) {
            std::fprintf(stderr, "consent_bench: cannot store %zu rows\n", rows);
            return 1;
        }
        const std::string stored = std::to_string(rows);
        // The client may run for up to an hour. Its output is collected and passed on only after
        // the run, so nothing shows while it measures.
        auto result = device.run(client, args, {"CONSENT_BENCH_STORED_ROWS=" + stored},
                                 std::chrono::hours(1));
        std::fwrite(result.out.data(), 1, result.out.size(), stdout);
        std::fwrite(result.err.data(), 1, result.err.size(), stderr);
        // A failed client ends the whole run, and its exit code becomes the driver's.
        if (result.exitCode != 0)
            return result.exitCode;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        // The program name moves over the flag, so that the benchmark library sees an ordinary
        // command line: "bench --measure --x" arrives in measure() as "bench --x" with a count of
        // 2.
        argv[1] = argv[0];
        return measure(argc - 1, argv + 1);
    }
    return drive(argc, argv);
}
