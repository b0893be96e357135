// Cloud ids set from one mapping file (the daemon's import operation in its own writer
// transaction) beside raw sqlite3 prepared UPDATEs of the same rows in one transaction, each on
// a library filled with the same tracks, timed one after the other in every repetition;
// reports the median of the raw time over ours (goal: at least 0.5 for 100,000 updates).
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

// Read once at start-up. Both libraries, the mapping and the raw loop are sized by it, so the two
// timed sides work on the same number of rows.
const size_t kTracks = benchsupport::envSize("CLOUDID_IMPORT_BENCH_TRACKS", 100000);
// A path as the device sees it: writeMapping resolves it through DevicePath, while ours() passes
// the text unchanged.
constexpr const char* kMapping = "/private/var/mobile/Media/CloudIDs/bench.plist";

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("cloudid-import-bench");
    return dir;
}

// Built at the first import and then kept, so every repetition of ours() goes through one writer
// and one queue.
songvaultd::SVDSongvaultWriter& writer() {
    static songvaultd::SVDSongvaultWriter w(platform::dispatch::Queue::serial("bench.watchdog"));
    return w;
}

// Distinct, nonzero ids with gaps between them: track 0 gets 7919, track 1 gets 15838. The
// inserts, the mapping and the raw updates all derive their ids here and must agree.
int64_t pidOf(size_t i) {
    return int64_t(i + 1) * 7919;
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A fresh library holding kTracks tracks, its connections closed; the open handle, or none.
sqlite3* filledLibrary(const std::string& name, std::shared_ptr<SV3Tunestack>* kept) {
    const std::string path = workDir() + "/" + name;
    // Each repetition reuses the same file name. A log left beside a new database would belong to
    // the previous one, so the two side files go as well; removing an absent file is no error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    if (!library->coerceValidDatabaseWithError(&error))
        return nullptr;
    // The library has made the schema by now; its connections are closed before a plain sqlite3
    // handle does the filling.
    library->connectionPool().closeAllConnections();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return nullptr;
    // The journal mode cannot change inside a transaction, so BEGIN comes last. The synchronous
    // setting belongs to this connection alone, and rawUpdate() keeps using it because it times
    // its work on the same handle.
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN");
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* store = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO item (item_pid, title, media_type) VALUES (?, 't', 8)", -1,
                       &item, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO item_store (item_pid, store_item_id) VALUES (?, ?)", -1,
                       &store, nullptr);
    for (size_t i = 0; i < kTracks; ++i) {
        sqlite3_bind_int64(item, 1, pidOf(i));
        sqlite3_bind_int64(store, 1, pidOf(i));
        sqlite3_bind_int64(store, 2, int64_t(i) + 1);
        sqlite3_step(item);
        sqlite3_reset(item);
        sqlite3_step(store);
        sqlite3_reset(store);
    }
    sqlite3_finalize(item);
    sqlite3_finalize(store);
    exec(db, "COMMIT");
    // Without a taker the library reference is dropped on return, and the caller is left with the
    // sqlite3 handle only.
    if (kept)
        *kept = std::move(library);
    return db;
}

// One entry per track, the persistent id as hexadecimal text and the cloud id as a number: track 0
// becomes "1eef" with cloud id 1, the same value rawUpdate() binds for it. A 64-bit id needs at
// most 16 digits and a terminator, which fits the buffer.
void writeMapping() {
    Array tracks;
    for (size_t i = 0; i < kTracks; ++i) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(pidOf(i)));
        tracks.push_back(Value(Dictionary{{"persistent-id", Value(std::string(hex))},
                                          {"cloud-id", Value(static_cast<long long>(i) + 1)}}));
    }
    const std::string path = DevicePath(kMapping);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writePropertyListFile(path, Value(Dictionary{{"tracks", Value(tracks)}}),
                          PropertyListFormat::Binary);
}

// Filling the library and building the operation stay outside the timing; -1 means there was no
// library to measure.
double ours() {
    std::shared_ptr<SV3Tunestack> library;
    sqlite3* db = filledLibrary("ours.db", &library);
    if (!db)
        return -1;
    sqlite3_close(db);
    SV3DatabaseImport request;
    request.libraryPath = workDir() + "/ours.db";
    // The request carries the bytes of the mapping's path, without the terminating null, and not
    // the contents of the file.
    request.trackData = Data(kMapping, kMapping + std::strlen(kMapping));
    auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
        request, library, &writer(), songvaultd::SVDClient::daemonClient());
    auto operation = songvaultd::SVDImportOperation::importOperationWithSourceType(9, import);
    return benchsupport::timed([&] {
        operation->start();
        return operation->success();
    });
}

// The rows the import writes for each track: its cloud id and one revision.
double rawUpdate() {
    sqlite3* db = filledLibrary("raw.db", nullptr);
    if (!db)
        return -1;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* revision = nullptr;
    sqlite3_prepare_v2(db, "UPDATE item_store SET store_longtale_id = ? WHERE item_pid = ?", -1,
                       &update, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO entity_revision (entity_pid, entity_type, deleted, "
                       "revision_type) VALUES (?, 0, 0, 0)",
                       -1, &revision, nullptr);
    const double seconds = benchsupport::timed([&] {
        // Takes the write lock at once, so that the first UPDATE does not have to upgrade a read
        // transaction.
        exec(db, "BEGIN IMMEDIATE");
        for (size_t i = 0; i < kTracks; ++i) {
            sqlite3_bind_int64(update, 1, int64_t(i) + 1);
            sqlite3_bind_int64(update, 2, pidOf(i));
            sqlite3_bind_int64(revision, 1, pidOf(i));
            // Leaving early skips the COMMIT; closing the connection below then rolls the partial
            // work back.
            if (sqlite3_step(update) != SQLITE_DONE || sqlite3_step(revision) != SQLITE_DONE)
                return false;
            sqlite3_reset(update);
            sqlite3_reset(revision);
        }
        return exec(db, "COMMIT");
    });
    // Both statements must be finalized first, since sqlite3_close refuses to close a connection
    // that still has some.
    sqlite3_finalize(update);
    sqlite3_finalize(revision);
    sqlite3_close(db);
    return seconds;
}

void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    // Must precede writeMapping(), whose DevicePath lookup depends on the device root.
    setDeviceRoot(workDir() + "/root");
    writeMapping();
}

void BM_CloudIDsSetFromAMappingFile(benchmark::State& state) {
    benchsupport::compare(state, "raw_sqlite3", 0, ours, rawUpdate,
                          "cloud ids set from a mapping file: ");
    state.counters["tracks"] = double(kTracks);
}

} // namespace

// Manual time keeps the filling of two libraries per iteration out of the reported figure.
BENCHMARK(BM_CloudIDsSetFromAMappingFile)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
