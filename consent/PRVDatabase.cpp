#include "consent/PRVDatabase.h"

#include "consent/PRVLog.h"
#include "platform/dispatch/Semaphore.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>

namespace grantd {

namespace fs = std::filesystem;

// The platform's "no data protection" open flag has no meaning to this SQLite. The daemon runs
// as root: a PRV.db that is a link is refused rather than followed.
static constexpr int kOpenFlags = (0x408006 & ~0x400000) | SQLITE_OPEN_NOFOLLOW;

static constexpr const char* kPragmas = "PRAGMA journal_mode=WAL;PRAGMA foreign_keys=ON;";
// Another process reading the file (or recovering its write-ahead log after a crash) holds a
// lock for moments: waited out rather than taken as a broken database for the whole run.
static constexpr int kBusyTimeoutMilliseconds = 5000;

static constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS admin (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO admin VALUES ('version', 9);"
    "CREATE TABLE IF NOT EXISTS policies (id INTEGER NOT NULL PRIMARY KEY, bundle_id TEXT NOT "
    "NULL, uuid TEXT NOT NULL, display TEXT NOT NULL, UNIQUE (bundle_id, uuid));"
    "CREATE TABLE IF NOT EXISTS active_policy (client TEXT NOT NULL, client_type INTEGER NOT "
    "NULL, policy_id INTEGER NOT NULL, PRIMARY KEY (client, client_type), FOREIGN KEY "
    "(policy_id) REFERENCES policies(id) ON DELETE CASCADE ON UPDATE CASCADE);"
    "CREATE INDEX IF NOT EXISTS active_policy_id ON active_policy(policy_id);"
    "CREATE TABLE IF NOT EXISTS access (service TEXT NOT NULL, client TEXT NOT NULL, "
    "client_type INTEGER NOT NULL, allowed INTEGER NOT NULL, prompt_count INTEGER NOT NULL, "
    "csreq BLOB, policy_id INTEGER, PRIMARY KEY (service, client, client_type), FOREIGN KEY "
    "(policy_id) REFERENCES policies(id) ON DELETE CASCADE ON UPDATE CASCADE);"
    "CREATE TABLE IF NOT EXISTS access_times (service TEXT NOT NULL, client TEXT NOT NULL, "
    "client_type INTEGER NOT NULL, last_used_time INTEGER NOT NULL, policy_id INTEGER, PRIMARY "
    "KEY (service, client, client_type), FOREIGN KEY (policy_id) REFERENCES policies(id) ON "
    "DELETE CASCADE ON UPDATE CASCADE);"
    "CREATE TABLE IF NOT EXISTS access_overrides (service TEXT NOT NULL PRIMARY KEY);";

static constexpr const char* kRebuildAccess =
    "CREATE TABLE NEW_access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER "
    "NOT NULL, allowed INTEGER NOT NULL, prompt_count INTEGER NOT NULL, csreq BLOB, policy_id "
    "INTEGER, PRIMARY KEY (service, client, client_type), FOREIGN KEY (policy_id) REFERENCES "
    "policies(id) ON DELETE CASCADE ON UPDATE CASCADE);"
    "INSERT INTO NEW_access SELECT service, client, client_type, allowed, prompt_count, csreq, "
    "NULL FROM access;"
    "DROP TABLE access;"
    "ALTER TABLE NEW_access RENAME TO access;"
    "CREATE TABLE NEW_access_times (service TEXT NOT NULL, client TEXT NOT NULL, client_type "
    "INTEGER NOT NULL, last_used_time INTEGER NOT NULL, policy_id INTEGER, PRIMARY KEY "
    "(service, client, client_type), FOREIGN KEY (policy_id) REFERENCES policies(id) ON DELETE "
    "CASCADE ON UPDATE CASCADE);"
    "INSERT INTO NEW_access_times SELECT service, client, client_type, last_used_time, NULL FROM "
    "access_times;"
    "DROP TABLE access_times;"
    "ALTER TABLE NEW_access_times RENAME TO access_times;";

PRVDatabase::PRVDatabase(std::string directory, std::shared_ptr<platform::dispatch::Queue> queue,
                         Notifier accessChanged)
    : directory_(std::move(directory)), queue_(std::move(queue)),
      accessChanged_(std::move(accessChanged)) {}

PRVDatabase::~PRVDatabase() {
    if (db_)
        sqlite3_close_v2(db_);
}

std::string PRVDatabase::copy_db_directory() {
    const char* home = std::getenv("HOME");
    if (!home)
        std::abort();
    return std::string(home) + "/" + "Library/PRV";
}

std::string PRVDatabase::filePath() const {
    return directory_ + "/PRV.db";
}

void PRVDatabase::notify_access_changed() const {
    if (accessChanged_)
        accessChanged_();
}

// Whether the path is a directory itself, not a link to one.
static bool isRealDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkpath with mode 0700: 0 when made, EEXIST when it was there, else the errno. A link in the
// directory's place is refused: the wipe must never empty where it points.
static int makePath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? EEXIST : S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    std::string partial;
    for (const auto& component : fs::path(path)) {
        partial = (fs::path(partial) / component).string();
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// The directory's contents go; the directory stays. Links are removed, never followed.
bool PRVDatabase::wipeDirectory() const {
    if (!isRealDirectory(directory_))
        return false;
    std::error_code ec;
    bool ok = true;
    for (const auto& entry : fs::directory_iterator(directory_, ec)) {
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        ok = ok && !removeError;
    }
    return ok && !ec;
}

void PRVDatabase::closeHandle() {
    // A kept statement still stepping in an outer caller is finalized by that caller.
    for (auto& [sql, kept] : statements_)
        if (!kept.inUse)
            sqlite3_finalize(kept.statement);
    statements_.clear();
    // close_v2: a statement still stepping in an outer caller keeps the connection alive until
    // it is finalized, rather than leaking it open behind a null pointer.
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    ++generation_;
}

void PRVDatabase::db_error(bool fatal, int line) {
    const char* message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    std::string text =
        std::string("database error: ") + message + " (" + std::to_string(line) + ")";
    PRVLog().error("%{public}s%s", text, fatal ? " aborting..." : "");
    int code = db_ ? sqlite3_errcode(db_) : SQLITE_OK;
    closeHandle();
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        wipeDirectory();
    if (fatal) {
        runWillShutdown();
        std::abort();
    }
}

void PRVDatabase::setWillShutdown(Notifier willShutdown, platform::Clock::Duration bound) {
    willShutdown_ = std::move(willShutdown);
    willShutdownBound_ = bound;
}

void PRVDatabase::runWillShutdown() const {
    if (!willShutdown_)
        return;
    auto done = std::make_shared<platform::dispatch::Semaphore>();
    platform::dispatch::globalQueue()->async([hook = willShutdown_, done] {
        hook();
        done->signal();
    });
    if (!done->wait(willShutdownBound_))
        PRVLog().error("willShutdown did not finish in time; aborting anyway");
}

int PRVDatabase::execStep(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return 0;
    db_error(false, __LINE__);
    return 1;
}

int PRVDatabase::recreateAfterWipe(int version) {
    PRVLog().notice("Downgrading database from version %d to %s", version, "9");
    closeHandle();
    int result = 1;
    if (wipeDirectory()) {
        result = db_open();
    } else {
        PRVLog().error("Failed to remove old database");
        openFailed_ = true;
    }
    notify_access_changed();
    return result;
}

// The steps of `version` and of every version after it, then the version update.
int PRVDatabase::migrate(int version) {
    if (version <= 3) {
        if (execStep("DROP TABLE access; DROP TABLE access_times; DROP TABLE access_overrides;") ||
            execStep(kSchema))
            return 1;
        notify_access_changed();
    } else {
        if (version <= 4 && execStep("ALTER TABLE access ADD COLUMN csreq BLOB"))
            return 1;
        if (version <= 5 && execStep("DELETE FROM access_times"))
            return 1;
        if (version <= 6) {
            if (execStep("DELETE FROM access WHERE service = 'kPRVServicePhotos' AND allowed = 0"))
                return 1;
            notify_access_changed();
        }
        if (version <= 7 && execStep(kRebuildAccess))
            return 1;
        if (execStep("DELETE FROM access WHERE ( service = 'kPRVServicePhotos' or service = "
                     "'kPRVServicePhotosAdd' )"))
            return 1;
        notify_access_changed();
    }
    PRVLog().notice("Upgrading database from version %d to %s", version, "9");
    return execStep("UPDATE admin SET value = 9 WHERE key = 'version'");
}

int PRVDatabase::db_open() {
    if (openFailed_)
        return 1;
    int made = makePath(directory_);
    if (made != 0 && made != EEXIST) {
        PRVLog().error("Failed to create %{public}s (%d)", directory_, made);
        openFailed_ = true;
        return 1;
    }
    std::string path = filePath();
    if (sqlite3_open_v2(path.c_str(), &db_, kOpenFlags, nullptr) != SQLITE_OK) {
        PRVLog().error("Failed to open database: %{public}s",
                       db_ ? sqlite3_errmsg(db_) : "allocation failed");
        closeHandle();
        openFailed_ = true;
        return 1;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    int result = 1;
    if (execStep(kPragmas) == 0 && execStep("BEGIN") == 0 && execStep(kSchema) == 0) {
        int version = -1;
        int read = evalHere("SELECT value FROM admin WHERE key = 'version'", nullptr,
                            [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
        if (read == 0) {
            PRVLog().info("using database: %{public}s, version: %d", path, version);
            if (version == 0 || version > kPRVSchemaVersion)
                return recreateAfterWipe(version);
            if (version == kPRVSchemaVersion || migrate(version) == 0)
                result = execStep("COMMIT");
        }
    }
    if (result != 0) {
        openFailed_ = true;
        closeHandle();
    }
    return result;
}

// A statement is compiled once per connection and kept; one that is already stepping (a step
// block running the same SQL) is compiled afresh for the inner call.
sqlite3_stmt* PRVDatabase::statementFor(const char* sql, KeptStatement** kept) {
    *kept = nullptr;
    auto it = statements_.find(sql);
    if (it != statements_.end() && !it->second.inUse) {
        it->second.inUse = true;
        *kept = &it->second;
        return it->second.statement;
    }
    const bool keep = it == statements_.end();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement,
                           nullptr) != SQLITE_OK)
        return nullptr;
    if (keep)
        *kept = &(statements_[sql] = KeptStatement{statement, true});
    return statement;
}

void PRVDatabase::doneWith(sqlite3_stmt* statement, KeptStatement* kept, bool closed) {
    if (closed || !kept) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    kept->inUse = false;
}

int PRVDatabase::evalHere(const char* sql, const BindBlock& bind, const StepBlock& step) {
    if (!db_ && db_open() != 0)
        return 1;
    KeptStatement* kept = nullptr;
    sqlite3_stmt* statement = statementFor(sql, &kept);
    if (!statement) {
        db_error(false, 0);
        return 1;
    }
    uint64_t generation = generation_;
    if (bind)
        bind(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (step)
            step(statement);
        if (generation != generation_)
            break; // a statement of the step block failed and closed the connection
    }
    doneWith(statement, kept, generation != generation_);
    if (generation != generation_)
        return 1;
    if (rc != SQLITE_DONE) {
        db_error(false, 0);
        return 1;
    }
    return 0;
}

int PRVDatabase::db_eval(const char* sql, const BindBlock& bind, const StepBlock& step,
                         int onQueue) {
    if (onQueue == 1 || queue_->isCurrent())
        return evalHere(sql, bind, step);
    int result = 1;
    queue_->sync([&] { result = evalHere(sql, bind, step); });
    return result;
}

int PRVDatabase::db_transaction(const TransactionBlock& block) {
    int result = 1;
    queue_->sync([&] {
        if (evalHere("BEGIN", nullptr, nullptr) != 0)
            return;
        uint64_t generation = generation_;
        if (block() != 0) {
            // A block may fail without a database error: its work must not stay pending.
            if (db_ && generation == generation_)
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
        result = evalHere("END", nullptr, nullptr);
    });
    return result;
}

int PRVDatabase::db_read(const TransactionBlock& block) {
    int result = 1;
    queue_->sync([&] {
        if (evalHere("BEGIN", nullptr, nullptr) != 0)
            return;
        uint64_t generation = generation_;
        result = block();
        // Nothing was written: what was read stands even if the end fails.
        if (db_ && generation == generation_)
            evalHere("END", nullptr, nullptr);
    });
    return result;
}

int PRVDatabase::set_service_override(const char* service, bool set) {
    const char* sql = set ? "INSERT OR IGNORE INTO access_overrides VALUES (?)"
                          : "DELETE FROM access_overrides WHERE service = ?";
    std::string name = service ? service : "";
    int result = db_eval(
        sql, [&](sqlite3_stmt* s) { bindText(s, 1, name); }, nullptr, 0);
    if (result == 0)
        notify_access_changed();
    return result;
}

void PRVDatabase::bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    if (sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        db_error(true, __LINE__);
}

void PRVDatabase::bindInt(sqlite3_stmt* statement, int index, int value) {
    if (sqlite3_bind_int(statement, index, value) != SQLITE_OK)
        db_error(true, __LINE__);
}

void PRVDatabase::bindInt64(sqlite3_stmt* statement, int index, int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK)
        db_error(true, __LINE__);
}

void PRVDatabase::bindNull(sqlite3_stmt* statement, int index) {
    if (sqlite3_bind_null(statement, index) != SQLITE_OK)
        db_error(true, __LINE__);
}

void PRVDatabase::close() {
    queue_->sync([&] { closeHandle(); });
}

} // namespace grantd
