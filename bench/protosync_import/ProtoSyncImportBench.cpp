// Tracks imported from one sync stream fed through a pipe (the daemon's import operation in
// its own writer transaction) beside raw sqlite3 prepared INSERTs of the same rows in one
// transaction, on a fresh library file each time, timed one after the other in every
// repetition; reports the median of the raw time over ours (goal: at least 0.5 for 100,000
// tracks), and the time decoding the stream alone takes.
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/sync/QMPMediaSyncFrame.h"
#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"
#include "tools/mediasync/MediaSyncSampleStream.h"
#include "tools/mediasync/MediaSyncStreamWriter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

// Read once at start-up. The sample stream, the raw inserts and the expected package count all
// derive from it, so a changed value keeps both sides at the same size.
const size_t kTracks = benchsupport::envSize("PROTOSYNC_IMPORT_BENCH_TRACKS", 100000);

// The directory is made on the first call; later calls return the same path.
const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("protosync-import-bench");
    return dir;
}

// Built once and then shared by each repetition, by decodeOnly and by the size counter.
const Data& stream() {
    static const Data bytes = [] {
        mediasync::MediaSyncSample sample;
        sample.tracks = uint32_t(kTracks);
        return mediasync::makeMediaSyncStream(mediasync::makeMediaSyncSamplePackages(sample));
    }();
    return bytes;
}

// One writer serves all repetitions, so its construction is not repeated for each import.
songvaultd::SVDSongvaultWriter& writer() {
    static songvaultd::SVDSongvaultWriter w(platform::dispatch::Queue::serial("bench.watchdog"));
    return w;
}

std::shared_ptr<SV3Tunestack> freshLibrary(const std::string& name) {
    const std::string path = workDir() + "/" + name;
    // The write-ahead log and shared-memory files go with the database, since SQLite could
    // otherwise take a leftover log for part of the new file. Removing a file that does not exist
    // is not an error, so the first run passes too.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    // Null tells the caller that no usable library could be made. rawInsert depends on this step
    // for its tables, as it creates none itself.
    return library->coerceValidDatabaseWithError(&error) ? library : nullptr;
}

// The import of the whole stream, its sender writing into the pipe as the import reads.
double ours() {
    auto library = freshLibrary("ours.db");
    // ends[0] is the read end, handed to the import; ends[1] is the write end, which the sender
    // thread closes.
    int ends[2];
    if (!library || ::pipe(ends) != 0)
        return -1;
    SV3DatabaseImport request;
    request.libraryPath = workDir() + "/ours.db";
    request.syncLibraryID = "phone-library";
    request.fileHandle = FileDescriptor(ends[0]);
    auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
        request, library, &writer(), songvaultd::SVDClient::daemonClient());
    auto operation = songvaultd::SVDImportOperation::importOperationWithSourceType(7, import);
    return benchsupport::timed([&] {
        // The sender needs its own thread: a pipe holds a limited amount, so writing a long stream
        // before the import starts reading would block for good. Closing the write end afterwards
        // gives the reader its end of file.
        std::thread sender([&] {
            std::string error;
            mediasync::MediaSyncStreamWriter({}).write(ends[1], stream(), &error);
            ::close(ends[1]);
        });
        operation->start();
        // Joined before the lambda returns, because destroying a thread that is still joinable
        // terminates the process.
        sender.join();
        return operation->success();
    });
}

// The rows the import writes for each track, through prepared INSERTs on a fresh library.
double rawInsert() {
    auto library = freshLibrary("raw.db");
    if (!library)
        return -1;
    // Lets go of the library's own connections, so the inserts run on the connection opened below.
    library->connectionPool().closeAllConnections();
    sqlite3* db = nullptr;
    // Without the create flag, a missing library file is an error rather than a new empty
    // database.
    if (sqlite3_open_v2((workDir() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    // The order matters: s[0] and s[1] get their own bindings below, and from index 2 on each
    // statement takes the pid as its sole parameter.
    const char* statements[] = {
        "INSERT INTO item (item_pid, title, media_type, track_number, total_time_ms) "
        "VALUES (?, ?, 8, ?, ?)",
        "INSERT INTO item_store (item_pid, sync_id, store_item_id) VALUES (?, ?, ?)",
        "INSERT INTO item_stats (item_pid) VALUES (?)",
        "INSERT INTO item_extra (item_pid) VALUES (?)",
        "INSERT INTO entity_revision (entity_pid, entity_type, deleted, revision_type) VALUES "
        "(?, 0, 0, 0)",
    };
    std::vector<sqlite3_stmt*> s(std::size(statements));
    for (size_t i = 0; i < s.size(); ++i)
        sqlite3_prepare_v2(db, statements[i], -1, &s[i], nullptr);
    // Preparing and finalizing stay outside the timing; binding, stepping and the commit are
    // inside it.
    const double seconds = benchsupport::timed([&] {
        // Takes the write lock at once, and the single transaction means one commit for all rows.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < kTracks; ++i) {
            // Distinct, rising, non-zero keys: 7919 for the first track, 15838 for the second.
            const int64_t pid = int64_t(i + 1) * 7919;
            const std::string title = "Track " + std::to_string(i);
            sqlite3_bind_int64(s[0], 1, pid);
            // SQLite makes its own copy, since a binding outlives the step and title is gone after
            // this pass.
            sqlite3_bind_text(s[0], 2, title.c_str(), int(title.size()), SQLITE_TRANSIENT);
            // Runs from 1 to 12 and starts over, so track 12 gets 1 again.
            sqlite3_bind_int64(s[0], 3, int64_t(i % 12) + 1);
            sqlite3_bind_int64(s[0], 4, 180000 + int64_t(i));
            sqlite3_bind_int64(s[1], 1, pid);
            sqlite3_bind_int64(s[1], 2, 1000 + int64_t(i));
            sqlite3_bind_int64(s[1], 3, int64_t(i) + 1);
            for (size_t k = 2; k < s.size(); ++k)
                sqlite3_bind_int64(s[k], 1, pid);
            for (auto* stmt : s) {
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    return false;
                // A stepped statement must be reset before the next pass can bind new values to
                // it.
                sqlite3_reset(stmt);
            }
        }
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    // Statements are finalized first because sqlite3_close refuses to close a connection that
    // still has some.
    for (auto* stmt : s)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

// Every frame of the stream read into its package, and nothing else.
double decodeOnly() {
    return benchsupport::timed([] {
        std::span<const uint8_t> rest(stream());
        size_t packages = 0;
        bool failed = false;
        // An empty result ends the loop both at the end of the stream and on a bad frame; failed
        // tells the two apart.
        while (auto frame = QMPReadMediaSyncFrame(rest, &failed)) {
            rest = rest.subspan(frame->size);
            ++packages;
        }
        // The stream holds one package more than there are tracks, so 100,000 tracks must give
        // 100,001.
        return !failed && packages == kTracks + 1;
    });
}

void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    setDeviceRoot(workDir() + "/root");
    // Builds the stream now, so that the first timed import does not pay for it.
    stream();
}

void BM_TracksImportedFromAPipeFedStream(benchmark::State& state) {
    benchsupport::compare(state, "raw_sqlite3", 0, ours, rawInsert,
                          "tracks imported from the stream: ");
    state.counters["tracks"] = double(kTracks);
    state.counters["stream_bytes"] = double(stream().size());
    // Decoding is measured once per benchmark call, after the comparison; timed gives seconds,
    // hence the factor of 1000.
    state.counters["decode_only_ms"] = decodeOnly() * 1000;
}

} // namespace

BENCHMARK(BM_TracksImportedFromAPipeFedStream)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
