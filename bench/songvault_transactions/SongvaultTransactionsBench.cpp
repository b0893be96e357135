// Through the running songvaultd, in one run, as ratios:
// - a transaction (begin, one INSERT, commit) of 1 and of 8 clients at once, against one raw
//   SQLite commit of the same INSERT on a file kept the same way (WAL, synchronous=NORMAL)
//   plus three bare round trips to the daemon (an end that names no transaction), measured
//   beside it: ours over that, the goal at most 1.25;
// - SONGVAULT_BENCH_ROWS (1,000,000) rows read in ranges of 1,000 against raw LIMIT/OFFSET on
//   the same file: raw time over ours, the goal at least 0.5.
// SONGVAULT_BENCH_TRANSACTIONS (200) transactions per client and SONGVAULT_BENCH_REPETITIONS
// (7) interleaved repetitions; the medians are printed with their spread.
#include "bench/support/PeerComparison.h"
#include "platform/archiver/JXClass.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/support/Device.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace tube = platform::tube;
using P = songvaultd::SVSongvaultServiceProtocol;

// Both files get the same tables from makeFile(). The first serves the daemon's transactions and
// both sides of the range test; the second takes the raw commits, so the two writers don't compete
// for one file.
constexpr const char* kLibrary = "/private/var/mobile/Media/Songvault/Bench.db";
constexpr const char* kRaw = "/private/var/mobile/Media/Songvault/Raw.db";
// The default 1,000,000 rows are read in 1000 queries.
constexpr size_t kRange = 1000;

const size_t kRows = benchsupport::envSize("SONGVAULT_BENCH_ROWS", 1000000);
const size_t kTransactions = benchsupport::envSize("SONGVAULT_BENCH_TRANSACTIONS", 200);
const size_t kRepetitions = benchsupport::envSize("SONGVAULT_BENCH_REPETITIONS", 7);

// Set by main before makeFile() and openRaw() use it to turn device paths into host paths.
std::string root;

std::shared_ptr<tube::Connection> connect() {
    auto c = tube::Connection::create(songvaultd::kSVSongvaultServiceName);
    c->setEventHandler([](const tube::Event&) {});
    c->resume();
    return c;
}

// One client's connection, kept for the whole run.
tube::Proxy<P>& client(size_t index) {
    static std::vector<std::unique_ptr<tube::Proxy<P>>> proxies;
    static std::mutex mutex;
    // Client threads ask for their proxies at the same time, and the vector may grow. The lock
    // covers the lookup but not the calls made through the result.
    std::lock_guard<std::mutex> lock(mutex);
    // Fills up to the index, so asking for 7 first creates 0 to 7. Growth moves the owning
    // pointers, not the proxies, so references handed out earlier stay valid.
    while (proxies.size() <= index)
        proxies.push_back(std::make_unique<tube::Proxy<P>>(connect()));
    return *proxies[index];
}

// Makes three synchronous calls, which is why the peer adds three bare round trips to its commit.
bool transaction(tube::Proxy<P>& proxy, int64_t value) {
    auto begun = proxy.callSync<P::BeginTransaction>(std::optional<std::string>(kLibrary),
                                                     uint64_t(0), uint64_t(0));
    if (!begun.ok() || !std::get<0>(*begun))
        return false;
    // The daemon's identifier links the update and the end to this transaction; without one there
    // is nothing to continue.
    const auto identifier = std::get<0>(*begun);
    auto updated = proxy.callSync<P::ExecuteUpdate>(std::string("INSERT INTO t(v) VALUES (?)"),
                                                    platform::Array{value}, identifier);
    // Sent before the update's result is examined, so a failed update doesn't leave the
    // transaction open. The function still returns false in that case.
    auto ended = proxy.callSync<P::EndTransaction>(identifier, true);
    return updated.ok() && std::get<0>(*updated) && ended.ok() && std::get<0>(*ended);
}

bool bareRoundTrip(tube::Proxy<P>& proxy) {
    // Tests that a reply came, not what it says, since no transaction is named.
    return proxy.callSync<P::EndTransaction>(std::optional<platform::Uuid>(), true).ok();
}

sqlite3* openRaw(const std::string& devicePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open((root + devicePath).c_str(), &db) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    return db;
}

