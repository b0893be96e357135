// Tracks imported from a purchase-history payload file (the daemon's import operation in its
// own writer transaction, the file read beneath the media root) beside raw sqlite3 prepared
// INSERTs of the same rows in one transaction, on a fresh library file each time, timed one
// after the other in every repetition; reports the median of the raw time over ours (goal: at
// least 0.4 for 50,000 tracks).
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3QTAPPayloadWriter.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/qtap/QTAPCode.h"
#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

using QTAP::QTAPCode;

// Read once at start-up; it sets the payload's entry count and the number of raw rows alike, so
// both sides stay the same size.
const size_t kTracks = benchsupport::envSize("QTAP_IMPORT_BENCH_TRACKS", 50000);
constexpr const char* kMediaRoot = "/private/var/mobile/Media/";
// A device path, which must lie beneath kMediaRoot. writePayload maps it to a host path to create
// the file, while the import request carries it unmapped.
constexpr const char* kPayload = "/private/var/mobile/Media/Purchases/tracks.qtap";

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("qtap-import-bench");
    return dir;
}

// Shared by the payload and the raw inserts, so both sides store the same text.
std::string title(size_t i) {
    return "Purchase " + std::to_string(i);
}

// Needs the device root to be set already, because DevicePath decides where the file lands; setUp
// keeps that order.
void writePayload() {
    SV3QTAPPayloadWriter payload;
    payload.beginSection(QTAPCode("adbs"), 1, uint32_t(kTracks));
    payload.beginListing();
    for (size_t i = 0; i < kTracks; ++i) {
        // The title and the i + 1 value reappear in rawInsert as title and purchase_history_id, so
        // a change to either belongs in both places.
        const std::vector<SV3QTAPProperty> track = {
            {0x2000001, title(i)}, {0x1000001, int64_t(1)}, {0x6000006, int64_t(i) + 1}};
        // The last argument leaves the entry open, so the integer written next becomes part of it;
        // endContainer then closes it. Without that call the following entry would be nested
        // inside this one.
        payload.addEntry(track, {}, true);
        payload.writer().writeInteger(QTAPCode("mavl"), 1, 1);
        payload.writer().endContainer();
    }
    payload.endListing();
    payload.endSection();
    const auto bytes = payload.takeData();
    const std::string host = DevicePath(kPayload);
    // Creates the whole chain of folders under the device root; folders already there are no
    // error.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // The temporary stream closes at the end of the statement, leaving the file complete for the
    // first import.
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Created on first use and shared by all repetitions.
songvaultd::SVDSongvaultWriter& writer() {
    static songvaultd::SVDSongvaultWriter w(platform::dispatch::Queue::serial("bench.watchdog"));
    return w;
}

std::shared_ptr<SV3Tunestack> freshLibrary(const std::string& name) {
    const std::string path = workDir() + "/" + name;
    // A leftover write-ahead log beside a new database could be taken for its own, so all three
    // files go. On the first run there is nothing to remove, which is not an error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    // Null means that the library could not be brought to a valid state; both callers then return
    // -1 instead of a time.
    return library->coerceValidDatabaseWithError(&error) ? library : nullptr;
}

// The whole payload file through the purchase-history import.
double ours() {
    auto library = freshLibrary("ours.db");
    if (!library)
        return -1;
    SV3DatabaseImport request;
    // Has to name the same file that freshLibrary just made.
    request.libraryPath = workDir() + "/ours.db";
    // The request carries no track rows, just a binary property list with an array of one string,
    // the payload's path; the import reads the file itself, so that reading is timed.
    request.trackData = *writeBinaryPropertyList(Value(Array{Value(std::string(kPayload))}));
    auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
        request, library, &writer(), songvaultd::SVDClient::daemonClient());
    import->setMediaRoot(kMediaRoot);
    auto operation = songvaultd::SVDImportOperation::importOperationWithSourceType(1, import);
    // Library, request and operation are ready by now, so the timing covers the import alone.
    return benchsupport::timed([&] {
        // success() is read straight after start(), which relies on start() returning only once
        // the import has finished.
        operation->start();
        return operation->success();
    });
}

// The rows the import writes for each track, through prepared INSERTs on a fresh library.
double rawInsert() {
    auto library = freshLibrary("raw.db");
    if (!library)
        return -1;
    // Closes the library's pooled connections before a separate raw one opens the file.
    library->connectionPool().closeAllConnections();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((workDir() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    // Set before the transaction begins, as SQLite does not change the journal mode inside one. In
    // WAL mode, NORMAL spares a disk sync at each commit.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    // The first two statements have bindings of their own; those from index 2 on take just the
    // pid, which the inner loop relies on.
    const char* statements[] = {
        "INSERT INTO item (item_pid, title, media_type) VALUES (?, ?, 8)",
        "INSERT INTO item_store (item_pid, purchase_history_id) VALUES (?, ?)",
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
        for (size_t i = 0; i < kTracks; ++i) {
            // Spreads the keys out while keeping them unique: track 0 gets 7919, track 9 gets
            // 79190.
            const int64_t pid = int64_t(i + 1) * 7919;
            const std::string name = title(i);
            sqlite3_bind_int64(s[0], 1, pid);
            // Copied by SQLite, because the binding remains after name is destroyed at the end of
            // the pass.
            sqlite3_bind_text(s[0], 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s[1], 1, pid);
            sqlite3_bind_int64(s[1], 2, int64_t(i) + 1);
            for (size_t k = 2; k < s.size(); ++k)
                sqlite3_bind_int64(s[k], 1, pid);
            // Each track adds one row per statement. Anything but SQLITE_DONE fails the run, and
            // the reset readies the statement for new bindings.
            for (auto* stmt : s) {
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    return false;
                sqlite3_reset(stmt);
            }
        }
        // The commit is inside the timing, and its failure fails the run.
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    // Must come before the close, which SQLite refuses while statements remain.
    for (auto* stmt : s)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

// The root must be set before writePayload, which resolves its target path through it. Writing the
// payload here keeps that cost out of the imports.
void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    setDeviceRoot(workDir() + "/root");
    writePayload();
}

void BM_TracksImportedFromAPayloadFile(benchmark::State& state) {
    // ours and rawInsert each start from a new library file, so no repetition sees rows from an
    // earlier one.
    benchsupport::compare(state, "raw_sqlite3", 0, ours, rawInsert,
                          "tracks imported from the payload file: ");
    state.counters["tracks"] = double(kTracks);
}

} // namespace

BENCHMARK(BM_TracksImportedFromAPayloadFile)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
