// The writer's database operations on a library file beside raw SQLite on a copy of the same
// file, each pair timed one after the other in every repetition; reports the median of the raw
// time over ours:
// - a library-wide removal of REMOVE_TRACKS_BENCH_TRACKS (100,000) tracks of one source
//   against DELETE … WHERE item_pid IN (…) per table for the same ids in one transaction
//   (goal at least 0.3);
// - type 2 setting a title on REMOVE_TRACKS_BENCH_IDS (10,000) tracks against one UPDATE per
//   track in one transaction (goal at least 0.5).
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <future>
#include <sqlite3.h>
#include <string>

namespace {

namespace keys = platform::medialib;
using platform::Value;

const size_t kTracks = benchsupport::envSize("REMOVE_TRACKS_BENCH_TRACKS", 100000);
const size_t kIDs = benchsupport::envSize("REMOVE_TRACKS_BENCH_IDS", 10000);
// One bound parameter goes to each id, so the chunk must stay below SQLite's limit on parameters.
// The default 100,000 tracks need 200 statements per table.
constexpr size_t kChunk = 500;

// The folder is made on the first call and the same path is returned from then on, so the template
// and its copies share it.
const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("remove-tracks-bench");
    return dir;
}

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A validated library with the tracks, all of the sync source; made once, copied per side.
const std::string& templateFile() {
    // Built on the first call, which copyOfTemplate() makes before either side's clock starts. Any
    // failure aborts, since no measurement is possible without the file.
    static const std::string path = [] {
        const std::string file = workDir() + "/template.db";
        keys::SV3Tunestack::disableAutomaticDatabaseValidation();
        {
            auto library = keys::SV3Tunestack::initWithPath(file);
            platform::Error error;
            if (!library->coerceValidDatabaseWithError(&error))
                std::abort();
            // The pool's connections are closed before raw SQLite opens the file, so none of them
            // can stand in the way of the truncating checkpoint below.
            library->connectionPool().closeAllConnections();
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // The recursion yields 1 to kTracks: with 3 tracks, 1 and 2 pass "v < 3" and produce 2 and
        // 3, and 3 ends it. The three inserts use the same numbers, so their rows belong together
        // by item_pid.
        const std::string range = "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM "
                                  "n WHERE v < " +
                                  std::to_string(kTracks) + ") ";
        // The checkpoint has to follow COMMIT, as it can't run inside the transaction. It moves
        // the WAL's content into the main file, the one part that copyOfTemplate() copies.
        if (!exec(db, "BEGIN") ||
            !exec(db, range + "INSERT INTO item (item_pid, title) SELECT v, 'song' FROM n") ||
            !exec(db, range + "INSERT INTO item_store (item_pid, sync_id) SELECT v, v FROM n") ||
            !exec(db, range + "INSERT INTO item_stats (item_pid) SELECT v FROM n") ||
            !exec(db, "COMMIT") || !exec(db, "PRAGMA wal_checkpoint(TRUNCATE)"))
            std::abort();
        sqlite3_close(db);
        return file;
    }();
    return path;
}

std::string copyOfTemplate(const char* name) {
    const std::string path = workDir() + "/" + name;
    // A WAL left by the previous repetition must not meet the fresh copy, and copy_file throws
    // when its target exists.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    std::filesystem::copy_file(templateFile(), path);
    return path;
}

// Runs one operation on a fresh copy and returns its seconds, or -1 when the writer reports
// failure. Copying the file, opening the library and making the writer come before the clock
// starts.
double oursOperation(uint64_t type, platform::Dictionary attributes) {
    auto library = keys::SV3Tunestack::initWithPath(copyOfTemplate("ours.db"));
    songvaultd::SVDSongvaultWriter writer(platform::dispatch::Queue::serial("bench.watchdog"));
    std::promise<bool> done;
    const auto start = std::chrono::steady_clock::now();
    writer.performDatabaseOperation(
        type, library, std::move(attributes), {}, songvaultd::SVDClient::daemonClient(),
        [&done](bool ok, const std::optional<platform::Error>&) { done.set_value(ok); });
    // The result comes through a callback, so the wait belongs to the measured time. It also keeps
    // done alive until the callback has set it, which the capture by reference needs.
    const bool ok = done.get_future().get();
    const double seconds = benchsupport::secondsSince(start);
    library->connectionPool().closeAllConnections();
    return ok ? seconds : -1;
}

// The tracks are selected by their source alone; no ids are passed, whereas the raw side binds
// them all.
double oursRemoval() {
    return oursOperation(4,
                         {{keys::SVDatabaseOperationAttributeTrackSourceKey, Value(int64_t(1))}});
}

double oursSetValues() {
    platform::Array ids;
    // The ids 1 to kIDs are the item_pid values the template starts with, so kIDs must not exceed
    // kTracks if each is to find a row.
    for (size_t id = 1; id <= kIDs; ++id)
        ids.push_back(Value(int64_t(id)));
    return oursOperation(
        2,
        {{keys::SVDatabaseOperationAttributePersistentIDsArrayKey, Value(ids)},
         {keys::SVDatabaseOperationAttributePropertiesKey, Value(platform::Array{Value("title")})},
         {keys::SVDatabaseOperationAttributeValuesKey, Value(platform::Array{Value("new")})},
         {keys::SVDatabaseOperationAttributeEntityClassKey, Value("SV3Track")}});
}

// The copy is made here, before the callers start timing. A null result is carried into their
// timed part, which then fails; closing a null handle does nothing.
sqlite3* openRaw() {
    sqlite3* db = nullptr;
    if (sqlite3_open(copyOfTemplate("raw.db").c_str(), &db) != SQLITE_OK)
        return nullptr;
    // The journal mode is stored in the file, but synchronous applies to this connection and has
    // to be set on each open.
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    return db;
}

// Statement `sql` once per chunk of ids, its "IN (…)" with one mark per id.
bool deleteChunks(sqlite3* db, const std::string& table) {
    for (size_t first = 1; first <= kTracks; first += kChunk) {
        // The last chunk may be shorter: 1200 tracks give chunks starting at 1, 501 and 1001, the
        // last with min(500, 1200 - 1001 + 1) = 200 ids.
        const size_t count = std::min(kChunk, kTracks - first + 1);
        std::string marks;
        for (size_t i = 0; i < count; ++i)
            marks += i ? ",?" : "?";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(
                db, ("DELETE FROM " + table + " WHERE item_pid IN (" + marks + ")").c_str(), -1,
                &stmt, nullptr) != SQLITE_OK)
            return false;
        // Parameters count from 1 while i counts from 0, so the second chunk binds ids 501 to 1000
        // to parameters 1 to 500.
        for (size_t i = 0; i < count; ++i)
            sqlite3_bind_int64(stmt, int(i + 1), int64_t(first + i));
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        // Finalized before the result is tested, so a failed step doesn't leave a statement
        // behind.
        sqlite3_finalize(stmt);
        if (!ok)
            return false;
    }
    return true;
}

