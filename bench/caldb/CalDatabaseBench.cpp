// The calendar database against raw SQLite in the same run: saving 10,000 new events with two
// attendees each through the Cal functions in one save, beside inserting the same rows (items,
// attendees, change-log rows) in one transaction; then reading those 10,000 changes through
// the change log, beside a plain SELECT of the ChangeLog rows. Each reports the peer's time
// over ours (goal: at least 0.5 for both).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/caldb/CalSchema.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kEvents = 10000;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Accepts SQLITE_DONE as well as SQLITE_OK because it also checks the steps of INSERT statements,
// which end with it.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

CalDatabaseRef openAs(const std::string& client) {
    auto db = CalDatabaseCreateWithOptions(6);
    if (!db)
        std::abort();
    CalDatabaseSetClientIdentifier(db, client);
    return db;
}

// Times creating the objects and the one save that writes them; opening the database and finding
// the calendar come before the clock.
double saveThroughApi() {
    auto db = openAs("writer");
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db);
    auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) {
        auto ev = CalDatabaseCreateEvent(db);
        CalCalendarItemSetUniqueIdentifier(ev, "event-" + std::to_string(i));
        CalCalendarItemSetSummary(ev, "Meeting " + std::to_string(i));
        CalEventSetStartDate(ev, 1000.0 * i);
        CalEventSetEndDate(ev, 1000.0 * i + 3600);
        CalCalendarAddEvent(cal, ev);
        for (int a = 0; a < 2; ++a) {
            auto attendee = CalDatabaseCreateAttendee(db);
            CalAttendeeSetEmailAddress(attendee, "person" + std::to_string(a) + "@example.com");
            CalAttendeeSetStatus(attendee, kCalAttendeeStatusAccepted);
            CalCalendarItemAddAttendee(ev, attendee);
        }
    }
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    return since(start);
}

// Creates its own database with the calendar's schema at the given path. Opening, WAL mode and the
// schema come before the clock; preparing the statements, the inserts and the commit are timed.
double insertRaw(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, std::string(platform::caldb::schemaSql()).c_str(), nullptr, nullptr,
                       nullptr),
          db);
    auto start = Clock::now();
    sqlite3_stmt *item = nullptr, *person = nullptr, *log = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO CalendarItem (entity_type, calendar_id, "
                             "unique_identifier, summary, start_date, end_date) "
                             "VALUES (2, 1, ?, ?, ?, ?)",
                             -1, &item, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Participant (item_id, role, email, status) "
                             "VALUES (?, 1, ?, 1)",
                             -1, &person, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO ChangeLog (entity_type, row_id, change_kind, "
                             "writer_client) VALUES (2, ?, 1, 'writer')",
                             -1, &log, nullptr),
          db);
    // One transaction means one commit, as with the single save on the other side. Without it each
    // of the 40,000 inserts (10,000 items, 20,000 attendees, 10,000 log rows) would commit by
    // itself.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kEvents; ++i) {
        std::string uid = "event-" + std::to_string(i), summary = "Meeting " + std::to_string(i);
        // SQLITE_TRANSIENT has SQLite copy the text, so the binding does not depend on strings
        // that die at the end of this turn.
        sqlite3_bind_text(item, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 2, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(item, 3, 1000.0 * i);
        sqlite3_bind_double(item, 4, 1000.0 * i + 3600);
        check(sqlite3_step(item), db);
        // A stepped statement must be reset before its parameters can be bound again on the next
        // turn.
        sqlite3_reset(item);
        // Taken before the attendees go in: their inserts change the last row id, and the log row
        // needs the item's.
        int64_t row = sqlite3_last_insert_rowid(db);
        for (int a = 0; a < 2; ++a) {
            std::string email = "person" + std::to_string(a) + "@example.com";
            sqlite3_bind_int64(person, 1, row);
            sqlite3_bind_text(person, 2, email.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(person), db);
            sqlite3_reset(person);
        }
        sqlite3_bind_int64(log, 1, row);
        check(sqlite3_step(log), db);
        sqlite3_reset(log);
    }
    // Inside the clock, since writing the transaction out is part of what the save on the other
    // side does.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    double seconds = since(start);
    sqlite3_finalize(item);
    sqlite3_finalize(person);
    sqlite3_finalize(log);
    sqlite3_close(db);
    return seconds;
}

