// Through the running songvaultd, in one run, as ratios:
// - the recovery of a library of RECOVERY_BENCH_MIB (1024) MiB whose two item indexes read
//   each other's pages (the integrity check, then each damaged index rebuilt), against the
//   sqlite3 shell's "pragma integrity_check" then "REINDEX" on a copy damaged the same way:
//   the shell's time over ours, the goal at least 0.9;
// - the gate's answer for a path it has validated, against a bare round trip to the daemon
//   (an end that names no transaction): ours over that, the goal at most 1.2.
// RECOVERY_BENCH_REPETITIONS (5) interleaved repetitions of the first, and of the second
// RECOVERY_BENCH_CALLS (2000) calls a side; the medians are printed with their spread.
#include "bench/support/PeerComparison.h"
#include "platform/medialib/SV3Schema.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/support/Device.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace tube = platform::tube;
using P = songvaultd::SVSongvaultServiceProtocol;

// These are device paths, the form the daemon is given in calls; hostPath() puts the root in front
// for the SQLite and file calls made in this process. The template is written once, and the
// damaged file is replaced from it before either side of the recovery is timed.
constexpr const char* kFolder = "/private/var/mobile/Media/Songvault";
constexpr const char* kTemplate = "/private/var/mobile/Media/Songvault/Template.db";
constexpr const char* kDamaged = "/private/var/mobile/Media/Songvault/Damaged.db";
constexpr const char* kValidated = "/private/var/mobile/Media/Songvault/Validated.db";
constexpr const char* kFirstIndex = "item_by_album";
constexpr const char* kSecondIndex = "item_by_artist";
constexpr size_t kRowBytes = 1024;

const size_t kMiB = benchsupport::envSize("RECOVERY_BENCH_MIB", 1024);
const size_t kRepetitions = benchsupport::envSize("RECOVERY_BENCH_REPETITIONS", 5);
const size_t kCalls = benchsupport::envSize("RECOVERY_BENCH_CALLS", 2000);

// Set by main before anything calls hostPath(), which would otherwise yield the bare device path
// on the host.
std::string root;

std::string hostPath(const char* devicePath) {
    return root + devicePath;
}

// The proxy is made on the first call, which main issues after the device has started, and is then
// reused, so later calls don't pay for a new connection.
tube::Proxy<P>& client() {
    static auto proxy = [] {
        auto c = tube::Connection::create(songvaultd::kSVSongvaultServiceName);
        c->setEventHandler([](const tube::Event&) {});
        c->resume();
        return std::make_unique<tube::Proxy<P>>(c);
    }();
    return *proxy;
}

// The reply may be dereferenced only when ok(), so that test comes first; the first value of the
// answer is then the daemon's own yes or no.
bool succeeded(const auto& reply) {
    return reply.ok() && std::get<0>(*reply);
}

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Returns the page number as text, ready to be joined into the UPDATE of makeDamagedCopy(). It is
// empty when the index has no row in sqlite_master or the statement can't be prepared.
std::string rootPageOf(sqlite3* db, const char* index) {
    sqlite3_stmt* select = nullptr;
    std::string page;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &select,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(select, 1, index, -1, SQLITE_STATIC);
        if (sqlite3_step(select) == SQLITE_ROW)
            page = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    }
    // The column's text belongs to the statement, so it has been copied into page before this
    // point.
    sqlite3_finalize(select);
    return page;
}

// The library's tables and indexes, with rows of about kRowBytes until the file holds kMiB.
bool makeTemplate() {
    // SQLite creates a missing file but not a missing folder.
    fs::create_directories(hostPath(kFolder));
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(hostPath(kTemplate).c_str(), &db) == SQLITE_OK;
    for (const auto& sql : platform::medialib::SV3Schema::createStatements())
        ok = ok && exec(db, sql);
    sqlite3_stmt* insert = nullptr;
    // One transaction holds all the inserts, which avoids a commit per row. After a first failure
    // the ok chain skips the remaining work but still reaches the finalize and the close.
    ok = ok && exec(db, "BEGIN") &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO item (title, album_pid, artist_pid, base_location_id) "
                            "VALUES (?, ?, ?, ?)",
                            -1, &insert, nullptr) == SQLITE_OK;
    // The title takes 960 of the 1024 bytes, leaving 64 for the other columns and the row's
    // overhead. It outlives the loop, as SQLITE_STATIC requires.
    const std::string title(kRowBytes - 64, 't');
    // With the default 1024 MiB this is 1024 * 1,048,576 / 1024 = 1,048,576 rows.
    const size_t rows = kMiB * (1u << 20) / kRowBytes;
    for (size_t i = 0; ok && i < rows; ++i) {
        sqlite3_bind_text(insert, 1, title.c_str(), int(title.size()), SQLITE_STATIC);
        // The remainders give 5000 albums, 1500 artists and 3 locations, so the indexes hold many
        // equal keys: row 5000 gets album 0, artist 500 and location 2.
        sqlite3_bind_int64(insert, 2, int64_t(i % 5000));
        sqlite3_bind_int64(insert, 3, int64_t(i % 1500));
        sqlite3_bind_int64(insert, 4, int64_t(i % 3));
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && exec(db, "COMMIT");
    // Run after the rows are in, so an index made here is built in one pass instead of being
    // updated per insert. Both indexes named above must exist by the end, or makeDamagedCopy()
    // fails.
    for (const auto& sql : platform::medialib::SV3Schema::indexStatements())
        ok = ok && exec(db, sql);
    sqlite3_close(db);
    return ok;
}

