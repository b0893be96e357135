/*
 * Runs SQL on one SQLite handle, with a cache of prepared statements and a stack of nested
 * transactions. Updates go through step, which prepares, binds, runs and recycles a statement;
 * queries hand the prepared statement to a result set, and it comes back through recycleStatement.
 * levels_ mirrors the open root and savepoints, and pending_ holds blocks that wait for the root's
 * outcome. Failures end up in lastError_, and those that mean a damaged file are thrown as well,
 * so cleanup has to be done before noteFailure is called.
 */
#include "platform/medialib/SV3DatabaseConnection.h"

#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SVLog.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::medialib {

namespace {

// Statements kept prepared per connection; past this the cache starts again.
constexpr size_t kStatementCacheLimit = 128;
// How long SQLite keeps retrying a locked database before it reports busy: 10 seconds.
constexpr int kBusyTimeoutMilliseconds = 10000;

// The handle's message describes its latest failed call, so this must run before another call on
// the same handle. Without a handle the general text for the code is used.
Error errorFor(sqlite3* db, int rc, const std::string& sql) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Error::withDescription(SV3SQLiteErrorDomain, rc,
                                  message + (sql.empty() ? "" : " (" + sql + ")"));
}

void raiseIfDamaged(sqlite3* db, int rc, const std::string& sql) {
    if (SV3DatabaseException::raisesFor(rc))
        throw SV3DatabaseException(rc, errorFor(db, rc, sql).localizedDescription());
}

// A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// Text past a ';' other than blanks: a script, run statement by statement.
bool holdsSeveralStatements(const std::string& sql) {
    // "COMMIT;" counts as one statement, "BEGIN; COMMIT" as several. A ';' inside a string literal
    // also counts as several, which merely sends the text through sqlite3_exec instead of the
    // cache.
    const auto semicolon = sql.find(';');
    return semicolon != std::string::npos &&
           sql.find_first_not_of(" \t\r\n;", semicolon) != std::string::npos;
}

// A column name cannot be bound as a parameter and has to be pasted into the text, so it is held
// to letters, digits and underscores: play_count passes, 2nd and "a b" do not.
bool isIdentifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
            return false;
    return true;
}

int traceProfile(unsigned type, void*, void* p, void* x) {
    if (type != SQLITE_TRACE_PROFILE)
        return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const auto nanoseconds = *static_cast<sqlite3_int64*>(x);
    // The expanded text has the bound values filled in. It is null when memory runs out or the
    // text grows too long, and then the text with its placeholders is logged. The string belongs
    // to the caller, hence sqlite3_free, which accepts null.
    char* sql = sqlite3_expanded_sql(stmt);
    SVLogForCategory(SVLogCategoryGeneral)
        .notice("SQL profile: %{public}s took %.3f ms", sql ? sql : sqlite3_sql(stmt),
                double(nanoseconds) / 1e6);
    sqlite3_free(sql);
    return 0;
}

std::string describe(const std::string& path, bool writable) {
    // Atomic because connections may be opened on several threads at once; the first one gets #1.
    static std::atomic<uint64_t> serial{0};
    // Room for the longest prefix: 24 characters, up to 20 digits and 8 for " writer " make 52,
    // plus the terminator. The path is appended outside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "<SV3DatabaseConnection #%llu %s ",
                  static_cast<unsigned long long>(++serial), writable ? "writer" : "reader");
    return text + path + ">";
}

} // namespace

