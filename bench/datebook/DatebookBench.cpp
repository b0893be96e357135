// Datebook's merge of a local store of DATEBOOK_EVENTS events (10,000 unless set) into a sync
// store (the counts, the keep-away walk, the migration and its save, as the cloud account's
// merge does it), beside a raw SQLite move of the same rows in one transaction: a calendar
// for the events in the sync store, every event pointed at it with its change-log row, the
// local calendar left with the tasks. Each side starts from its own copy of the same file and
// opens it itself. Reports the peer's time over ours (goal: at least 0.5).
#include "bench/support/PeerComparison.h"
#include "hostplugins/datebook/CDCOCalendarDataClassOwner.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace benchsupport;
namespace fs = std::filesystem;

namespace {

// The same name is spelled out in rawMove's Store query, so the two must change together.
constexpr const char* kSyncStore = "bench-cloud";

// Filled by setUp before the first run. Only the run counter changes after that, and the event
// count doubles as the expected number of moved rows on both sides.
struct Fixture {
    std::string dir;
    std::string templateRoot;
    size_t events = 0;
    int runs = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const std::string& workDir() {
    return fixture().dir;
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "datebook_bench: %s\n", why.c_str());
    std::exit(1);
}

// The local store's default calendar (events and tasks) with the events, and an empty sync
// store.
void makeTemplate(const std::string& root, size_t events) {
    // The root has to be set first, because the calendar file is created beneath it.
    platform::setDeviceRoot(root);
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
    auto cal = db ? CalDatabaseCopyDefaultLocalCalendar(db) : nullptr;
    if (!cal)
        die("cannot make the calendar file");
    for (size_t i = 0; i < events; ++i) {
        auto ev = CalDatabaseCreateEvent(db);
        CalCalendarItemSetUniqueIdentifier(ev, "event-" + std::to_string(i));
        CalCalendarItemSetSummary(ev, "Event " + std::to_string(i));
        CalEventSetStartDate(ev, 1000.0 * double(i));
        CalEventSetEndDate(ev, 1000.0 * double(i) + 3600);
        CalCalendarAddEvent(cal, ev);
    }
    auto task = CalDatabaseCreateTask(db);
    CalCalendarItemSetUniqueIdentifier(task, "task");
    CalCalendarAddTask(cal, task);
    auto store = CalDatabaseCreateStore(db);
    CalStoreSetExternalID(store, std::string(kSyncStore));
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        die("cannot save the template");
}

// A fresh root holding a copy of the template's calendar file.
std::string freshRoot() {
    Fixture& f = fixture();
    // The counter is raised before use, giving run-1, run-2 and so on, so no run opens a file that
    // an earlier one has already merged.
    std::string root = f.dir + "/run-" + std::to_string(++f.runs);
    const std::string folder = fs::path(kCalDatabaseDevicePath).parent_path().string();
    fs::create_directories(root + folder);
    // Copies the whole folder, so a journal or WAL file beside the database would come along with
    // it.
    fs::copy(f.templateRoot + folder, root + folder, fs::copy_options::recursive);
    return root;
}

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("datebook");
    f.templateRoot = f.dir + "/template";
    f.events = envSize("DATEBOOK_EVENTS", 10000);
    makeTemplate(f.templateRoot, f.events);
}

// The file copy and the root change come before the timed part, which takes in the owner's
// construction, opening the database, finding both stores, the merge and the owner's destruction.
double oursOnce() {
    const std::string root = freshRoot();
    platform::setDeviceRoot(root);
    double seconds = timed([] {
        datebook::CDCOCalendarDataClassOwner owner;
        const auto& db = owner.calDatabase();
        auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
        auto sync = db ? CalDatabaseCopyStoreWithExternalID(db, kSyncStore) : nullptr;
        return local && sync && owner.mergeEntityType(kCalEntityTypeEvent, local, sync, db);
    });
    // Opens the database again once the owner is gone, outside the timing, to count the events in
    // the sync store. With 10,000 events, a count of 9,999 ends the program.
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionWrite);
    if (seconds > 0 &&
        CalStoreCountCalendarItemsWithEntityType(CalDatabaseCopyStoreWithExternalID(db, kSyncStore),
                                                 kCalEntityTypeEvent) != int64_t(fixture().events))
        die("the merge did not move every event");
    return seconds;
}

