/*
 * Stores the identifier of each calendar record, keyed by entity type and row, in a SQLite table.
 * The constructor opens the database, prepares the statements and begins a transaction; commit()
 * and reset() end that transaction and begin the next, so writes last only once commit() succeeds.
 * Statements are prepared once and reset after use, ready for the next call. If the database
 * cannot be opened, db_ and the statements stay null, look-ups find nothing, and commit() reports
 * failure.
 */
#include "calendarsync/JAVSyncBundle/Models/_JAVRecordMapSqliteImpl.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDatabaseFileManager.h"

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

static constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS record(rowid INTEGER PRIMARY KEY ASC, entityType INT, "
    "entityRowID INT, UUID TEXT);";
// Allows one row per record, and the upserts depend on it: SQLite refuses to prepare ON CONFLICT
// on columns without a matching unique index.
static constexpr const char* kCreateIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS entityIndex ON record (entityType, entityRowID); ";
static constexpr const char* kSelectRecord =
    "SELECT rowId, entityType, entityRowID, UUID FROM record WHERE entityType = ? AND "
    "entityRowID = ?;";
static constexpr const char* kUpdateRecord = "UPDATE record SET UUID=? where rowId=?;";
static constexpr const char* kInsertRecord =
    "INSERT INTO record(entityType, entityRowID, UUID) VALUES(?, ?, ?);";
// The insert and the update in one statement; the row keeps its rowid, as with the update.
static constexpr const char* kUpsertRecord =
    "INSERT INTO record(entityType, entityRowID, UUID) VALUES(?, ?, ?) "
    "ON CONFLICT(entityType, entityRowID) DO UPDATE SET UUID = excluded.UUID;";
// One group of placeholders per row: 3 rows give three groups and nine parameters, numbered 1 to 9
// from left to right.
static std::string upsertRecordsText(size_t rows) {
    std::string sql = "INSERT INTO record(entityType, entityRowID, UUID) VALUES(?, ?, ?)";
    for (size_t i = 1; i < rows; ++i)
        sql += ", (?, ?, ?)";
    return sql + " ON CONFLICT(entityType, entityRowID) DO UPDATE SET UUID = excluded.UUID;";
}
static constexpr const char* kDeleteRecord =
    "DELETE FROM record WHERE entityType = ? AND entityRowID = ?";
static constexpr const char* kDeleteAll = "DELETE FROM record";
static constexpr const char* kCount = "SELECT COUNT(*) FROM record";

// Tells a count that could not be read from the 0 of an empty map.
static constexpr uint32_t kCountUnknown = 2147483647;
static constexpr const char* kErrorDomain = "AgendakitSync";

// A macro, so that __LINE__ is the line of the method being marked.
#define JAV_MARK(method)                                                                           \
    JAVDaemonLog().notice("%{public}s:%d %s --mark--",                                             \
                          std::filesystem::path(__FILE__).filename().string(), __LINE__, method)

// Accepts a null record, since deleteIdentifierForRecordID() logs before it checks.
static std::string describe(const CalRecordIDRef& recordID) {
    if (!recordID)
        return "(null)";
    return "<CalRecordID " + std::to_string(CalRecordIDGetEntityType(recordID)) + "/" +
           std::to_string(CalRecordIDGetRowID(recordID)) + ">";
}

// Returns null when the SQL does not compile, for instance when its table is missing, so users of
// a statement check it first.
static sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        JAVDaemonLog().error("SQL not understood: %s", sql);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// `first`: the parameter of the entity type, the row following it.
static void bindRecordID(sqlite3_stmt* statement, const CalRecordIDRef& recordID, int first = 1) {
    sqlite3_bind_int(statement, first, CalRecordIDGetEntityType(recordID));
    sqlite3_bind_int64(statement, first + 1, CalRecordIDGetRowID(recordID));
}

// Refuses a null record and a missing or empty identifier; the refusal is logged and the map is
// left as it was.
static bool isValidMapping(const std::optional<std::string>& identifier,
                           const CalRecordIDRef& recordID) {
    if (recordID && identifier && !identifier->empty())
        return true;
    JAVDaemonLog().error("setIdentifier: passed invalid parameters.");
    return false;
}

_JAVRecordMapSqliteImpl::_JAVRecordMapSqliteImpl(std::optional<std::string> path)
    : _JAVRecordMapImpl(std::move(path)) {
    const std::string file = this->path().value_or(std::string());
    if (!file.empty())
        JAVDatabaseFileManager::preparePrivateFile(file);
    // Creates the file if it is missing, and fails if the path is a symbolic link.
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Has to come before BEGIN, as SQLite does not switch to or from WAL inside a transaction. Its
    // result is not kept in `rc`, so a refusal leaves the old journal mode and the map still
    // opens.
    if (rc == SQLITE_OK)
        sqlite3_exec(db_, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        JAVDaemonLog().error("Sqlite create failed, path: %{public}@, error: (%d)", this->path(),
                             rc);
        // SQLite usually hands back a connection even when opening fails, and it must be closed
        // all the same. The null that follows is what the other methods test.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
    }
    // The order matters: statements compile against the table and index, so these come first.
    // BEGIN comes last, which keeps the schema outside the transaction, where a later reset()
    // cannot roll it back.
    insertTableIfNeeded();
    prepareStatements();
    _beginTransaction();
}

// Finalizing a null statement does nothing, so this also serves a failed open. Closing rolls back
// the open transaction: whatever was not committed is lost.
_JAVRecordMapSqliteImpl::~_JAVRecordMapSqliteImpl() {
    for (sqlite3_stmt* statement : {selectRecord_, updateRecord_, insertRecord_, deleteRecord_,
                                    upsertRecord_, upsertRecords_})
        sqlite3_finalize(statement);
    if (db_)
        sqlite3_close_v2(db_);
}

void _JAVRecordMapSqliteImpl::insertTableIfNeeded() {
    sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
    sqlite3_exec(db_, kCreateIndex, nullptr, nullptr, nullptr);
}

void _JAVRecordMapSqliteImpl::prepareStatements() {
    selectRecord_ = prepare(db_, kSelectRecord);
    updateRecord_ = prepare(db_, kUpdateRecord);
    insertRecord_ = prepare(db_, kInsertRecord);
    deleteRecord_ = prepare(db_, kDeleteRecord);
    upsertRecord_ = prepare(db_, kUpsertRecord);
    upsertRecords_ = prepare(db_, upsertRecordsText(kUpsertsAtOnce).c_str());
}

// A plain BEGIN is deferred: it takes no lock until the first read or write that follows.
void _JAVRecordMapSqliteImpl::_beginTransaction() {
    JAV_MARK("_beginTransaction");
    if (db_)
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

// Finds the row of a record. A failed step gives the same empty answer as a missing row.
std::optional<_JAVRecordMapSqliteRecord>
_JAVRecordMapSqliteImpl::recordForRecordID(const CalRecordIDRef& recordID) {
    if (!recordID || !selectRecord_)
        return std::nullopt;
    bindRecordID(selectRecord_, recordID);
    std::optional<_JAVRecordMapSqliteRecord> record;
    if (sqlite3_step(selectRecord_) == SQLITE_ROW) {
        record.emplace();
        record->rowID = sqlite3_column_int64(selectRecord_, 0);
        record->entityType = sqlite3_column_int(selectRecord_, 1);
        record->entityRowID = sqlite3_column_int64(selectRecord_, 2);
        // Rows are outside input: a NULL identifier reads as empty.
        if (auto text = sqlite3_column_text(selectRecord_, 3))
            record->UUID = reinterpret_cast<const char*>(text);
    }
    // The text was copied into `record` before this, because the pointer SQLite gave is no longer
    // valid after the reset.
    sqlite3_reset(selectRecord_);
    return record;
}

// Empty when the record has no row; a row whose identifier is NULL gives an empty string instead.
std::optional<std::string>
_JAVRecordMapSqliteImpl::identifierForRecordID(const CalRecordIDRef& recordID) {
    if (!recordID)
        return std::nullopt;
    auto record = recordForRecordID(recordID);
    if (!record)
        return std::nullopt;
    return record->UUID;
}

void _JAVRecordMapSqliteImpl::setIdentifier(const std::optional<std::string>& identifier,
                                            const CalRecordIDRef& recordID) {
    if (!isValidMapping(identifier, recordID))
        return;
    // Only the debug lines show it, and only they tell an insert from an update: without them
    // one statement does either, instead of a look-up first.
    const bool debug = platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug);
    const std::string description = debug ? describe(recordID) : std::string();
    sqlite3_stmt* statement = nullptr;
    if (!debug && upsertRecord_) {
        statement = upsertRecord_;
        bindRecordID(statement, recordID);
        // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlives this call, as a reset
        // does not clear it, while the caller's string may not.
        sqlite3_bind_text(statement, 3, identifier->c_str(), -1, SQLITE_TRANSIENT);
    } else if (auto record = recordForRecordID(recordID)) {
        JAVDaemonLog().debug("setIdentifier_update:%{public}@ forRecordID: %{public}@", *identifier,
                             description);
        statement = updateRecord_;
        if (statement) {
            sqlite3_bind_text(statement, 1, identifier->c_str(), -1, SQLITE_TRANSIENT);
            // The row is addressed by the rowid just looked up, so entity type and row need no
            // binding here.
            sqlite3_bind_int64(statement, 2, record->rowID);
        }
    } else {
        JAVDaemonLog().debug("setIdentifier_insert:%{public}@ forRecordID: %{public}@", *identifier,
                             description);
        statement = insertRecord_;
        if (statement) {
            bindRecordID(statement, recordID);
            sqlite3_bind_text(statement, 3, identifier->c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    // A statement that was not prepared is given SQLITE_MISUSE, so it ends in the same error line
    // as a failed step.
    int rc = statement ? sqlite3_step(statement) : SQLITE_MISUSE;
    if (statement)
        sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        JAVDaemonLog().error("setIdentifier: Error inserting/updating data into record map: %d",
                             rc);
}

// Writes many mappings with few statements, kUpsertsAtOnce rows in each. If a record occurs twice,
// the later identifier wins, as it would one at a time.
void _JAVRecordMapSqliteImpl::setIdentifiers(const std::vector<JAVRecordMapping>& mappings) {
    // The debug lines tell an insert from an update, a row at a time.
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug) || !upsertRecords_) {
        _JAVRecordMapImpl::setIdentifiers(mappings);
        return;
    }
    // Points into `mappings` without copying. Invalid entries are logged and left out, so they do
    // not spoil the group they would have been in.
    std::vector<const JAVRecordMapping*> valid;
    valid.reserve(mappings.size());
    for (const auto& mapping : mappings)
        if (isValidMapping(mapping.first, mapping.second))
            valid.push_back(&mapping);
    for (size_t at = 0; at < valid.size(); at += kUpsertsAtOnce) {
        for (size_t i = 0; i < kUpsertsAtOnce; ++i) {
            // The statement has a fixed number of rows, so a short last group is filled up by
            // repeating the last mapping. Were kUpsertsAtOnce 4, five mappings would go as 0, 1,
            // 2, 3 and then 4, 4, 4, 4; the repeats just set the same identifier again. With
            // nothing valid the outer loop does not run, so size() - 1 cannot wrap.
            const auto& [identifier, recordID] = *valid[std::min(at + i, valid.size() - 1)];
            // Parameters count from 1, three to a row: row 0 uses 1 to 3, row 2 uses 7 to 9.
            int first = int(3 * i) + 1;
            bindRecordID(upsertRecords_, recordID, first);
            // No copy is made: the texts belong to `mappings`, which outlives the steps below.
            sqlite3_bind_text(upsertRecords_, first + 2, identifier->c_str(), -1, SQLITE_STATIC);
        }
        int rc = sqlite3_step(upsertRecords_);
        sqlite3_reset(upsertRecords_);
        // A failed group is logged and the next one is still tried.
        if (rc != SQLITE_DONE)
            JAVDaemonLog().error(
                "setIdentifier: Error inserting/updating data into record map: %d", rc);
    }
    sqlite3_clear_bindings(upsertRecords_); // none left pointing at the caller's texts
}

void _JAVRecordMapSqliteImpl::deleteIdentifierForRecordID(const CalRecordIDRef& recordID) {
    JAVDaemonLog().notice("deleteIdentifierForRecordID:%{public}@", describe(recordID));
    if (!recordID || !deleteRecord_)
        return;
    bindRecordID(deleteRecord_, recordID);
    int rc = sqlite3_step(deleteRecord_);
    // Deleting a record that has no row also ends in SQLITE_DONE, so it is not an error.
    if (rc != SQLITE_DONE)
        JAVDaemonLog().error("deleteIdentifierForRecordID: Error deleting record: %d", rc);
    sqlite3_reset(deleteRecord_);
}

// The verdict is COMMIT's own result: the connection's error code afterwards says nothing
// once a statement has succeeded.
bool _JAVRecordMapSqliteImpl::commit(platform::Error* error) {
    JAV_MARK("commit:");
    int rc = db_ ? sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
    if (rc != SQLITE_OK && error) {
        // Read before the next BEGIN, which would replace the connection's message. Without a
        // connection the text comes from the code alone.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        *error = platform::Error::withDescription(kErrorDomain, rc, message);
    }
    // Begins again even after a failure. If COMMIT failed because the database was busy, the old
    // transaction is still open, this BEGIN is refused, and the writes stay pending for the next
    // commit().
    _beginTransaction();
    return rc == SQLITE_OK;
}

// Undoes everything written since the last successful commit(), removeAllRecords() included.
void _JAVRecordMapSqliteImpl::reset() {
    JAV_MARK("reset");
    if (db_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    _beginTransaction();
}

void _JAVRecordMapSqliteImpl::removeAllRecords() {
    JAV_MARK("removeAllRecords");
    JAVDaemonLog().notice("JAVRecordMap removeAllRecords");
    // Runs inside the open transaction, so the rows are gone for this connection at once but for
    // good only after commit().
    if (db_)
        sqlite3_exec(db_, kDeleteAll, nullptr, nullptr, nullptr);
}

// Counts what this connection sees, uncommitted writes included.
uint32_t _JAVRecordMapSqliteImpl::count() {
    sqlite3_stmt* statement = db_ ? prepare(db_, kCount) : nullptr;
    if (!statement)
        return kCountUnknown;
    uint32_t answer = kCountUnknown;
    if (sqlite3_step(statement) == SQLITE_ROW)
        answer = uint32_t(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return answer;
}