std::shared_ptr<SV3DatabaseConnection> SV3DatabaseConnection::open(const std::string& path,
                                                                   bool writable, Error* error) {
    sqlite3* db = nullptr;
    // A reader opens with the same flags and is held to reading by query_only below. NOMUTEX
    // leaves out SQLite's own lock on the connection, so two threads must not use it at the same
    // time.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails; it supplies the message first
    // and must then still be closed.
    if (rc != SQLITE_OK) {
        setError(error, errorFor(db, rc, {}));
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Set before the setup statements, so that the switch to WAL waits for other connections too.
    sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
    sqlite3_extended_result_codes(db, 1);
    // The constructor is private, so make_shared cannot reach it. From here on the shared_ptr
    // closes the handle, also when the setup throws over a damaged file.
    std::shared_ptr<SV3DatabaseConnection> connection(
        new SV3DatabaseConnection(path, writable, db));
    // A reader leaves the journal mode to the writer: it is kept in the file.
    const char* setup = writable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                 : "PRAGMA synchronous=NORMAL; PRAGMA query_only=1;";
    if (!connection->exec(setup)) {
        setError(error, connection->sqliteError());
        return nullptr;
    }
    return connection;
}

SV3DatabaseConnection::SV3DatabaseConnection(std::string path, bool writable, sqlite3* db)
    : path_(std::move(path)), writable_(writable), db_(db),
      description_(describe(path_, writable)) {}

SV3DatabaseConnection::~SV3DatabaseConnection() {
    close();
}

void SV3DatabaseConnection::close() {
    // Makes a second call harmless, such as the destructor's after an explicit close.
    if (!db_)
        return;
    // One handed out is finalized when it comes back.
    for (auto& [sql, cached] : statements_)
        if (!cached.inUse)
            sqlite3_finalize(cached.stmt);
    statements_.clear();
    // v2: a result set still alive keeps the handle until it finalizes its statement.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    levels_.clear();
    // Closing drops an unfinished transaction, so blocks still waiting are told false. They run
    // last, when the connection already reads as closed.
    runPendingBlocks(false);
}

void SV3DatabaseConnection::noteFailure(int rc, const std::string& sql) {
    // Stored before the throw, so sqliteError() also holds the reason when an exception leaves the
    // call.
    lastError_ = errorFor(db_, rc, sql);
    raiseIfDamaged(db_, rc, sql);
}

bool SV3DatabaseConnection::exec(const std::string& sql) {
    if (!db_) {
        lastError_ =
            Error::withDescription(SV3SQLiteErrorDomain, SQLITE_MISUSE, "connection closed");
        return false;
    }
    if (!holdsSeveralStatements(sql))
        return step(sql, {});
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        noteFailure(rc, sql);
        return false;
    }
    return true;
}

bool SV3DatabaseConnection::step(const std::string& sql, const Parameters& parameters) {
    sqlite3_stmt* stmt = prepare(sql, parameters);
    if (!stmt)
        return false;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    // Given back before the result is judged, because noteFailure may throw and the statement
    // would then stay marked in use.
    recycleStatement(sql, stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc, sql);
        return false;
    }
    return true;
}

bool SV3DatabaseConnection::pushTransaction() {
    return pushTransactionUsingBehaviorType(SV3TransactionBehaviorNestable);
}

bool SV3DatabaseConnection::pushTransactionUsingBehaviorType(int type) {
    if (!levels_.empty()) {
        if (type != SV3TransactionBehaviorNestable) {
            lastError_ = Error::withDescription(SV3SQLiteErrorDomain, SQLITE_MISUSE,
                                                "a nested transaction needs behaviour type 3");
            return false;
        }
        // The name follows the depth: the first level below the root is sv3_level_1, the next
        // sv3_level_2. A level is pushed after its SAVEPOINT has succeeded, so a failed push needs
        // no pop.
        std::string name = "sv3_level_" + std::to_string(levels_.size());
        if (!exec("SAVEPOINT " + name))
            return false;
        levels_.push_back({std::move(name)});
        return true;
    }
    const char* begin = "BEGIN DEFERRED";
    if (type == SV3TransactionBehaviorExclusive)
        begin = "BEGIN EXCLUSIVE";
    else if (writable_ && type != SV3TransactionBehaviorDeferred)
        begin = "BEGIN IMMEDIATE";
    if (!exec(begin))
        return false;
    levels_.push_back({});
    return true;
}

bool SV3DatabaseConnection::popTransactionAndCommit(bool commit) {
    if (levels_.empty())
        return false;
    if (levels_.size() == 1)
        return endRoot(commit);
    const std::string name = levels_.back().savepoint;
    // Taken before the pop, so it is the depth of the level being ended, the number that blocks
    // enqueued in it carry.
    const size_t depth = levels_.size();
    levels_.pop_back();
    if (!commit) {
        // Blocks of this level, and those that deeper levels passed up to it, are marked but stay
        // queued; they are told false when the root ends, even if the root commits.
        for (auto& pending : pending_)
            if (pending.depth >= depth)
                pending.rolledBack = true;
        if (!exec("ROLLBACK TO " + name))
            return false;
    }
    // Surviving blocks move to the enclosing level, so that its rollback reaches them too. One
    // enqueued at depth 3 drops to 2 when level 3 is released; rolling back level 2 then marks it.
    for (auto& pending : pending_)
        if (pending.depth >= depth)
            pending.depth = depth - 1;
    return exec("RELEASE " + name);
}

bool SV3DatabaseConnection::popToRootTransactionAndCommit(bool commit) {
    if (levels_.empty())
        return false;
    return endRoot(commit);
}