bool rawCommit(sqlite3* db, sqlite3_stmt* insert, int64_t value) {
    // IMMEDIATE takes the write lock at the start, so any waiting happens here under the busy
    // timeout.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_int64(insert, 1, value);
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    // The statement is reset before the transaction ends, and also after a failed step, so it can
    // be bound again for the next value.
    sqlite3_reset(insert);
    // A successful ROLLBACK also returns SQLITE_OK, so ok is tested as well to report the failed
    // insert.
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
           ok;
}

// Seconds for `clients` threads doing `work(client)` each; -1 when one failed.
template <class Work> double onThreads(size_t clients, Work work) {
    // Shared by all the threads, which can only turn it to false, so the order in which they
    // finish doesn't matter.
    std::atomic<bool> ok{true};
    // Starting and joining the threads is inside the timing, for ours and for the peer alike. The
    // time ends when the slowest client does.
    return benchsupport::timed([&] {
        std::vector<std::thread> threads;
        for (size_t c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                if (!work(c))
                    ok = false;
            });
        for (auto& t : threads)
            t.join();
        return ok.load();
    });
}

double ours(size_t clients) {
    // Thread c uses proxy c, so no two clients of a run share a connection. A client stops at its
    // first failed transaction, and the whole run then counts as failed.
    return onThreads(clients, [](size_t c) {
        for (size_t i = 0; i < kTransactions; ++i)
            if (!transaction(client(c), int64_t(i)))
                return false;
        return true;
    });
}

double rawPlusRoundTrips(size_t clients) {
    return onThreads(clients, [](size_t c) {
        // Each thread has its own connection and statement. Opening them is part of the measured
        // time, but happens once for all of the thread's transactions.
        sqlite3* db = openRaw(kRaw);
        sqlite3_stmt* insert = nullptr;
        bool ok = db && sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES (?)", -1, &insert,
                                           nullptr) == SQLITE_OK;
        // Each commit is followed by its three round trips, so the two costs add up in sequence as
        // they do for one client of the daemon.
        for (size_t i = 0; ok && i < kTransactions; ++i)
            ok = rawCommit(db, insert, int64_t(i)) && bareRoundTrip(client(c)) &&
                 bareRoundTrip(client(c)) && bareRoundTrip(client(c));
        sqlite3_finalize(insert);
        sqlite3_close(db);
        return ok;
    });
}

void BM_TransactionVsRawCommitAndRoundTrips(benchmark::State& state) {
    const size_t clients = size_t(state.range(0));
    std::vector<double> ratios;
    double o = 0, p = 0;
    for (auto _ : state) {
        double oi = ours(clients);
        double pi = rawPlusRoundTrips(clients);
        if (oi < 0 || pi < 0) {
            state.SkipWithError(oi < 0 ? "a transaction failed" : "the peer failed");
            return;
        }
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
        // Ours is the numerator, so lower is better: 0.5 s against 0.4 s gives 1.25, just at the
        // goal.
        ratios.push_back(oi / pi);
    }
    const auto spread = benchsupport::spreadOf(std::move(ratios));
    // Counts the transactions of all clients: 7 repetitions of 200 by 8 clients are 11,200. The
    // figures below are therefore elapsed time shared among clients, not latency: 1600
    // transactions in 0.8 s give 500 us, although one client spent about 4000 us on each of its
    // 200.
    const double n = double(state.iterations() * kTransactions * clients);
    state.counters["ours_us"] = o * 1e6 / n;
    state.counters["raw_plus_3_round_trips_us"] = p * 1e6 / n;
    state.counters["time_vs_peer"] = spread.median;
    benchsupport::printSpread(
        std::to_string(clients) +
            " client(s): time_vs_raw_commit_plus_3_round_trips (goal <= 1.25)",
        spread);
}

