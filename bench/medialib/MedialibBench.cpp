// The library's connection beside raw SQLite, each pair timed one after the other in every
// repetition (WAL, synchronous=NORMAL on both sides); reports the median over the
// repetitions of the raw time over ours (goals: at least 0.8 for one-insert transactions, at
// least 0.7 for reading rows).
#include "bench/support/PeerComparison.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using platform::Value;
using platform::medialib::SV3DatabaseConnection;
using platform::medialib::SV3DatabaseRow;

namespace {

// Both sizes can be lowered through the environment for a quick run. They are read before main and
// apply equally to both sides.
const size_t kTransactions = benchsupport::envSize("MEDIALIB_BENCH_TRANSACTIONS", 10000);
const size_t kRows = benchsupport::envSize("MEDIALIB_BENCH_ROWS", 1000000);

// Made on first use and then fixed, so each database of a run is in one directory.
const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("medialib-bench");
    return dir;
}

// Gives a path with no database behind it, so each insert run starts from an empty file. The -wal
// and -shm companions go as well, since SQLite would otherwise find a log that belongs to the
// deleted database. Removing a file that does not exist is not an error.
std::string freshFile(const char* name) {
    std::string path = workDir() + "/" + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return path;
}

// An INTEGER PRIMARY KEY is SQLite's rowid itself, so the inserts maintain no separate index and
// ids are assigned from 1 upwards.
constexpr const char* kCreate = "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, d REAL)";
constexpr const char* kInsert = "INSERT INTO t (v, d) VALUES (?, ?)";

// Returns null when the file cannot be opened. The caller owns the handle and closes it.
sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    // The threading mode the library's connections use.
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr;
    // The journal mode is stored in the file, but synchronous belongs to the connection, so it has
    // to be set on each open.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    return db;
}

// The error's details end here; callers only test for a null connection.
std::shared_ptr<SV3DatabaseConnection> openOurs(const std::string& path) {
    platform::Error error;
    return SV3DatabaseConnection::open(path, true, &error);
}

// Gives the seconds for kTransactions transactions, or -1 when the setup fails. Opening the file
// and creating the table stay outside the clock.
double oursInsertTransactions() {
    auto c = openOurs(freshFile("ours-insert.db"));
    if (!c || !c->executeUpdate(kCreate))
        return -1;
    return benchsupport::timed([&] {
        for (size_t i = 0; i < kTransactions; ++i) {
            // One insert per transaction, so the cost of beginning and committing dominates rather
            // than that of the row. The chain stops at the first step that fails and ends the run.
            if (!c->pushTransaction() ||
                !c->executeUpdate(kInsert, {Value(static_cast<long long>(i)), Value(i * 0.5)},
                                  nullptr) ||
                !c->popTransactionAndCommit(true))
                return false;
        }
        return true;
    });
}

// The same work through the C API, with the three statements prepared once, before the clock
// starts, and reused for each transaction.
double rawInsertTransactions() {
    sqlite3* db = openRaw(freshFile("raw-insert.db"));
    if (!db)
        return -1;
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    // IMMEDIATE takes the write lock at BEGIN instead of at the first insert.
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    double seconds = benchsupport::timed([&] {
        for (size_t i = 0; i < kTransactions; ++i) {
            sqlite3_step(begin);
            sqlite3_reset(begin);
            sqlite3_bind_int64(insert, 1, int64_t(i));
            sqlite3_bind_double(insert, 2, double(i) * 0.5);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            // A statement that has been stepped must be reset before new values can be bound to
            // it; otherwise the next bind fails with SQLITE_MISUSE.
            sqlite3_reset(insert);
            if (sqlite3_step(commit) != SQLITE_DONE)
                return false;
            sqlite3_reset(commit);
        }
        return true;
    });
    // Statements are finalized before the close, because sqlite3_close refuses with SQLITE_BUSY
    // while any remain.
    for (auto* s : {begin, insert, commit})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds;
}