bool SV3DatabaseConnection::endRoot(bool commit) {
    // Cleared before COMMIT, which ends any open savepoints along with the root. Blocks run later
    // thus find no transaction open and may begin one.
    levels_.clear();
    bool committed = false;
    try {
        committed = commit && exec("COMMIT");
        // A COMMIT that fails, for instance on a busy database, can leave the transaction open,
        // while other errors make SQLite roll back by itself. Autocommit being off tells that a
        // ROLLBACK is still needed.
        if (!committed && db_ && !sqlite3_get_autocommit(db_)) {
            // ROLLBACK may fail and overwrite lastError_; the caller of a commit needs the reason
            // the COMMIT failed.
            const Error reason = lastError_;
            exec("ROLLBACK");
            if (commit)
                lastError_ = reason;
        }
    } catch (...) {
        // The blocks get their one call even when a damaged file throws out of COMMIT or ROLLBACK.
        runPendingBlocks(false);
        throw;
    }
    runPendingBlocks(committed);
    return commit ? committed : true;
}

void SV3DatabaseConnection::runPendingBlocks(bool committed) {
    // The list is taken out first, because a block may enqueue another or run a transaction on
    // this connection, which would change pending_ during the loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending)
        p.block(committed && !p.rolledBack);
}

bool SV3DatabaseConnection::performTransactionWithBlock(const std::function<bool()>& block) {
    if (!pushTransaction())
        return false;
    bool commit = false;
    try {
        commit = block();
    } catch (...) {
        popTransactionAndCommit(false);
        throw;
    }
    // A rollback that goes well answers true from the pop, so the block's own answer is added: a
    // block returning false yields false.
    return popTransactionAndCommit(commit) && commit;
}

void SV3DatabaseConnection::enqueueBlockForTransactionCommit(CommitBlock block) {
    if (!block)
        return;
    if (levels_.empty()) {
        block(true);
        return;
    }
    pending_.push_back({std::move(block), levels_.size(), false});
}

bool SV3DatabaseConnection::rollBackOpenTransaction() {
    if (!db_)
        return false;
    // Both are checked because they can differ: levels_ is already empty when endRoot threw, and a
    // BEGIN sent as plain SQL is not counted in it.
    const bool open = !levels_.empty() || !sqlite3_get_autocommit(db_);
    if (!open)
        return false;
    levels_.clear();
    // Calls SQLite directly and not exec, so a damaged file does not throw here and lastError_
    // keeps its earlier reason.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    runPendingBlocks(false);
    return true;
}

bool SV3DatabaseConnection::bind(sqlite3_stmt* stmt, const Parameters& parameters) {
    const int count = sqlite3_bind_parameter_count(stmt);
    // SQLite would treat a parameter left unbound as NULL, so a wrong count is refused before
    // anything is bound.
    if (size_t(count) != parameters.size()) {
        lastError_ =
            Error::withDescription(SV3SQLiteErrorDomain, SQLITE_RANGE,
                                   "statement takes " + std::to_string(count) +
                                       " parameters, given " + std::to_string(parameters.size()));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const Value& v = parameters[size_t(i)];
        int rc = SQLITE_OK;
        // Doubles are tested ahead of numbers so that a fraction does not pass through asInt.
        // SQLite counts parameters from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite copy text
        // and data, which a query needs since its statement is stepped after the caller's
        // parameters may be gone.
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, i + 1);
        else if (v.isDouble())
            rc = sqlite3_bind_double(stmt, i + 1, v.asDouble());
        else if (v.isNumber())
            rc = sqlite3_bind_int64(stmt, i + 1, v.asInt());
        else if (v.isString())
            rc = sqlite3_bind_text(stmt, i + 1, v.asString().data(), int(v.asString().size()),
                                   SQLITE_TRANSIENT);
        else if (v.isData())
            rc = sqlite3_bind_blob(stmt, i + 1, v.asData().data(), int(v.asData().size()),
                                   SQLITE_TRANSIENT);
        else if (v.isUuid())
            rc = sqlite3_bind_text(stmt, i + 1, v.asUuid().string().c_str(), -1, SQLITE_TRANSIENT);
        else if (v.isDate())
            rc = sqlite3_bind_double(stmt, i + 1, v.asDouble());
        else
            rc = SQLITE_MISMATCH;
        if (rc != SQLITE_OK) {
            lastError_ = errorFor(db_, rc, "binding parameter " + std::to_string(i + 1));
            return false;
        }
    }
    return true;
}

sqlite3_stmt* SV3DatabaseConnection::prepare(const std::string& sql, const Parameters& parameters) {
    if (!db_) {
        lastError_ =
            Error::withDescription(SV3SQLiteErrorDomain, SQLITE_MISUSE, "connection closed");
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    // A kept statement that is in use still belongs to a running query; the same text is then
    // prepared a second time, and neither disturbs the other's position.
    if (auto it = statements_.find(sql); it != statements_.end() && !it->second.inUse) {
        stmt = it->second.stmt;
        it->second.inUse = true;
    } else {
        const int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr);
        // Blank text or a lone comment prepares without error but gives no statement; it is
        // reported as misuse.
        if (rc != SQLITE_OK || !stmt) {
            noteFailure(rc == SQLITE_OK ? SQLITE_MISUSE : rc, sql);
            return nullptr;
        }
    }
    // A statement that could not be bound goes back the usual way, so it is neither leaked nor
    // left marked in use.
    if (!bind(stmt, parameters)) {
        recycleStatement(sql, stmt);
        return nullptr;
    }
    return stmt;
}