// A copy of the template whose two indexes read each other's pages, as the check reports
// from a library cut short mid-write.
bool makeDamagedCopy() {
    // A journal or WAL left from the previous copy could be applied to the new file, and copy_file
    // refuses a target that exists.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(hostPath(kDamaged) + suffix);
    std::error_code error;
    fs::copy_file(hostPath(kTemplate), hostPath(kDamaged), error);
    sqlite3* db = nullptr;
    bool ok = !error && sqlite3_open(hostPath(kDamaged).c_str(), &db) == SQLITE_OK;
    const std::string first = ok ? rootPageOf(db, kFirstIndex) : "",
                      second = ok ? rootPageOf(db, kSecondIndex) : "";
    // Both root pages are read before either is changed. If item_by_album starts at page 5 and
    // item_by_artist at 9, they end at 9 and 5; the table's rows stay intact, but each index now
    // leads to the other's entries. SQLite rejects updates of sqlite_master unless writable_schema
    // is on.
    ok = ok && !first.empty() && !second.empty() &&
         exec(db, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = " + second +
                      " WHERE name = '" + kFirstIndex + "'; UPDATE sqlite_master SET rootpage = " +
                      first + " WHERE name = '" + kSecondIndex + "'");
    sqlite3_close(db);
    return ok;
}

// Whether the damaged copy now passes the check: a side that leaves it damaged counts as
// failed.
bool mended() {
    sqlite3* db = nullptr;
    std::string verdict;
    // Opened read-only, so the check can't alter what it judges. If the open fails, verdict stays
    // empty and the copy counts as damaged.
    if (sqlite3_open_v2(hostPath(kDamaged).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK)
        sqlite3_exec(
            db, "pragma integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                // Zero lets the remaining rows through. A sound file gives the single row "ok";
                // problems come as other rows and are joined on, so the comparison below must
                // match exactly.
                return 0;
            },
            &verdict, nullptr);
    sqlite3_close(db);
    return verdict == "ok";
}

// Making the damage and checking the result both stay outside the timed part. A negative result
// stands for failure, even where the daemon answered yes but the file still fails the check.
double oursRecovery() {
    if (!makeDamagedCopy())
        return -1;
    const double seconds = benchsupport::timed([] {
        return succeeded(
            client().callSync<P::AttemptRecovery>(std::optional<std::string>(kDamaged)));
    });
    return mended() ? seconds : -1;
}

double shellCheckAndReindex() {
    if (!makeDamagedCopy())
        return -1;
    // One shell process runs both statements in order. The check reports damage as result rows, so
    // REINDEX still follows it.
    const double seconds = benchsupport::timePeer(
        {{"sqlite3", hostPath(kDamaged), "pragma integrity_check", "REINDEX"}});
    return mended() ? seconds : -1;
}

void BM_RecoveryVsIntegrityCheckAndReindex(benchmark::State& state) {
    // The shift turns MiB into bytes: 1024 becomes 1,073,741,824.
    benchsupport::compare(state, "sqlite3_check_and_reindex", kMiB << 20, oursRecovery,
                          shellCheckAndReindex, std::to_string(kMiB) + " MiB, goal >= 0.9: ");
}

// The calls are synchronous and run one after another, so the total is the sum of their latencies;
// the first failure ends the run with a negative time. The path was already validated by main.
double validatedPathAnswers() {
    return benchsupport::timed([] {
        for (size_t i = 0; i < kCalls; ++i)
            if (!succeeded(
                    client().callSync<P::ValidateDatabase>(std::optional<std::string>(kValidated))))
                return false;
        return true;
    });
}

double bareRoundTrips() {
    return benchsupport::timed([] {
        // Only the arrival of a reply is tested here, not the verdict inside it, because the call
        // names no transaction.
        for (size_t i = 0; i < kCalls; ++i)
            if (!client().callSync<P::EndTransaction>(std::optional<platform::Uuid>(), true).ok())
                return false;
        return true;
    });
}

void BM_ValidatedPathVsBareRoundTrip(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double ours = validatedPathAnswers(), bare = bareRoundTrips();
        // A negative time must not reach the division below, where it would pass for a ratio.
        if (ours < 0 || bare < 0)
            return state.SkipWithError(ours < 0 ? "a validation failed" : "a round trip failed");
        state.SetIterationTime(ours);
        // Lower is better: 0.24 s against 0.20 s gives 1.2, just at the goal.
        ratios.push_back(ours / bare);
    }
    const auto spread = benchsupport::spreadOf(std::move(ratios));
    state.counters["time_vs_bare_round_trip"] = spread.median;
    benchsupport::printSpread("validated path: time_vs_bare_round_trip (goal <= 1.2)", spread);
}

} // namespace

int main(int argc, char** argv) {
    testsupport::Device device;
    root = device.root();
    // The operands run left to right: the service is registered, then the template is written and
    // closed, and the device starts last.
    if (!device.addService(songvaultd::SVDServiceDefinition(songvaultd::SVDBuiltProgramPath()))
             .ok() ||
        !makeTemplate() || !device.start().ok()) {
        std::fprintf(stderr, "recovery_bench: the device did not start\n");
        return 1;
    }
    // Done before any benchmark so that validatedPathAnswers() measures repeated answers, not the
    // first validation.
    if (!succeeded(
            client().callSync<P::ValidateDatabase>(std::optional<std::string>(kValidated)))) {
        std::fprintf(stderr, "recovery_bench: the library was not validated\n");
        return 1;
    }
    // Fixing the iterations makes one repetition one iteration, and manual time takes the seconds
    // the benchmark hands over, leaving out the preparation of the copies.
    benchmark::RegisterBenchmark("RecoveryVsIntegrityCheckAndReindex",
                                 BM_RecoveryVsIntegrityCheckAndReindex)
        ->Iterations(int64_t(kRepetitions))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("ValidatedPathVsBareRoundTrip", BM_ValidatedPathVsBareRoundTrip)
        ->Iterations(int64_t(kRepetitions))
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