bool ok(int rc) {
    return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Gives the first column of the first row, or -1 if the statement can't be prepared or yields no
// row; rawMove takes a negative id as missing. Finalizing a null statement does nothing.
int64_t single(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int64_t value = -1;
    if (ok(sqlite3_prepare_v2(db, sql, -1, &s, nullptr)) && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

// Returning false leaves the transaction open; peerOnce then closes the connection, which rolls it
// back.
bool rawMove(sqlite3* db) {
    if (!ok(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)))
        return false;
    int64_t local = single(db, "SELECT default_local_calendar_id FROM Settings");
    int64_t store = single(db, "SELECT ROWID FROM Store WHERE external_id = 'bench-cloud'");
    // The new row takes its title from the local calendar. Mask 1 is for the events, while the
    // local calendar gets mask 2 below and keeps the tasks. These aren't entity_type values, where
    // 2 selects the events.
    std::string insert = "INSERT INTO Calendar (store_id, UUID, title, entity_mask) SELECT " +
                         std::to_string(store) + ", '" + platform::Uuid::random().string() +
                         "', title, 1 FROM Calendar WHERE ROWID = " + std::to_string(local);
    if (local < 0 || store < 0 || !ok(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr)))
        return false;
    // Read before the ChangeLog inserts below, which would replace this value with their own row
    // ids.
    int64_t copy = sqlite3_last_insert_rowid(db);
    std::vector<int64_t> rows;
    // All three start as null because the && chain stops at the first failed prepare; those not
    // reached stay null and can still be finalized.
    sqlite3_stmt *select = nullptr, *move = nullptr, *log = nullptr;
    bool good = ok(sqlite3_prepare_v2(db,
                                      "SELECT ROWID FROM CalendarItem WHERE calendar_id = ? AND "
                                      "entity_type = 2",
                                      -1, &select, nullptr)) &&
                ok(sqlite3_prepare_v2(db, "UPDATE CalendarItem SET calendar_id = ? WHERE ROWID = ?",
                                      -1, &move, nullptr)) &&
                ok(sqlite3_prepare_v2(db,
                                      "INSERT INTO ChangeLog (entity_type, row_id, change_kind, "
                                      "writer_client) VALUES (?, ?, ?, 'bench')",
                                      -1, &log, nullptr));
    if (good) {
        // The ids are gathered before any update, since moving a row changes the calendar_id that
        // this query filters on.
        sqlite3_bind_int64(select, 1, local);
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(select, 0));
    }
    for (size_t i = 0; good && i < rows.size(); ++i) {
        sqlite3_bind_int64(move, 1, copy);
        sqlite3_bind_int64(move, 2, rows[i]);
        sqlite3_bind_int64(log, 1, kCalEntityTypeEvent);
        sqlite3_bind_int64(log, 2, rows[i]);
        sqlite3_bind_int64(log, 3, kCalChangeUpdated);
        good = ok(sqlite3_step(move)) && ok(sqlite3_step(log));
        // A stepped statement must be reset before it can take the next row's bindings.
        sqlite3_reset(move);
        sqlite3_reset(log);
    }
    std::string restrict =
        "UPDATE Calendar SET entity_mask = 2 WHERE ROWID = " + std::to_string(local);
    good = good && ok(sqlite3_exec(db, restrict.c_str(), nullptr, nullptr, nullptr));
    sqlite3_finalize(select);
    sqlite3_finalize(move);
    sqlite3_finalize(log);
    // A row count that differs from the fixture's keeps COMMIT from running, so a partial move
    // counts as a failure.
    good = good && rows.size() == fixture().events &&
           ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    return good;
}

// The file copy falls outside the timing, while opening and closing the database fall inside it,
// as on the other side.
double peerOnce() {
    const std::string path = freshRoot() + kCalDatabaseDevicePath;
    return timed([&] {
        sqlite3* db = nullptr;
        bool good = ok(sqlite3_open(path.c_str(), &db)) && rawMove(db);
        sqlite3_close(db);
        return good;
    });
}

void BM_MergeLocalIntoSyncStore(benchmark::State& state) {
    compare(state, "raw_sqlite_move", 0, oursOnce, peerOnce);
}

} // namespace

// Manual time keeps the file copy made for each run out of the reported figure.
BENCHMARK(BM_MergeLocalIntoSyncStore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
