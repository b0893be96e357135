// Tracks imported by a desktop sync from its operation files (the daemon's import operation
// in its own writer transaction) beside raw sqlite3 prepared INSERTs of the same rows in one
// transaction, on a fresh library file each time, timed one after the other in every
// repetition; reports the median of the raw time over ours (goal: at least 0.4 for 50,000
// "insert_track" operations in 100 files).
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

const size_t kOperations = benchsupport::envSize("DESKTOP_SYNC_IMPORT_BENCH_OPERATIONS", 50000);
const size_t kFiles = benchsupport::envSize("DESKTOP_SYNC_IMPORT_BENCH_FILES", 100);

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("desktop-sync-import-bench");
    return dir;
}

songvaultd::SVDSongvaultWriter& writer() {
    static songvaultd::SVDSongvaultWriter w(platform::dispatch::Queue::serial("bench.watchdog"));
    return w;
}

std::shared_ptr<SV3Tunestack> freshLibrary(const std::string& name) {
    const std::string path = workDir() + "/" + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    return library->coerceValidDatabaseWithError(&error) ? library : nullptr;
}

int64_t pidOf(size_t i) {
    return int64_t(i + 1) * 7919;
}

std::string titleOf(size_t i) {
    return "Track " + std::to_string(i);
}

// The sync directory: kFiles files of insert_track operations.
void writeOperationFiles() {
    const std::string folder = DevicePath(
        std::string("/private") + songvaultd::SVDCantrelSyncImportOperation::kSyncDirectory);
    std::filesystem::create_directories(folder);
    const size_t perFile = (kOperations + kFiles - 1) / kFiles;
    for (size_t file = 0, i = 0; file < kFiles; ++file) {
        Array operations;
        for (size_t n = 0; n < perFile && i < kOperations; ++n, ++i)
            operations.push_back(Value(Dictionary{
                {"operation", Value("insert_track")},
                {"pid", Value(static_cast<long long>(pidOf(i)))},
                {"item", Value(Dictionary{{"title", Value(titleOf(i))},
                                          {"is_song", Value(true)},
                                          {"track_number", Value(int(i % 12) + 1)},
                                          {"total_time_ms", Value(180000 + int(i))}})}}));
        std::string number = std::to_string(file);
        number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
        if (!writePropertyListFile(folder + "/Sync_" + number + ".plist",
                                   Value(Dictionary{{"operations", Value(operations)}}),
                                   PropertyListFormat::Binary)
                 .ok())
            std::fprintf(stderr, "cannot write %s/Sync_%s.plist\n", folder.c_str(), number.c_str());
    }
}

double ours() {
    auto library = freshLibrary("ours.db");
    if (!library)
        return -1;
    SV3DatabaseImport request;
    request.libraryPath = workDir() + "/ours.db";
    auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
        request, library, &writer(), songvaultd::SVDClient::daemonClient());
    auto operation = songvaultd::SVDImportOperation::importOperationWithSourceType(5, import);
    return benchsupport::timed([&] {
        operation->start();
        return operation->success();
    });
}

// The rows the import writes for each track, through prepared INSERTs on a fresh library.
double rawInsert() {
    auto library = freshLibrary("raw.db");
    if (!library)
        return -1;
    library->connectionPool().closeAllConnections();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((workDir() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    const char* statements[] = {
        "INSERT INTO item (item_pid, title, media_type, track_number, total_time_ms) "
        "VALUES (?, ?, 8, ?, ?)",
        "INSERT INTO item_store (item_pid, sync_id, desktop_id) VALUES (?, ?, ?)",
        "INSERT INTO item_stats (item_pid) VALUES (?)",
        "INSERT INTO item_extra (item_pid) VALUES (?)",
        "INSERT INTO entity_revision (entity_pid, entity_type, deleted, revision_type) VALUES "
        "(?, 0, 0, 0)",
    };
    std::vector<sqlite3_stmt*> s(std::size(statements));
    for (size_t i = 0; i < s.size(); ++i)
        sqlite3_prepare_v2(db, statements[i], -1, &s[i], nullptr);
    const double seconds = benchsupport::timed([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < kOperations; ++i) {
            const int64_t pid = pidOf(i);
            const std::string title = titleOf(i);
            sqlite3_bind_int64(s[0], 1, pid);
            sqlite3_bind_text(s[0], 2, title.c_str(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s[0], 3, int64_t(i % 12) + 1);
            sqlite3_bind_int64(s[0], 4, 180000 + int64_t(i));
            for (int k = 1; k <= 3; ++k)
                sqlite3_bind_int64(s[1], k, pid);
            for (size_t k = 2; k < s.size(); ++k)
                sqlite3_bind_int64(s[k], 1, pid);
            for (auto* stmt : s) {
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    return false;
                sqlite3_reset(stmt);
            }
        }
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    for (auto* stmt : s)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    setDeviceRoot(workDir() + "/root");
    writeOperationFiles();
}

void BM_TracksInsertedFromOperationFiles(benchmark::State& state) {
    benchsupport::compare(state, "raw_sqlite3", 0, ours, rawInsert,
                          "tracks inserted from operation files: ");
    state.counters["operations"] = double(kOperations);
    state.counters["files"] = double(kFiles);
}

} // namespace

BENCHMARK(BM_TracksInsertedFromOperationFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
