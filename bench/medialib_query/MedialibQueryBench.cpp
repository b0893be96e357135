// Library queries beside hand-written SELECTs through raw sqlite3 on the same library file,
// each pair timed one after the other in every repetition; reports the median over the
// repetitions of the raw time over ours (goals: at least 0.8 for persistent ids selected by
// a three-term predicate over 200,000 tracks, at least 0.5 for six properties of 10,000
// tracks against one joined SELECT).
#include "bench/support/PeerComparison.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3Tunestack.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::medialib;

namespace {

// kTracks sets the library's size; kReadTracks is how many of its first tracks the property
// benchmark reads.
const size_t kTracks = benchsupport::envSize("MEDIALIB_QUERY_BENCH_TRACKS", 200000);
const size_t kReadTracks = benchsupport::envSize("MEDIALIB_QUERY_BENCH_READ_TRACKS", 10000);

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("medialib-query-bench");
    return dir;
}

// Both the library and the raw connections open this one file, so they query identical data.
std::string libraryPath() {
    return workDir() + "/Library.db";
}

// Returns the holder by reference so that setUp can fill it and main can empty it. It is null
// until setUp has run.
std::shared_ptr<SV3Tunestack>& library() {
    static std::shared_ptr<SV3Tunestack> l;
    return l;
}

// Tracks with store and stats rows: media type cycles 1..4, every third has a sync id, base
// locations spread over 0..599.
void setUp() {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    // The device root moves into the work directory before the library is opened.
    setDeviceRoot(workDir() + "/root");
    library() = SV3Tunestack::initWithPath(libraryPath());
    Error error;
    // Without a valid database no tracks are inserted; oursSelectIDs then finds no matches and
    // gives -1.
    if (!library()->coerceValidDatabaseWithError(&error))
        return;
    library()->performDatabaseTransactionWithBlock([](SV3DatabaseConnection& c) {
        // Ids run from 1 without gaps, so a condition of id <= n selects exactly the first n
        // tracks. All the rows go into one transaction.
        for (size_t i = 1; i <= kTracks; ++i) {
            const auto id = Value(static_cast<long long>(i));
            // Track 1 gets media type 2 and track 4 gets type 1. Track 100 gets base location 700
            // % 600 = 100.
            c.executeUpdate("INSERT INTO item (item_pid, title, media_type, base_location_id, "
                            "total_time_ms) VALUES (?, ?, ?, ?, ?)",
                            {id, Value("Track " + std::to_string(i)), Value(int(i % 4) + 1),
                             Value(int(i * 7 % 600)), Value(int(i * 1000))},
                            nullptr);
            // Tracks 3, 6, 9 and so on use their own number as sync id; the others store 0, not
            // NULL, so the != 0 term has to reject them by value.
            c.executeUpdate("INSERT INTO item_store (item_pid, sync_id, store_item_id) VALUES "
                            "(?, ?, ?)",
                            {id, Value(i % 3 ? 0 : int(i)), Value(int(i * 11))}, nullptr);
            // Ratings cycle through 0..100 and play counts through 0..16.
            c.executeUpdate(
                "INSERT INTO item_stats (item_pid, user_rating, play_count_user) VALUES (?, ?, ?)",
                {id, Value(int(i % 101)), Value(int(i % 17))}, nullptr);
        }
        return true;
    });
    // Closes the connections that did the inserts, so they do not stay open into the measurements.
    library()->connectionPool().closeAllConnections();
}

// Read-only, with a new handle for each call. The callers open it before starting their clock.
sqlite3* openRaw() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(libraryPath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr;
    return db;
}

// Must state the same conditions as the SQL in rawSelectIDs. With setUp's data the first two terms
// leave tracks 9, 21, 33 and so on, one in 12. The base location limit halves that: track 9 has 63
// and stays, track 45 has 315 and goes. That makes 25 matches in every 600 tracks.
SV3PredicatePtr threeTerms() {
    using C = SV3ComparisonPredicate;
    return SV3AllCompoundPredicate::predicateMatchingPredicates(
        {C::predicateWithPropertyEqualToInt64(SV3TrackPropertyMediaType, 2),
         C::predicateWithProperty(SV3TrackPropertySyncID, Value(0), SV3ComparisonNotEqual),
         C::predicateWithProperty(SV3TrackPropertyBaseLocationID, Value(300),
                                  SV3ComparisonLessThan)});
}

// Zero means not yet known. The first run of oursSelectIDs stores its count here, and later runs
// of both sides are held to it, so ours has to run before raw.
size_t expectedMatches = 0;

double oursSelectIDs() {
    size_t n = 0;
    double seconds = benchsupport::timed([&] {
        // Building the predicate and the query is part of our time, as preparing the SQL is part
        // of the raw side's.
        auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(library(), threeTerms());
        return query.enumeratePersistentIDsUsingBlock([&n](int64_t, bool*) { ++n; });
    });
    if (expectedMatches == 0)
        expectedMatches = n;
    // The n > 0 test matters on the first run, where an empty result would otherwise equal the
    // expected count of zero.
    return n == expectedMatches && n > 0 ? seconds : -1;
}