// Every row, in ranges, decoded as the client gets them.
double oursRanges() {
    auto& proxy = client(0);
    // One transaction spans all the ranges; beginning and ending it stay outside the timing.
    auto begun = proxy.callSync<P::BeginTransaction>(std::optional<std::string>(kLibrary),
                                                     uint64_t(0), uint64_t(2));
    if (!begun.ok() || !std::get<0>(*begun))
        return -1;
    const auto identifier = std::get<0>(*begun);
    double seconds = benchsupport::timed([&] {
        for (size_t begin = 0; begin < kRows; begin += kRange) {
            platform::Dictionary options{
                {songvaultd::SVDatabaseQueryOptionRangeBeginKey, int64_t(begin)},
                {songvaultd::SVDatabaseQueryOptionCountKey, int64_t(kRange)}};
            auto reply =
                proxy.callSync<P::ExecuteQuery>(std::string("SELECT n, v FROM big ORDER BY n"),
                                                platform::Array{}, options, identifier);
            // A range counts only when the call succeeded, the first value is present and the
            // second is empty.
            if (!reply.ok() || !std::get<0>(*reply) || std::get<1>(*reply))
                return false;
            // Decoding is timed on purpose: the raw side also builds an array for each row.
            auto rows = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(
                platform::archiver::propertyListClasses(), *std::get<0>(*reply));
            // The last range may be short: 2500 rows give 1000, 1000 and 500.
            if (!rows.ok() || rows->items().size() != std::min(kRange, kRows - begin))
                return false;
        }
        return true;
    });
    // Reached after a failed range too, so the transaction is not left open. It passes false,
    // unlike transaction(), as nothing was written.
    proxy.callSync<P::EndTransaction>(identifier, false);
    return seconds;
}

double rawRanges() {
    sqlite3* db = openRaw(kLibrary);
    sqlite3_stmt* select = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT n, v FROM big ORDER BY n LIMIT ? OFFSET ?", -1,
                                  &select, nullptr) != SQLITE_OK) {
        // Covers both failures: closing a null handle does nothing, and a failed prepare leaves no
        // statement to finalize.
        sqlite3_close(db);
        return -1;
    }
    double seconds = benchsupport::timed([&] {
        for (size_t begin = 0; begin < kRows; begin += kRange) {
            sqlite3_bind_int64(select, 1, int64_t(kRange));
            // SQLite steps over the skipped rows to reach the offset, so later ranges cost more
            // than early ones.
            sqlite3_bind_int64(select, 2, int64_t(begin));
            std::vector<platform::Array> rows;
            // An error ends this loop just as the last row does; the row count below tells the two
            // apart.
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1)});
            // A statement must be reset before new values can be bound for the next range.
            sqlite3_reset(select);
            if (rows.size() != std::min(kRange, kRows - begin))
                return false;
        }
        return true;
    });
    sqlite3_finalize(select);
    sqlite3_close(db);
    return seconds;
}

void BM_RangesVsLimitOffset(benchmark::State& state) {
    benchsupport::compare(state, "limit_offset", 0, oursRanges, rawRanges, "ranges of 1000: ");
}

// Creates both tables in either file and fills big with bigRows rows. With 0 the loop is skipped
// and the tables stay empty, which is enough for the raw commits.
bool makeFile(const std::string& devicePath, size_t bigRows) {
    fs::create_directories(fs::path(root + devicePath).parent_path());
    sqlite3* db = openRaw(devicePath);
    sqlite3_stmt* insert = nullptr;
    bool ok =
        db &&
        sqlite3_exec(db,
                     "CREATE TABLE t(n INTEGER PRIMARY KEY, v INTEGER); CREATE TABLE big(n "
                     "INTEGER PRIMARY KEY, v INTEGER); BEGIN",
                     nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < bigRows; ++i) {
        // Numbering from 0 without gaps makes n equal to the row's offset, so the range beginning
        // at 1000 holds n from 1000 to 1999. Row 3 is stored as (3, 21).
        sqlite3_bind_int64(insert, 1, int64_t(i));
        sqlite3_bind_int64(insert, 2, int64_t(i * 7));
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // Done whether or not the loop succeeded; a statement left open would keep sqlite3_close from
    // closing the file.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    testsupport::Device device;
    root = device.root();
    // Evaluated left to right: both files are written and closed before the device starts, and a
    // failure in any step skips the rest.
    if (!device.addService(songvaultd::SVDServiceDefinition(songvaultd::SVDBuiltProgramPath()))
             .ok() ||
        !makeFile(kLibrary, kRows) || !makeFile(kRaw, 0) || !device.start().ok()) {
        std::fprintf(stderr, "songvault_transactions_bench: the device did not start\n");
        return 1;
    }
    // Each Arg becomes a separate benchmark, read back as range(0), with its own set of
    // repetitions and its own spread.
    benchmark::RegisterBenchmark("TransactionVsRawCommitAndRoundTrips",
                                 BM_TransactionVsRawCommitAndRoundTrips)
        ->Arg(1)
        ->Arg(8)
        ->Iterations(int64_t(kRepetitions))
        ->UseManualTime();
    benchmark::RegisterBenchmark("RangesVsLimitOffset", BM_RangesVsLimitOffset)
        ->Iterations(int64_t(kRepetitions))
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
