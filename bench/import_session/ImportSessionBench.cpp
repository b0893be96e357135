// Tracks written through the import session beside raw sqlite3 prepared INSERTs of the same
// rows in one transaction, on a fresh library file each time, each pair timed one after the
// other in every repetition; reports the median of the raw time over ours (goals: at least
// 0.5 for 100,000 tracks added, at least 0.3 for the same tracks again as de-duplicated
// updates).
#include "bench/support/PeerComparison.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

// Writes the same generated tracks through SV3ImportSession and through hand-prepared SQLite
// statements, and compares the times. rowFor() derives a track from its index alone, so both sides
// store the same values without sharing a list. The add benchmark and the raw side start each run
// from an emptied library file, while the update benchmark keeps importing into one library that
// setUp() filled beforehand. Failures to make a library travel as a null pointer or as a time of
// -1.
const size_t kTracks = benchsupport::envSize("IMPORT_SESSION_BENCH_TRACKS", 100000);

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("import-session-bench");
    return dir;
}

// One track as the sync stream would give it: seven values and its sync id.
struct TrackRow {
    // Identifies the track when it is imported again: the de-duplication predicate compares this
    // value.
    int64_t syncID;
    std::string title;
    int64_t mediaType, year, trackNumber, totalTime, storeID, playCount;
};

// Depends only on i, so a second import yields the same sync id and values. For i = 70 the year is
// 1970, the track number 10, the total time 180070, the store id 1000070 and the play count 10.
TrackRow rowFor(size_t i) {
    return {int64_t(i),
            "Track " + std::to_string(i),
            8,
            int64_t(1960 + i % 60),
            int64_t(i % 20),
            int64_t(180000 + i % 1000),
            int64_t(1000000 + i),
            int64_t(i % 30)};
}

// Presents one row as an import item that is asked for its values by property key. The keys in
// hasValue() must match those the two getters answer: the title and seven integers.
class BenchItem : public SV3ImportItem {
public:
    explicit BenchItem(TrackRow row) : row_(std::move(row)) {}
    SV3ImportValue getStringValue(SVImportPropertyKey key) const override {
        return key == 0x2000001 ? SV3ImportValue{true, row_.title} : SV3ImportValue{};
    }
    // Zero is also a real value here, such as the track number of row 20, so hasValue() is what
    // tells a missing property from a stored zero.
    int64_t getIntegerValue(SVImportPropertyKey key) const override {
        switch (key) {
        case 0x1000001:
            return row_.mediaType;
        case 0x1000016:
            return row_.trackNumber;
        case 0x2000005:
            return row_.totalTime;
        case 0x2000006:
            return row_.year;
        case 0x5000004:
            return row_.playCount;
        case 0x6000001:
            return row_.storeID;
        case 0x600000C:
            return row_.syncID;
        default:
            return 0;
        }
    }
    bool hasValue(SVImportPropertyKey key) const override {
        switch (key) {
        case 0x1000001:
        case 0x1000016:
        case 0x2000001:
        case 0x2000005:
        case 0x2000006:
        case 0x5000004:
        case 0x6000001:
        case 0x600000C:
            return true;
        default:
            return false;
        }
    }
    // Matches a stored track by sync id, which lets updateTrack find the row that an earlier
    // import wrote.
    std::vector<SV3PredicatePtr> getDeduplicationPredicates() const override {
        return {SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(SV3TrackPropertySyncID,
                                                                          row_.syncID)};
    }

private:
    TrackRow row_;
};

// Gives an empty library with its tables in place, or null when the database could not be made
// valid.
std::shared_ptr<SV3Tunestack> freshLibrary(const std::string& name) {
    const std::string path = workDir() + "/" + name;
    // The write-ahead log and shared-memory files go too, since SQLite could otherwise pair a
    // leftover log with the new database.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    return library->coerceValidDatabaseWithError(&error) ? library : nullptr;
}

// Imports all the tracks inside one transaction block, and leaves it with false at the first step
// that fails. The same loop serves both benchmarks; only the session call and the completeness
// flag differ.
bool importAll(const std::shared_ptr<SV3Tunestack>& library, bool asUpdates) {
    return library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
        SV3ImportSession session(library, c, 1);
        if (!session.begin(uint32_t(kTracks), false))
            return false;
        // Counts from 1, as rawInsert() does, so sync ids run from 1 to kTracks on both sides.
        for (size_t i = 1; i <= kTracks; ++i) {
            auto item = std::make_shared<BenchItem>(rowFor(i));
            if (asUpdates)
                item->setIsCompleteItem(false);
            if (!(asUpdates ? session.updateTrack(item, false) : session.addTrack(item)))
                return false;
        }
        return session.finish();
    });
}

// Making the library comes before the timed call and releasing it after, so only the import itself
// is measured.
double oursAdd() {
    auto library = freshLibrary("ours.db");
    if (!library)
        return -1;
    return benchsupport::timed([&] { return importAll(library, false); });
}