void SV3DatabaseConnection::recycleStatement(const std::string& sql, sqlite3_stmt* stmt) {
    auto it = db_ ? statements_.find(sql) : statements_.end();
    // The text alone does not identify the statement, as a second one with the same text may be
    // out; the pointer tells which of them the cache owns.
    if (it != statements_.end() && it->second.stmt == stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        it->second.inUse = false;
        return;
    }
    // A second one of a text already kept, or one of a closed connection.
    if (!db_ || it != statements_.end()) {
        sqlite3_finalize(stmt);
        return;
    }
    // A newly prepared statement enters the cache here, on its first return. Resetting ends its
    // read, and clearing the bindings frees the copied values while it lies idle.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (statements_.size() >= kStatementCacheLimit) {
        // At 128 entries all the idle ones are finalized. Those in use stay, since a result set
        // holds their pointer, so the cache can exceed the limit while many are out.
        for (auto entry = statements_.begin(); entry != statements_.end();) {
            if (entry->second.inUse) {
                ++entry;
                continue;
            }
            sqlite3_finalize(entry->second.stmt);
            entry = statements_.erase(entry);
        }
    }
    statements_.emplace(sql, CachedStatement{stmt, false});
}

bool SV3DatabaseConnection::executeUpdate(const std::string& sql, const Parameters& parameters,
                                          Error* error) {
    // Bound parameters need a prepared statement, so a script is accepted just when there are
    // none.
    if (parameters.empty() && holdsSeveralStatements(sql)) {
        const bool ok = exec(sql);
        if (!ok)
            setError(error, lastError_);
        return ok;
    }
    const bool ok = step(sql, parameters);
    if (!ok)
        setError(error, lastError_);
    return ok;
}

bool SV3DatabaseConnection::executeUpdate(const std::string& sql) {
    return executeUpdate(sql, {}, nullptr);
}

std::shared_ptr<SV3DatabaseResult>
SV3DatabaseConnection::executeQuery(const std::string& sql, const Parameters& parameters) {
    sqlite3_stmt* stmt = prepare(sql, parameters);
    if (!stmt)
        return nullptr;
    // The statement is not recycled here; it passes to the result set with its text, the pair that
    // recycleStatement takes. shared_from_this requires a connection owned by a shared_ptr, as
    // open makes it.
    return std::make_shared<SV3DatabaseResult>(shared_from_this(), sql, stmt);
}

std::shared_ptr<SV3DatabaseResult>
SV3DatabaseConnection::executeQuery(const std::string& sql, const Parameters& parameters,
                                    const std::string& limitProperty, int64_t limitValue) {
    if (!isIdentifier(limitProperty)) {
        lastError_ = Error::withDescription(SV3SQLiteErrorDomain, SQLITE_MISUSE,
                                            "limit property is no column name: " + limitProperty);
        return nullptr;
    }
    // The order and limit wrap the whole query, so rows are sorted before they are cut, and
    // limitProperty must be a column the inner query returns. The wrapper adds no placeholder, so
    // the parameters still fit. SQLite reads a negative LIMIT as no limit, so -1 becomes 0 and
    // gives no rows.
    std::string limited = "SELECT * FROM (" + sql + ") ORDER BY " +
                          quotedIdentifier(limitProperty) + " LIMIT " +
                          std::to_string(limitValue < 0 ? 0 : limitValue);
    return executeQuery(limited, parameters);
}

bool SV3DatabaseConnection::deleteDatabase() {
    // The handle is closed first, so that SQLite is done with the files before they go.
    close();
    bool ok = true;
    // A file that is already absent counts as removed. After a failure the loop goes on, so the
    // others are still tried.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (::unlink((path_ + suffix).c_str()) != 0 && errno != ENOENT)
            ok = false;
    return ok;
}

void SV3DatabaseConnection::setProfilingLevel(int level) {
    if (!db_ || level == profilingLevel_)
        return;
    profilingLevel_ = level;
    // Moving between levels above 0 installs the same hook again; level 0 removes it.
    sqlite3_trace_v2(db_, level > 0 ? SQLITE_TRACE_PROFILE : 0, level > 0 ? traceProfile : nullptr,
                     nullptr);
}

int64_t SV3DatabaseConnection::changes() const {
    return db_ ? sqlite3_changes64(db_) : 0;
}

} // namespace platform::medialib
