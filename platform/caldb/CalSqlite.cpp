/*
 * Wraps one SQLite connection: opens the file and brings its schema up to date, keeps compiled
 * statements for reuse, and turns cells into Values. A Statement borrows a compiled statement,
 * marks it busy and gives it back reset when destroyed. Failures while binding or stepping are
 * kept in the Statement: step() returns false both at the end of the rows and on a failure, and
 * ok() tells them apart. The connection is opened without SQLite's own mutex, so callers must keep
 * two threads from using it at once.
 */
#include "platform/caldb/CalSqlite.h"

#include "platform/caldb/CalLog.h"

#include <sqlite3.h>

namespace platform::caldb {

static bool fail(Error* error, const std::string& what) {
    calLog().error("Calendar database: %{public}s", what);
    setError(error, Error::withDescription("CalDatabaseErrorDomain", 1, what));
    return false;
}

// The cache goes first; if a Statement is still alive, sqlite3_close_v2 puts off the real close
// until that one is finalized.
CalSqlite::~CalSqlite() {
    flushCache();
    if (db_)
        sqlite3_close_v2(db_);
}

bool CalSqlite::open(const std::string& path, bool create, Error* error) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI |
                (create ? SQLITE_OPEN_CREATE : 0);
    // Even a failed open can leave a handle in db_; lastError reads the reason from it and the
    // destructor closes it.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        return fail(error, "cannot open " + path + ": " + lastError());
    // Set before the first statement, so that one too waits up to 10 seconds for another
    // connection's lock.
    sqlite3_busy_timeout(db_, 10000);
    // The first statement reads the header: a file that is not a database fails here and is
    // left as it was.
    if (!exec("PRAGMA journal_mode=WAL"))
        return fail(error, "not a calendar database: " + path + ": " + lastError());
    if (!exec(std::string(schemaSql()).c_str()))
        return fail(error, "cannot set up the schema: " + lastError());
    for (const auto& upgrade : schemaUpgrades())
        if (!addColumnIfMissing(upgrade))
            return fail(error, "cannot upgrade the schema: " + lastError());
    return true;
}

bool CalSqlite::hasColumn(std::string_view table, std::string_view column) {
    auto stmt = prepare("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    return stmt && stmt->bind(1, std::string(table)).bind(2, std::string(column)).step() &&
           stmt->integer(0) > 0;
}

// Another opener may add the column between the check and the change: its failure is fine
// once the column is there.
bool CalSqlite::addColumnIfMissing(const ColumnUpgrade& upgrade) {
    if (hasColumn(upgrade.table, upgrade.column))
        return true;
    std::string sql = "ALTER TABLE " + std::string(upgrade.table) + " ADD COLUMN " +
                      std::string(upgrade.column) + " " + std::string(upgrade.declaration);
    return exec(sql.c_str()) || hasColumn(upgrade.table, upgrade.column);
}

bool CalSqlite::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

bool CalSqlite::run(const std::string& sql) {
    auto stmt = prepare(sql);
    if (!stmt)
        return false;
    stmt->step();
    return stmt->ok();
}

// A cached statement in use cannot be shared, since a second user would disturb its cursor: the
// same text asked for again meanwhile gets its own compiled copy, which stays out of the cache and
// is finalized with its Statement.
std::unique_ptr<CalSqlite::Statement> CalSqlite::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second->busy)
        return std::make_unique<Statement>(it->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        calLog().error("Calendar database: cannot prepare \"%{public}s\": %{public}s", sql,
                       lastError());
        return nullptr;
    }
    auto prepared = std::make_shared<Prepared>(stmt);
    if (it == cache_.end()) {
        // Drops the whole cache, not one entry; statements in use live on through their
        // Statement's shared pointer.
        if (cache_.size() >= limit_)
            flushCache();
        cache_.emplace(sql, prepared);
    }
    return std::make_unique<Statement>(prepared);
}

void CalSqlite::flushCache() {
    cache_.clear();
}

CalSqlite::Prepared::~Prepared() {
    sqlite3_finalize(stmt);
}

// Inside an open transaction this begins nothing, so the outer one decides when to commit. A plain
// BEGIN takes its snapshot at the first read, not here.
CalSqlite::ReadTransaction::ReadTransaction(CalSqlite& sql) : sql_(sql) {
    if (!sql_.inTransaction())
        began_ = sql_.run("BEGIN");
}

CalSqlite::ReadTransaction::~ReadTransaction() {
    if (began_)
        sql_.run("COMMIT");
}

bool CalSqlite::inTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}

int64_t CalSqlite::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}
int CalSqlite::changes() const {
    return sqlite3_changes(db_);
}
std::string CalSqlite::lastError() const {
    return db_ ? sqlite3_errmsg(db_) : "no connection";
}

CalSqlite::Statement::Statement(std::shared_ptr<Prepared> prepared)
    : prepared_(std::move(prepared)), stmt_(prepared_->stmt) {
    prepared_->busy = true;
}

// Reset ends the statement's read but keeps its parameters, so they are cleared apart; otherwise a
// later user who leaves one unbound would get the old value.
CalSqlite::Statement::~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    prepared_->busy = false;
}

CalSqlite::Statement& CalSqlite::Statement::bind(int index, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.type()) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::UInt:
        rc = sqlite3_bind_int64(stmt_, index, v.asInt());
        break;
    case Value::Type::Double:
        rc = sqlite3_bind_double(stmt_, index, v.asDouble());
        break;
    case Value::Type::String:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may be gone before step().
        rc = sqlite3_bind_text(stmt_, index, v.asString().data(), int(v.asString().size()),
                               SQLITE_TRANSIENT);
        break;
    case Value::Type::Data:
        rc = sqlite3_bind_blob(stmt_, index, v.asData().data(), int(v.asData().size()),
                               SQLITE_TRANSIENT);
        break;
    default:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    }
    if (rc != SQLITE_OK)
        ok_ = false;
    return *this;
}

bool CalSqlite::Statement::step() {
    if (!ok_)
        return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        ok_ = false;
        calLog().error("Calendar database: step failed: %{public}s",
                       std::string(sqlite3_errmsg(sqlite3_db_handle(stmt_))));
    }
    return false;
}

bool CalSqlite::Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t CalSqlite::Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double CalSqlite::Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::optional<std::string> CalSqlite::Statement::text(int column) const {
    if (isNull(column))
        return std::nullopt;
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text call, which may convert the cell and change its length; the count also
    // keeps NULs inside the text.
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, size_t(n)) : std::string();
}

Value CalSqlite::Statement::value(int column, ColumnKind kind) const {
    if (isNull(column))
        return Value();
    switch (kind) {
    case ColumnKind::Text:
        return Value(*text(column));
    case ColumnKind::Int:
    case ColumnKind::Ref:
        return Value(integer(column));
    case ColumnKind::Bool:
        return Value(integer(column) != 0);
    case ColumnKind::Real:
        return Value(real(column));
    case ColumnKind::Blob: {
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        int n = sqlite3_column_bytes(stmt_, column);
        // SQLite gives a null pointer for a blob of no bytes; it becomes empty Data, distinct from
        // the null Value of a NULL cell.
        return Value(p ? Data(p, p + n) : Data());
    }
    }
    return Value();
}

} // namespace platform::caldb