// One shared slot that setUp() fills, the update benchmark reads and main() empties. It is null
// when the library could not be made or filled.
std::shared_ptr<SV3Tunestack>& updatedLibrary() {
    static std::shared_ptr<SV3Tunestack> l;
    return l;
}

// Needs a non-null updatedLibrary(), which the benchmark checks first. Each run writes the same
// tracks into the same library.
double oursUpdate() {
    return benchsupport::timed([] { return importAll(updatedLibrary(), true); });
}

// The same rows through prepared INSERTs on a fresh library file, one transaction.
double rawInsert() {
    // The library code creates the tables, so the raw statements write into the same schema as the
    // session.
    auto library = freshLibrary("raw.db");
    if (!library)
        return -1;
    // The pool lets go of the file before a separate connection opens it.
    library->connectionPool().closeAllConnections();
    sqlite3* db = nullptr;
    // Opened without the create flag, so a missing file is an error instead of an empty database
    // without tables.
    if (sqlite3_open_v2((workDir() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    // A statement's position here is its index in s, and the bindings below rely on that order.
    // Each track takes one row in each of the five tables.
    const char* statements[] = {
        "INSERT INTO item (item_pid, title, media_type, year, track_number, total_time_ms) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        "INSERT INTO item_store (item_pid, sync_id, store_item_id) VALUES (?, ?, ?)",
        "INSERT INTO item_stats (item_pid, play_count_user) VALUES (?, ?)",
        "INSERT INTO item_extra (item_pid) VALUES (?)",
        "INSERT INTO entity_revision (entity_pid, entity_type, deleted, revision_type) VALUES "
        "(?, 0, 0, 0)",
    };
    std::vector<sqlite3_stmt*> s(std::size(statements));
    // Prepared once, before the clock starts. A statement that fails to prepare stays null, and
    // stepping it then fails the run.
    for (size_t i = 0; i < s.size(); ++i)
        sqlite3_prepare_v2(db, statements[i], -1, &s[i], nullptr);
    double seconds = benchsupport::timed([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 1; i <= kTracks; ++i) {
            const TrackRow row = rowFor(i);
            // Gives each track a distinct id with gaps between them: 7919, 15838, 23757 and so on.
            const int64_t pid = int64_t(i) * 7919;
            sqlite3_bind_int64(s[0], 1, pid);
            // SQLite takes its own copy of the title, because row ends with this pass while the
            // binding lasts until it is replaced.
            sqlite3_bind_text(s[0], 2, row.title.c_str(), int(row.title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s[0], 3, row.mediaType);
            sqlite3_bind_int64(s[0], 4, row.year);
            sqlite3_bind_int64(s[0], 5, row.trackNumber);
            sqlite3_bind_int64(s[0], 6, row.totalTime);
            sqlite3_bind_int64(s[1], 1, pid);
            sqlite3_bind_int64(s[1], 2, row.syncID);
            sqlite3_bind_int64(s[1], 3, row.storeID);
            sqlite3_bind_int64(s[2], 1, pid);
            sqlite3_bind_int64(s[2], 2, row.playCount);
            sqlite3_bind_int64(s[3], 1, pid);
            sqlite3_bind_int64(s[4], 1, pid);
            for (auto* stmt : s) {
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    return false;
                // A statement must be reset before it can be bound again. Old bindings survive the
                // reset, but the next pass replaces them all.
                sqlite3_reset(stmt);
            }
        }
        // The commit is part of the measured time, as it is for the session's transaction.
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    // sqlite3_close refuses to close a connection that still has unfinalized statements. Closing
    // also rolls back a transaction left open by a failed step.
    for (auto* stmt : s)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    setDeviceRoot(workDir() + "/root");
    updatedLibrary() = freshLibrary("updated.db");
    // The tracks must be there before the first update is timed. If filling fails, the slot is
    // emptied and the benchmark skips itself.
    if (updatedLibrary() && !importAll(updatedLibrary(), false))
        updatedLibrary().reset();
}

void BM_TracksAddedThroughTheSession(benchmark::State& state) {
    benchsupport::compare(state, "raw_sqlite3", 0, oursAdd, rawInsert, "tracks added: ");
    state.counters["tracks"] = double(kTracks);
}

void BM_TracksUpdatedThroughDeduplication(benchmark::State& state) {
    if (!updatedLibrary()) {
        state.SkipWithError("the library to update was not made");
        return;
    }
    // The baseline is still a plain insert into a new file, so the ratio includes what it costs to
    // find each existing track.
    benchsupport::compare(state, "raw_sqlite3", 0, oursUpdate, rawInsert,
                          "tracks updated by de-duplication: ");
    state.counters["tracks"] = double(kTracks);
}

} // namespace

BENCHMARK(BM_TracksAddedThroughTheSession)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_TracksUpdatedThroughDeduplication)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    const int status = benchsupport::runBenchmarks(argc, argv, setUp, workDir);
    // Releases the library here instead of leaving it to the destruction of statics at exit.
    updatedLibrary().reset();
    return status;
}
