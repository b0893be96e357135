/*
 * Keeps in a SQLite table what an invitation looked like when it was last shown, one row per uuid,
 * and compares an event with its row to decide whether to raise it again. Setup, lookups and
 * writes run on one serial queue: a lookup waits for its answer, a write is queued and returns at
 * once, so a lookup sees the writes queued before it. The table must exist before the four
 * statements are prepared; they are then reused for the life of the map.
 */
#include "calendarsync/JAVSeenMap.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSyncWindow.h"
#include "platform/tube/Transaction.h"

#include <sqlite3.h>

static constexpr const char* kCreateTable =
    "create table if not exists seendata (uuid TEXT, start_date REAL, end_date REAL, location "
    "TEXT, primary key (uuid))";
// The primary key on uuid makes this replace the earlier row, so showing a changed invitation
// again still leaves one row for it.
static constexpr const char* kUpdate = "insert or replace into seendata values ( ?, ?, ?, ?);";
static constexpr const char* kFetch =
    "select start_date, end_date, location from seendata where uuid = ?;";
static constexpr const char* kDelete = "delete from seendata where uuid = ?;";
static constexpr const char* kSweep = "delete from seendata where end_date < ?;";

JAVSeenMap::JAVSeenMap(std::optional<std::string> path)
    : dbQueue_(platform::dispatch::Queue::serial("com.velbin.agendakitsync.seenmap")),
      dbFilename_(std::move(path)) {}

JAVSeenMap::~JAVSeenMap() {
    // Finalizing a null statement does nothing, so this also serves a map whose preparation
    // stopped halfway.
    for (sqlite3_stmt* statement : {update_, fetch_, delete_, sweep_})
        sqlite3_finalize(statement);
    if (dbConn_)
        sqlite3_close_v2(dbConn_);
}

std::shared_ptr<JAVSeenMap>
JAVSeenMap::initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager) {
    return initWithPath(manager ? manager->syncStateDBPathFor(kFileName) : std::nullopt);
}

std::shared_ptr<JAVSeenMap> JAVSeenMap::initWithPath(const std::optional<std::string>& path) {
    std::shared_ptr<JAVSeenMap> map(new JAVSeenMap(path));
    bool ok = false;
    // A failed open leaves no connection, so the statements are tried only after _createDb
    // succeeds.
    map->dbQueue_->sync([&] { ok = map->_createDb() && map->_prepareStatements(); });
    return ok ? map : nullptr;
}

// True means that the SQL compiled; the outcome of the step is not reported.
bool JAVSeenMap::_executeSql(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(dbConn_, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return true;
}

bool JAVSeenMap::_createDb() {
    const std::string file = dbFilename_.value_or(std::string());
    if (!file.empty())
        JAVDatabaseFileManager::preparePrivateFile(file);
    int rc = sqlite3_open_v2(file.c_str(), &dbConn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        JAVDaemonLog().error("Sqlite create failed, path: %s, error: (%d)", file, rc);
        // SQLite can hand out a connection even when opening fails, so it is closed here; the null
        // keeps the destructor from closing it again.
        sqlite3_close_v2(dbConn_);
        dbConn_ = nullptr;
        return false;
    }
    _executeSql("pragma journal_mode=wal");
    _executeSql("drop table if exists seen");
    return _executeSql(kCreateTable);
}

bool JAVSeenMap::_prepareStatements() {
    struct Row {
        const char* sql;
        sqlite3_stmt** statement;
    };
    const Row rows[] = {
        {kUpdate, &update_}, {kFetch, &fetch_}, {kDelete, &delete_}, {kSweep, &sweep_}};
    for (const Row& row : rows) {
        if (sqlite3_prepare_v2(dbConn_, row.sql, -1, row.statement, nullptr) != SQLITE_OK) {
            JAVDaemonLog().error("Sqlite statement prepare failed for \"%{public}s\"", row.sql);
            return false;
        }
    }
    return true;
}

namespace {
struct SeenEntry {
    double start = 0;
    double end = 0;
    std::optional<std::string> location;
};
} // namespace

static bool locationsDiffer(const std::optional<std::string>& a,
                            const std::optional<std::string>& b) {
    // A missing location differs from a present one, even an empty one; two missing ones are
    // equal.
    if (!a || !b)
        return a.has_value() != b.has_value();
    return *a != *b;
}

bool JAVSeenMap::shouldShowInvite(const CalEventRef& event, const std::string& uuid) {
    SeenEntry seen;
    dbQueue_->sync([&] {
        sqlite3_bind_text(fetch_, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(fetch_) == SQLITE_ROW) {
            seen.start = sqlite3_column_double(fetch_, 0);
            seen.end = sqlite3_column_double(fetch_, 1);
            if (auto text = sqlite3_column_text(fetch_, 2))
                seen.location = reinterpret_cast<const char*>(text);
        }
        // The location was copied above because its text pointer does not outlive the reset, which
        // also ends the read.
        sqlite3_reset(fetch_);
        sqlite3_clear_bindings(fetch_);
    });
    // With no row, the remembered times stay 0, so an event starting at 7000 differs and is shown.
    // With a row of 7000, 7600 and the same location, it stays quiet until, say, its end moves to
    // 7900.
    return CalEventGetStartDate(event) != seen.start || CalEventGetEndDate(event) != seen.end ||
           locationsDiffer(CalEventCopyLocation_Deprecated(event), seen.location);
}

// A write holds a process transaction until it has run.
void JAVSeenMap::flush() {
    dbQueue_->sync([] {});
}

void JAVSeenMap::queueWrite(std::function<void()> work) {
    auto transaction = platform::tube::Transaction::begin("JAVSeenMap");
    // The queued block owns a reference to the map, which keeps it alive for work that captured a
    // bare this. The map must therefore be held by a shared_ptr.
    dbQueue_->async([self = shared_from_this(), transaction, work = std::move(work)] {
        work();
        transaction->end();
    });
}

static void stepOnce(sqlite3_stmt* statement) {
    sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void JAVSeenMap::didShowInvite(const CalEventRef& event, const std::string& uuid) {
    // The event is read during the call, so the queued write records the values as they were then.
    SeenEntry now{CalEventGetStartDate(event), CalEventGetEndDate(event),
                  CalEventCopyLocation_Deprecated(event)};
    queueWrite([this, uuid, now] {
        sqlite3_bind_text(update_, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(update_, 2, now.start);
        sqlite3_bind_double(update_, 3, now.end);
        if (now.location)
            sqlite3_bind_text(update_, 4, now.location->c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(update_, 4);
        stepOnce(update_);
    });
}

void JAVSeenMap::deleteInviteByUUID(const std::string& uuid) {
    queueWrite([this, uuid] {
        sqlite3_bind_text(delete_, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        stepOnce(delete_);
    });
}

void JAVSeenMap::sweep() {
    // The cutoff is the time of the call, not of the queued run. With a cutoff of 5000, a row
    // ending at 4999 goes and one ending at 5000 stays.
    double now = JAVSyncWindow::currentAbsoluteTime();
    queueWrite([this, now] {
        sqlite3_bind_double(sweep_, 1, now);
        stepOnce(sweep_);
    });
}