double rawRemoval() {
    sqlite3* db = openRaw();
    const double seconds = benchsupport::timed([&] {
        bool ok = db && exec(db, "BEGIN");
        // All four tables are cleared in one transaction, with a single commit inside the timing.
        // After a failure the commit is skipped and closing the connection rolls the work back.
        for (const char* table : {"item", "item_store", "item_stats", "item_extra"})
            ok = ok && deleteChunks(db, table);
        return ok && exec(db, "COMMIT");
    });
    sqlite3_close(db);
    return seconds;
}

double rawSetValues() {
    sqlite3* db = openRaw();
    const double seconds = benchsupport::timed([&] {
        sqlite3_stmt* stmt = nullptr;
        if (!db || !exec(db, "BEGIN") ||
            sqlite3_prepare_v2(db, "UPDATE item SET title = ? WHERE item_pid = ?", -1, &stmt,
                               nullptr) != SQLITE_OK)
            return false;
        bool ok = true;
        // The statement is prepared once and reset after each step, so a repeat costs only the
        // binding and the update.
        for (size_t id = 1; ok && id <= kIDs; ++id) {
            sqlite3_bind_text(stmt, 1, "new", -1, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 2, int64_t(id));
            ok = sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        return ok && exec(db, "COMMIT");
    });
    sqlite3_close(db);
    return seconds;
}

// Runs ours and then raw in each iteration, so both sides of a ratio are measured close together.
template <class Ours, class Raw>
void compareWithMedian(benchmark::State& state, const char* what, Ours ours, Raw raw) {
    std::vector<double> ratios;
    double o = 0, p = 0;
    for (auto _ : state) {
        const double oi = ours();
        const double pi = raw();
        // Zero is refused along with negative times because oi is the divisor below.
        if (oi <= 0 || pi <= 0) {
            state.SkipWithError(oi <= 0 ? "ours failed" : "raw sqlite3 failed");
            return;
        }
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
        // Higher is better: raw at 0.9 s against ours at 1.5 s gives 0.6. The spread is taken over
        // these ratios, while the summed times are handed to the report separately.
        ratios.push_back(pi / oi);
    }
    const auto speed = benchsupport::spreadOf(std::move(ratios));
    benchsupport::report(state, o, p, "raw", 0, speed);
    benchsupport::printSpread(std::string(what) + ": speed_vs_raw_sqlite3", speed);
}

void BM_LibraryWideRemoval(benchmark::State& state) {
    compareWithMedian(state, "library-wide removal", oursRemoval, rawRemoval);
    state.counters["tracks"] = double(kTracks);
}

void BM_SetValues(benchmark::State& state) {
    compareWithMedian(state, "type 2 over ids", oursSetValues, rawSetValues);
    state.counters["ids"] = double(kIDs);
}

} // namespace

// Five iterations make five pairs, each on fresh copies, since a removal leaves nothing for a
// second run on the same file.
BENCHMARK(BM_LibraryWideRemoval)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SetValues)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    // Set before any library is opened by a benchmark, with the same folder that holds the
    // database copies.
    platform::setDeviceRoot(workDir());
    return benchsupport::runBenchmarks(argc, argv, nullptr, workDir);
}