// One file of kRows rows, read by both sides.
const std::string& rowsFile() {
    // The file is written on the first call only; later calls return the path at once.
    static const std::string path = [] {
        std::string p = freshFile("rows.db");
        sqlite3* db = openRaw(p);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        // A single transaction around all the inserts avoids a commit for each row, which would
        // make building a million rows far slower.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
        // Ids start at 1 and v at 0, so the third row holds id 3, v 2 and d 1.0.
        for (size_t i = 0; i < kRows; ++i) {
            sqlite3_bind_int64(insert, 1, int64_t(i));
            sqlite3_bind_double(insert, 2, double(i) * 0.5);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Both readers address these columns by position: 0 is id, 1 is v and 2 is d.
constexpr const char* kSelect = "SELECT id, v, d FROM t";

// Reads every column of every row into a sum, so neither side can skip fetching values. The
// connection is opened before the clock starts; running the query is timed.
double oursReadRows() {
    auto c = openOurs(rowsFile());
    if (!c)
        return -1;
    double sum = 0;
    size_t rows = 0;
    double seconds = benchsupport::timed([&] {
        auto result = c->executeQuery(kSelect);
        // A missing result counts as failure without being enumerated.
        return result && result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t,
                                                            bool*) {
            sum += double(row.int64ForColumn(0) + row.int64ForColumn(1)) + row.doubleForColumn(2);
            ++rows;
        });
    });
    benchmark::DoNotOptimize(sum);
    // A run that ended early would look fast, so a wrong row count turns the time into -1.
    return rows == kRows ? seconds : -1;
}

double rawReadRows() {
    sqlite3* db = openRaw(rowsFile());
    if (!db)
        return -1;
    double sum = 0;
    size_t rows = 0;
    double seconds = benchsupport::timed([&] {
        // Preparing the statement is inside the clock, as executeQuery is on our side.
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr) != SQLITE_OK)
            return false;
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += double(sqlite3_column_int64(select, 0) + sqlite3_column_int64(select, 1)) +
                   sqlite3_column_double(select, 2);
            ++rows;
        }
        // Needed before the sqlite3_close below, which fails while a statement is still open.
        sqlite3_finalize(select);
        return true;
    });
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    return rows == kRows ? seconds : -1;
}

// Each iteration times ours, then raw; the median of raw/ours goes beside the totals.
template <class Ours, class Raw>
void compareWithMedian(benchmark::State& state, const char* what, Ours ours, Raw raw) {
    // One ratio per iteration, for the median; o and p add up each side's total seconds.
    std::vector<double> ratios;
    double o = 0, p = 0;
    for (auto _ : state) {
        // The two runs of a pair follow each other directly, so a slow change in the machine's
        // load touches both and largely cancels in their ratio.
        const double oi = ours();
        const double pi = raw();
        // Catches the -1 of a failed run and also keeps a zero out of the division below. The loop
        // is left right after SkipWithError, so no partial figures are reported.
        if (oi <= 0 || pi <= 0) {
            state.SkipWithError(oi <= 0 ? "ours failed" : "raw sqlite3 failed");
            return;
        }
        // Only our time becomes the benchmark's own time; the raw time appears through the ratio
        // and the totals.
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
        // Above 1 means ours is faster: raw 0.08 s against ours 0.10 s gives 0.8.
        ratios.push_back(pi / oi);
    }
    const auto speed = benchsupport::spreadOf(std::move(ratios));
    benchsupport::report(state, o, p, "raw", 0, speed);
    benchsupport::printSpread(std::string(what) + ": speed_vs_raw_sqlite3", speed);
}

void BM_OneInsertTransactions(benchmark::State& state) {
    compareWithMedian(state, "one-insert transactions", oursInsertTransactions,
                      rawInsertTransactions);
    state.counters["transactions"] = double(kTransactions);
}

void BM_ReadRows(benchmark::State& state) {
    // Writes the shared file before the first iteration, so its creation does not fall into the
    // middle of a pair.
    rowsFile();
    compareWithMedian(state, "rows read", oursReadRows, rawReadRows);
    state.counters["rows"] = double(kRows);
}

} // namespace

// With manual time the figure shown is what SetIterationTime received, without the raw run or the
// file setup.
BENCHMARK(BM_OneInsertTransactions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// No setup function is passed, because the benchmarks create their own files.
int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, nullptr, workDir);
}
