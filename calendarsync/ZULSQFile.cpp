/*
 * Opens a SQLite file, keeps prepared statements for reuse and runs SQL on one serial queue.
 * Construction and recovery share one bootstrap: pick the path, make its directory, open, switch
 * to WAL, then create and migrate the tables of the versions store and of the added schemas.
 * Callers' work goes to the queue with sync; a result that a fresh connection may cure leads to
 * one bootstrap and one more try, and what still fails is thrown on the caller's thread as a
 * ZULSQException. Because of that second try, a run block may execute twice.
 */
#include "calendarsync/ZULSQFile.h"

#include "calendarsync/ZULSQException.h"
#include "calendarsync/ZULSQKeyValueStore.h"
#include "calendarsync/ZULSQStatement.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <sqlite3.h>
#include <sys/stat.h>

using platform::Dictionary;

namespace {

constexpr const char* kDefaultPath = "/tmp/pleasePassAPath";
constexpr const char* kVersionsStoreName = "_SQ_Versions";
// Read-write and create. The platform's data-protection bit (no protection class) has no
// meaning to this SQLite and is left out.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
// A non-directory in the way fails every try; give up after these.
constexpr int kDirectoryTries = 3;

} // namespace

// SQLITE_ROW and SQLITE_DONE count as success, so a run block may return the result of its last
// step unchanged.
static bool isSuccess(int code) {
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

// SQLITE_ERROR covers a missing table, which a bootstrap mends by creating the schemas' tables
// again; bad SQL gives the same code and also costs one reopen before it throws. Codes such as
// SQLITE_BUSY or SQLITE_CONSTRAINT are not retried.
static bool reopensBlockRun(int code) {
    return code == SQLITE_ERROR || code == SQLITE_READONLY || code == SQLITE_IOERR;
}

// "/a/b.db" gives "/a"; "b.db" and "/b.db" give an empty string, which the callers take as nothing
// to create.
static std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

// mkdir -p with 0755; true when the directory exists afterwards.
static bool makeDirectories(const std::string& directory) {
    struct stat st{};
    if (stat(directory.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // mkdir makes one level, so parents come first. The recursion ends at an existing path or an
    // empty parent.
    std::string parent = parentOf(directory);
    if (!parent.empty() && !makeDirectories(parent))
        return false;
    if (mkdir(directory.c_str(), 0755) == 0)
        return true;
    // EEXIST means that something else created the path after the stat above; it counts only if it
    // is a directory.
    return errno == EEXIST && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would not end.
static std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

[[noreturn]] static void preconditionFailed(const char* what) {
    std::fprintf(stderr, "ZULSQFile: %s called outside work on the file's queue\n", what);
    std::abort();
}

namespace {

// Resets a statement and clears its bindings however its run block ends.
struct StatementReset {
    std::vector<sqlite3_stmt*> handles;
    // A reset alone keeps the bound values, and the next user of the cached statement could run
    // with them. A SELECT left unreset would also keep its read transaction open.
    ~StatementReset() {
        for (auto* handle : handles) {
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
        }
    }
};

} // namespace

// The Part's fixed path, beneath the device root like every other.
std::shared_ptr<ZULSQFile> ZULSQFile::create() {
    return createWithPath(platform::DevicePath(kDefaultPath));
}

std::shared_ptr<ZULSQFile> ZULSQFile::createWithURL(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) == 0)
        return createWithPath(url.substr(scheme.size()));
    return createWithPath(url);
}

std::shared_ptr<ZULSQFile> ZULSQFile::createWithPath(const std::string& pathTemplate) {
    return createWithPath(pathTemplate, {});
}

std::shared_ptr<ZULSQFile> ZULSQFile::createWithPath(const std::string& pathTemplate,
                                                     std::weak_ptr<ZULSQFileDelegate> delegate) {
    return std::shared_ptr<ZULSQFile>(new ZULSQFile(pathTemplate, std::move(delegate)));
}

ZULSQFile::ZULSQFile(std::string pathTemplate, std::weak_ptr<ZULSQFileDelegate> delegate)
    : q_(platform::dispatch::Queue::serial("ZULSQFile")),
      pathTemplate_(std::move(pathTemplate)),
      delegate_(std::move(delegate)) {
    memberSchemas_.reserve(4);
    try {
        _bootstrap();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here, after its statements. If the open itself failed, db_ is null and sqlite3_close_v2
        // does nothing.
        statementCache_.clear();
        instanceVersions_.reset();
        sqlite3_close_v2(db_);
        throw;
    }
}

ZULSQFile::~ZULSQFile() {
    // Statements first: a connection closes fully only after its statements are finalized.
    statementCache_.clear();
    instanceVersions_.reset();
    sqlite3_close_v2(db_);
}

// While this runs the depth is 1, so SQL inside _prepDatabase that meets SQLITE_READONLY and comes
// back here raises ZULSQBootstrapLoop instead of recursing without end.
void ZULSQFile::_bootstrap() {
    // Decremented only on success: after a failed bootstrap every later one raises.
    if (bootstrapDepth_.fetch_add(1) != 0)
        throw ZULSQException("ZULSQBootstrapLoop", "Attempt to create database failed.",
                             _makeErrorDictionary());
    // Cached statements are tied to the connection about to close; the next use of each text
    // prepares it again on the new one.
    statementCache_.clear();
    statementOrder_.clear();
    if (db_) {
        instanceVersions_.reset();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    _recreatePath();
    _createParentDirectory();
    _openDatabase();
    _prepDatabase();
    bootstrapDepth_.fetch_sub(1);
}

// The new template is kept, so a later reopen starts from it if the delegate then returns nullopt.
// During construction no shared_ptr owns the file yet, so newFileName must not call
// shared_from_this on it.
void ZULSQFile::_recreatePath() {
    if (auto delegate = delegate_.lock()) {
        if (auto next = delegate->newFileName(*this))
            pathTemplate_ = *next;
    }
    _newPath();
}

// Each %t becomes the local time, so a reopen in a later second moves to a new file, while a
// template without %t keeps its path. The stamp has 15 characters: eight digits, a dash and six
// digits, where 09:07:03 ends it as 090703.
void ZULSQFile::_newPath() {
    auto now = std::chrono::system_clock::to_time_t(platform::Clock::wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    path_ = replaceAll(pathTemplate_, "%t", stamp);
}

void ZULSQFile::_createParentDirectory() {
    if (path_ == ":memory:")
        return;
    std::string parent = parentOf(path_);
    if (parent.empty())
        return;
    // Failures are left to the open that follows, which reports them.
    for (int tries = 0; tries < kDirectoryTries; ++tries) {
        if (makeDirectories(parent))
            return;
        if (errno != EEXIST)
            return;
    }
}

void ZULSQFile::_openDatabase() {
    sqlite3* handle = nullptr;
    int code = sqlite3_open_v2(path_.c_str(), &handle, kOpenFlags, nullptr);
    // Set before the check because _makeErrorDictionary reads the error from db_, and SQLite
    // usually hands back a handle even when the open fails. That handle must still be closed, and
    // db_ cleared so that no later cleanup closes it twice.
    db_ = handle;
    if (code == SQLITE_OK)
        return;
    auto error = _makeErrorDictionary();
    sqlite3_close_v2(handle);
    db_ = nullptr;
    throw ZULSQException("ZULSQOpenDatabase", "Cannot open database for writing",
                         std::move(error));
}

void ZULSQFile::_prepDatabase() {
    executeSql("pragma journal_mode=wal");
    instanceVersions_ = std::make_unique<ZULSQKeyValueStore>(kVersionsStoreName);
    // No shared_ptr is passed: in the first bootstrap the constructor is still running, and
    // shared_from_this would throw.
    instanceVersions_->attach(this, nullptr);
    // The store records versions for itself too: its table is created first, then its own name is
    // looked up there. This must precede _addSchemas, which needs that table for the other
    // schemas.
    attachSchema(*instanceVersions_);
    _addSchemas();
}

// A reopen may land on an empty file, so the live schemas create and migrate their tables again.
// The loop walks a copy because a schema could call addSchema meanwhile and change memberSchemas_.
void ZULSQFile::_addSchemas() {
    std::erase_if(memberSchemas_, [](const auto& weak) { return weak.expired(); });
    auto members = memberSchemas_;
    for (auto& weak : members) {
        if (auto schema = weak.lock())
            attachSchema(*schema);
    }
}

// Reads the connection's latest error, so it must run before another SQLite call on db_ replaces
// it; queued work therefore builds it inside the same sync.
Dictionary ZULSQFile::_makeErrorDictionary() const {
    Dictionary error;
    int code = sqlite3_errcode(db_);
    error["SQLErrString"] = std::string(sqlite3_errstr(code));
    error["SQLErrMessage"] = std::string(sqlite3_errmsg(db_));
    error["SQLErrCode"] = code;
    return error;
}

int32_t ZULSQFile::_instanceVersion(const std::string& instanceName) {
    return instanceVersions_->getIntegerForKey(instanceName, 1);
}

void ZULSQFile::_setInstanceVersion(const std::string& instanceName, int32_t version) {
    instanceVersions_->setInteger(version, instanceName);
}

// The file holds schemas weakly, so the caller must keep one alive for a reopen to restore it.
// Adding it twice leaves a single entry but runs attachSchema again. It is listed before
// attachSchema, so a bootstrap set off by that call already includes it.
void ZULSQFile::addSchema(const std::shared_ptr<ZULSQSchema>& schema) {
    schema->attach(this, shared_from_this());
    std::erase_if(memberSchemas_, [](const auto& weak) { return weak.expired(); });
    bool known = std::any_of(memberSchemas_.begin(), memberSchemas_.end(),
                             [&](const auto& weak) { return weak.lock() == schema; });
    if (!known)
        memberSchemas_.push_back(schema);
    attachSchema(*schema);
}

// An unrecorded name counts as version 1. On a new file a schema at version 3 creates its tables,
// gets migrateFrom(1) and then has 3 stored, so migrateFrom must cope with tables that
// createTables has just made. Any difference migrates, a higher stored number included. The
// version is written last, so a migration that throws runs again at the next attach.
void ZULSQFile::attachSchema(ZULSQSchema& schema) {
    schema.createTables();
    std::string name = schema.instanceName();
    int32_t stored = _instanceVersion(name);
    int32_t current = schema.currentVersion();
    if (stored == current)
        return;
    schema.migrateFrom(stored);
    _setInstanceVersion(name, current);
}

int ZULSQFile::executeOnce(const std::string& sql, bool& statementFailed,
                           std::optional<Dictionary>& error) {
    int result = SQLITE_OK;
    q_->sync([&] {
        sqlite3_stmt* statement = nullptr;
        result = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        if (result == SQLITE_OK && statement) {
            int code = sqlite3_step(statement);
            result = isSuccess(code) ? SQLITE_OK : code;
            statementFailed = !isSuccess(code) && code != SQLITE_READONLY;
        }
        if (result != SQLITE_OK)
            error = _makeErrorDictionary();
        sqlite3_finalize(statement);
    });
    return result;
}

// Only SQLITE_READONLY leads to a reopen here; run blocks also reopen on SQLITE_ERROR and
// SQLITE_IOERR.
void ZULSQFile::executeSql(const std::string& sql) {
    bool statementFailed = false;
    std::optional<Dictionary> error;
    int result = executeOnce(sql, statementFailed, error);
    if (result == SQLITE_READONLY) {
        _bootstrap();
        error.reset();
        result = executeOnce(sql, statementFailed, error);
    }
    if (result == SQLITE_OK)
        return;
    if (statementFailed)
        throw ZULSQException("SQLExecuteError", "Error in executing SQL", std::move(error));
    throw ZULSQException("ZULSQExecuteSql", "Error parsing or executing SQL in executeSql:",
                         std::move(error));
}

// A hit leaves code as it was; null means that code holds the prepare failure. Eviction follows
// the order of preparation, not of use: with 50 held, the next one drops the oldest even if it has
// just run. A caller's shared_ptr keeps a dropped statement alive.
std::shared_ptr<ZULSQStatement> ZULSQFile::cachedStatement(const std::string& sql, int& code) {
    if (auto found = statementCache_.find(sql); found != statementCache_.end())
        return found->second;
    sqlite3_stmt* handle = nullptr;
    code = sqlite3_prepare_v2(db_, sql.c_str(), -1, &handle, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(handle);
        return nullptr;
    }
    ++statementsPrepared_;
    auto statement = std::make_shared<ZULSQStatement>(handle);
    if (statementCache_.size() >= kStatementCacheLimit) {
        statementCache_.erase(statementOrder_.front());
        statementOrder_.pop_front();
    }
    statementCache_[sql] = statement;
    statementOrder_.push_back(sql);
    return statement;
}

// work must fetch its statements anew on each call, as both callers do, because the bootstrap
// between the tries discards the old ones.
template <class Work>
void ZULSQFile::runWithRetry(Work work, const char* name, const char* reason) {
    int result = SQLITE_OK;
    std::optional<Dictionary> error;
    auto attempt = [&] {
        // An exception from work is carried out of the queue and rethrown on the caller's thread;
        // it ends the call without a reopen.
        std::exception_ptr thrown;
        error.reset();
        q_->sync([&] {
            try {
                result = work();
            } catch (...) {
                thrown = std::current_exception();
            }
            if (!thrown && !isSuccess(result))
                error = _makeErrorDictionary();
        });
        if (thrown)
            std::rethrow_exception(thrown);
    };
    attempt();
    if (reopensBlockRun(result)) {
        _bootstrap();
        attempt();
    }
    if (!isSuccess(result))
        throw ZULSQException(name, reason, std::move(error));
}

void ZULSQFile::parseSqlAndRun(const std::string& sql, const RunBlock& run) {
    auto work = [&]() -> int {
        int code = SQLITE_OK;
        auto statement = cachedStatement(sql, code);
        if (!statement)
            return code;
        statement->resetBindCursor();
        // Declared after statement and so destroyed before it, while the handle is still valid.
        StatementReset reset{{statement->parsed()}};
        return run(*statement);
    };
    runWithRetry(work, "ZULSQParse", "Error parsing or executing SQL in parseSql:andExecute:");
}

void ZULSQFile::parseMultipleSqlAndRun(const std::vector<std::string>& sql,
                                       const MultipleRunBlock& run) {
    auto work = [&]() -> int {
        // held owns the statements for the whole run, since preparing later texts can push earlier
        // ones out of the cache. Listing a text twice can give the same statement twice, with one
        // set of bindings.
        std::vector<std::shared_ptr<ZULSQStatement>> held;
        std::vector<ZULSQStatement*> statements;
        for (const auto& text : sql) {
            int code = SQLITE_OK;
            auto statement = cachedStatement(text, code);
            if (!statement)
                return code;
            held.push_back(statement);
        }
        StatementReset reset;
        for (auto& statement : held) {
            statement->resetBindCursor();
            statements.push_back(statement.get());
            reset.handles.push_back(statement->parsed());
        }
        return run(statements);
    };
    runWithRetry(work, "SQLParseError",
                 "Error parsing or executing SQL in parseMultipleSql:andExecute:");
}

// Uses the connection directly and tries no reopen, as a new connection would not carry the
// transaction. A throw passes through runWithRetry to the block's caller.
void ZULSQFile::runTransaction(const char* sql, const char* reason) {
    if (!q_->isCurrent())
        preconditionFailed(sql);
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ZULSQException("SQLTransactionError", reason, _makeErrorDictionary());
}

// The file does not end a transaction when a run block returns, so a block that begins must itself
// commit or roll back on each way out.
void ZULSQFile::begin() {
    runTransaction("BEGIN", "Error executing begin.");
}

void ZULSQFile::commit() {
    runTransaction("COMMIT", "Error executing commit.");
}

void ZULSQFile::rollback() {
    runTransaction("ROLLBACK", "Error executing rollback.");
}