double rawSelectIDs() {
    sqlite3* db = openRaw();
    if (!db)
        return -1;
    size_t n = 0;
    double seconds = benchsupport::timed([&] {
        sqlite3_stmt* s = nullptr;
        // A track without a store row would have a NULL sync_id here; NULL != 0 is not true in
        // SQL, so such a track would not match.
        if (sqlite3_prepare_v2(db,
                               "SELECT item.item_pid FROM item LEFT JOIN item_store ON "
                               "item_store.item_pid = item.item_pid WHERE item.media_type = ? "
                               "AND item_store.sync_id != ? AND item.base_location_id < ?",
                               -1, &s, nullptr) != SQLITE_OK)
            return false;
        // Parameters count from 1. The values repeat those in threeTerms.
        sqlite3_bind_int64(s, 1, 2);
        sqlite3_bind_int64(s, 2, 0);
        sqlite3_bind_int64(s, 3, 300);
        std::vector<int64_t> ids;
        while (sqlite3_step(s) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(s, 0));
        // Taken from the collected ids, so the check after the close covers what was really read.
        n = ids.size();
        sqlite3_finalize(s);
        return true;
    });
    sqlite3_close(db);
    return n == expectedMatches ? seconds : -1;
}

// The order matters: oursSixProperties takes the rating from values[4], and the raw SELECT lists
// its columns in the same order, so the rating is column 4 there too.
const std::vector<std::string> kSix = {SV3TrackPropertyTitle,      SV3TrackPropertyMediaType,
                                       SV3TrackPropertyTotalTime,  SV3TrackPropertySyncID,
                                       SV3TrackPropertyUserRating, SV3TrackPropertyPlayCountUser};

// Adds up the ratings as proof that values arrived. The query object is made before the clock
// starts, so only the enumeration is timed.
double oursSixProperties() {
    int64_t sum = 0;
    auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(
        library(), SV3ComparisonPredicate::predicateWithProperty(
                       SV3EntityPropertyPersistentID, Value(static_cast<long long>(kReadTracks)),
                       SV3ComparisonLessThanOrEqual));
    double seconds = benchsupport::timed([&] {
        return query.enumeratePersistentIDsAndProperties(
            kSix,
            [&sum](int64_t, const std::vector<Value>& values, bool*) { sum += values[4].asInt(); });
    });
    benchmark::DoNotOptimize(sum);
    // The first hundred ratings are 1 to 100, so any normal read gives a positive sum; zero means
    // that nothing usable came back.
    return sum > 0 ? seconds : -1;
}

double rawSixProperties() {
    sqlite3* db = openRaw();
    if (!db)
        return -1;
    int64_t sum = 0;
    double seconds = benchsupport::timed([&] {
        sqlite3_stmt* s = nullptr;
        // One statement fetches all six properties by joining the store and stats rows to each
        // track.
        if (sqlite3_prepare_v2(
                db,
                "SELECT item.title, item.media_type, item.total_time_ms, item_store.sync_id, "
                "item_stats.user_rating, item_stats.play_count_user FROM item LEFT JOIN "
                "item_store ON item_store.item_pid = item.item_pid LEFT JOIN item_stats ON "
                "item_stats.item_pid = item.item_pid WHERE item.item_pid <= ?",
                -1, &s, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(s, 1, int64_t(kReadTracks));
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Asks for the title's text as well, so the string column is not left unread;
            // DoNotOptimize keeps the otherwise unused call.
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            sum += sqlite3_column_int64(s, 4);
        }
        sqlite3_finalize(s);
        return true;
    });
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    return sum > 0 ? seconds : -1;
}

void BM_PersistentIDsByThreeTermPredicate(benchmark::State& state) {
    // Both callables return seconds, or -1 when a result is wrong.
    benchsupport::compare(state, "raw_sqlite3", 0, oursSelectIDs, rawSelectIDs,
                          "persistent ids by a three-term predicate: ");
    state.counters["tracks"] = double(kTracks);
}

void BM_SixPropertiesOfTracks(benchmark::State& state) {
    benchsupport::compare(state, "raw_sqlite3", 0, oursSixProperties, rawSixProperties,
                          "six properties of tracks: ");
    // Reports the number of tracks requested for reading, not the size of the library.
    state.counters["tracks"] = double(kReadTracks);
}

} // namespace

BENCHMARK(BM_PersistentIDsByThreeTermPredicate)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_SixPropertiesOfTracks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv) {
    const int status = benchsupport::runBenchmarks(argc, argv, setUp, workDir);
    // Releases the library while main is still running. Left in its static holder, it would be
    // destroyed during static destruction, when other objects it uses may already be gone.
    library().reset();
    return status;
}