// The caller passes the sequence number to read from. Opening the connection is not timed, and
// reading does not use the changes up: the benchmark calls this repeatedly with the same number
// and expects the full set each time.
double readThroughApi(int64_t since0) {
    auto db = openAs("reader");
    auto start = Clock::now();
    bool truncated = false;
    std::vector<CalRecordIDRef> ins, upd, del;
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db, "reader", since0, &truncated,
                                                               &ins, &upd, &del);
    double seconds = since(start);
    // Exactly one inserted record per event is expected. The 20,000 attendees must not show up as
    // records of their own, and a truncated log would mean that the changes were not all there to
    // read.
    if (truncated || ins.size() != size_t(kEvents))
        std::abort();
    return seconds;
}

// Reads the log of the database that the Cal functions wrote, so both sides go over the same rows.
// Opening is again outside the clock, while preparing the query is inside it.
double selectRaw(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    auto start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    // IS NOT also keeps rows whose writer_client is NULL; with <> the comparison would be NULL and
    // those rows would drop out.
    check(sqlite3_prepare_v2(db,
                             "SELECT entity_type, row_id, change_kind FROM ChangeLog "
                             "WHERE seq > ? AND writer_client IS NOT ? ORDER BY seq",
                             -1, &stmt, nullptr),
          db);
    // Starts from the beginning of the log, so the count below holds only if the saved events are
    // the only rows there that "reader" did not write.
    sqlite3_bind_int64(stmt, 1, 0);
    sqlite3_bind_text(stmt, 2, "reader", -1, SQLITE_STATIC);
    struct Row {
        int type;
        int64_t row;
        int kind;
    };
    // The rows are collected, not just stepped over, because the other side also hands back filled
    // vectors. The loop ends on an error as it does at the end of the rows; the count check
    // catches a short result.
    std::vector<Row> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(stmt, 0), sqlite3_column_int64(stmt, 1),
                        sqlite3_column_int(stmt, 2)});
    double seconds = since(start);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rows.size() != size_t(kEvents))
        std::abort();
    return seconds;
}

void BM_SaveTenThousandEvents(benchmark::State& state) {
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // A new root for each iteration. In a kept one the events would pile up from save to save,
        // and the raw side would run the schema on a database that already has it.
        testsupport::TempDir root("caldb-bench");
        platform::setDeviceRoot(root.path());
        double o = saveThroughApi();
        ours += o;
        peer += insertRaw(root.file("raw.sqlitedb"));
        // Only our time goes to the benchmark library; the peer's shows up through the counters.
        state.SetIterationTime(o);
    }
    state.counters["events_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["raw_events_per_s"] = kEvents * double(state.iterations()) / peer;
    // The ratio of the summed times, not a mean of ratios: 1.5 s for the peer and 3 s for ours
    // over three iterations give 0.5.
    state.counters["speed_vs_raw"] = peer / ours;
}

void BM_ReadTenThousandChanges(benchmark::State& state) {
    testsupport::TempDir root("caldb-bench");
    platform::setDeviceRoot(root.path());
    // Registered before the events are saved, so the returned number lies before their changes and
    // each read can start from it.
    int64_t start = CalDatabaseRegisterClientForPersistentChangeTracking(openAs("reader"), "reader");
    // Saved once for all the iterations, which only read.
    saveThroughApi();
    // Resolved after the device root is set, so that it leads to the database just written under
    // it.
    std::string path = platform::DevicePath(kCalDatabaseDevicePath);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        double o = readThroughApi(start);
        ours += o;
        peer += selectRaw(path);
        state.SetIterationTime(o);
    }
    state.counters["changes_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["raw_changes_per_s"] = kEvents * double(state.iterations()) / peer;
    state.counters["speed_vs_raw"] = peer / ours;
}

} // namespace

// Three iterations, as each one writes 10,000 events twice over.
BENCHMARK(BM_SaveTenThousandEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReadTenThousandChanges)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_MAIN();
