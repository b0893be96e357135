#include "containers/codesigning/QRVSQLiteDB.h"

#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/PropertyList.h"

#include <sqlite3.h>

namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::fs::FileURL;

static constexpr const char* kSchemaSQL =
    "PRAGMA journal_mode = WAL;PRAGMA foreign_keys = ON;PRAGMA auto_vacuum = FULL;CREATE TABLE IF "
    "NOT EXISTS code_signing_info(id INTEGER PRIMARY KEY AUTOINCREMENT,code_signing_id_text TEXT "
    "NOT NULL UNIQUE,invalid INTEGER NOT NULL DEFAULT 0,placeholder INTEGER NOT NULL DEFAULT "
    "0,registered_by_caller INTEGER NOT NULL DEFAULT 0,data_container_class INTEGER NOT NULL "
    "DEFAULT 0);CREATE TABLE IF NOT EXISTS code_signing_data(id INTEGER PRIMARY KEY "
    "AUTOINCREMENT,cs_info_id INTEGER NOT NULL UNIQUE,data BLOB NOT NULL,FOREIGN KEY(cs_info_id) "
    "REFERENCES code_signing_info(id) ON DELETE CASCADE);CREATE TABLE IF NOT EXISTS "
    "child_bundles(id INTEGER PRIMARY KEY AUTOINCREMENT,child_code_signing_id_text TEXT NOT NULL "
    "UNIQUE,parent_id INTEGER NOT NULL,FOREIGN KEY(parent_id) REFERENCES code_signing_info(id) ON "
    "DELETE CASCADE);CREATE INDEX IF NOT EXISTS code_signing_id_text_idx ON "
    "code_signing_info(code_signing_id_text);CREATE INDEX IF NOT EXISTS cs_info_id_idx ON "
    "code_signing_data(cs_info_id);CREATE INDEX IF NOT EXISTS parent_id_idx ON "
    "child_bundles(parent_id);";
static constexpr const char* kExclusiveSQL = "PRAGMA locking_mode = EXCLUSIVE;";
static constexpr const char* kUpdateSQL =
    "UPDATE code_signing_info SET invalid=?, placeholder=?, registered_by_caller=?, "
    "data_container_class=? WHERE code_signing_id_text=?;";
static constexpr const char* kInsertSQL =
    "INSERT INTO code_signing_info (invalid, placeholder, registered_by_caller, "
    "data_container_class, code_signing_id_text) VALUES (?, ?, ?, ?, ?);";
static constexpr const char* kInsertDataSQL =
    "INSERT OR REPLACE INTO code_signing_data (cs_info_id, data) SELECT id, ? FROM "
    "code_signing_info WHERE code_signing_id_text = ?;";
static constexpr const char* kInsertChildSQL =
    "INSERT OR REPLACE INTO child_bundles (parent_id, child_code_signing_id_text) SELECT id, ? "
    "FROM code_signing_info WHERE code_signing_id_text = ?;";
static constexpr const char* kDeleteSQL =
    "DELETE FROM code_signing_info WHERE code_signing_id_text=?;";
static constexpr const char* kInvalidateSQL =
    "UPDATE code_signing_info SET invalid=1 WHERE code_signing_id_text = ?;";
static constexpr const char* kSelectSQL =
    "SELECT code_signing_data.data, code_signing_info.invalid, code_signing_info.placeholder, "
    "code_signing_info.registered_by_caller, code_signing_info.data_container_class FROM "
    "code_signing_info, code_signing_data WHERE code_signing_info.id = "
    "code_signing_data.cs_info_id "
    "AND code_signing_info.code_signing_id_text = ?;";
static constexpr const char* kSelectAllSQL =
    "SELECT code_signing_data.data, code_signing_info.invalid, code_signing_info.placeholder, "
    "code_signing_info.registered_by_caller, code_signing_info.data_container_class, "
    "code_signing_info.code_signing_id_text FROM code_signing_info, code_signing_data WHERE "
    "code_signing_info.id = code_signing_data.cs_info_id;";
static constexpr const char* kSelectChildrenSQL =
    "SELECT child_bundles.child_code_signing_id_text FROM child_bundles, code_signing_info WHERE "
    "code_signing_info.code_signing_id_text = ? AND child_bundles.parent_id=code_signing_info.id;";

// An error of the daemon's domain; `log` 0 for the codes callers treat as answers (67, 68).
template <class... Args>
static Error dbError(const char* function, int line, int64_t code, const Error* underlying, int log,
                     const char* format, const Args&... args) {
    return QRVCreateError(function, line, kQRVErrorDomain, code, underlying, nullptr, log, format,
                          args...);
}

// A failed bind: the column's text, the value, the database and SQLite's message.
template <class V>
static Error bindError(const char* function, int line, sqlite3* db,
                       const platform::fs::FileURL& url, const char* format, const V& shown) {
    return dbError(function, line, kQRVErrorCodeSigningDatabase, nullptr, 1, format, shown,
                   url.path(), sqlite3_errmsg(db));
}

static bool hasCode(const Error& error, int64_t code) {
    return error.domain() == kQRVErrorDomain && error.code() == code;
}

static int bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

static std::string columnText(sqlite3_stmt* statement, int column) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, sqlite3_column_bytes(statement, column)) : std::string();
}

std::unique_ptr<QRVSQLiteDB> QRVSQLiteDB::initWithParentDirectoryURL(const FileURL& directory) {
    if (directory.isNull())
        return nullptr;
    const FileURL url = FileURL::fileURLWithPath(
        directory.URLByAppendingPathComponent("containers", true).path() + ".sqlite3");
    sqlite3* db = openDBWithURL(url);
    if (!db)
        return nullptr;
    return std::unique_ptr<QRVSQLiteDB>(new QRVSQLiteDB(db, url));
}

sqlite3* QRVSQLiteDB::openDBWithURL(const FileURL& url) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(url.path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "opening %@ failed: %s", url.path(),
               db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    if (sqlite3_exec(db, kSchemaSQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "table create for %@ failed: %s", url.path(),
               sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "opening %@", url.path());
    if (sqlite3_exec(db, kExclusiveSQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "enabling exclusive locking mode for %@ failed: %s", url.path(), sqlite3_errmsg(db));
    }
    return db;
}

QRVSQLiteDB::~QRVSQLiteDB() {
    closeDB();
}

void QRVSQLiteDB::closeDB() {
    if (!db_)
        return;
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "closing %@", url_.path());
    for (auto& [sql, statement] : statements_)
        finalize(statement);
    statements_.clear();
    readEntries_.clear();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "sqlite3_close for %@ failed: %d",
               url_.path(), rc);
    db_ = nullptr;
}

void QRVSQLiteDB::finalize(sqlite3_stmt* statement) {
    if (sqlite3_finalize(statement) != SQLITE_OK)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "sqlite3_finalize for %@ failed: %s",
               url_.path(), sqlite3_errmsg(db_));
}

// Statements are prepared once per connection, keyed by their SQL constant; a schema
// change under one makes sqlite prepare it again at its next step.
sqlite3_stmt* QRVSQLiteDB::prepared(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

// Ends the statement's use: no open read and no bound values are left behind.
void QRVSQLiteDB::release(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

Error QRVSQLiteDB::stepError(const char* function, int line) {
    return dbError(function, line, kQRVErrorCodeSigningDatabase, nullptr, 1,
                   "sqlite3_step for %@ failed: %s", url_.path(), sqlite3_errmsg(db_));
}

bool QRVSQLiteDB::_sqliteExec(const char* sql, Error* error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                            "%@ on %@ failed: %s", sql, url_.path(), sqlite3_errmsg(db_)));
    return false;
}

bool QRVSQLiteDB::_performTwoParameterQuery(const char* sql, const std::string& one,
                                            const std::string* two, int expectedChanges,
                                            Error* error) {
    sqlite3_stmt* statement = prepared(sql);
    if (!statement) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_prepare(insert) for %@ failed: %s", url_.path(),
                                sqlite3_errmsg(db_)));
        return false;
    }
    bool ok = true;
    for (auto [index, text] : {std::pair{1, &one}, std::pair{2, two}}) {
        if (!text || !ok)
            continue;
        if (bindText(statement, index, *text) != SQLITE_OK) {
            setError(error,
                     bindError(QRV_SITE, db_, url_,
                               "sqlite3_bind_text for identifier=%@ at %@ failed: %s", *text));
            ok = false;
        }
    }
    if (ok && sqlite3_step(statement) != SQLITE_DONE) {
        setError(error, stepError(QRV_SITE));
        ok = false;
    }
    const int changes = sqlite3_changes(db_);
    if (ok && expectedChanges != -1 && changes != expectedChanges) {
        setError(error, dbError(QRV_SITE, kQRVErrorUnexpectedRowCount, nullptr, 0,
                                "sqlite3_changes for %s in %@: %d, but expecting %d", sql,
                                url_.path(), changes, expectedChanges));
        ok = false;
    }
    release(statement);
    return ok;
}

bool QRVSQLiteDB::_performSingleParameterQuery(const char* sql, const std::string& text,
                                               int expectedChanges, Error* error) {
    return _performTwoParameterQuery(sql, text, nullptr, expectedChanges, error);
}

bool QRVSQLiteDB::_performInsertOrUpdateQuery(const char* sql, const QRVCodeSigningEntry& entry,
                                              const std::string& identifier, bool isUpdate,
                                              Error* error) {
    sqlite3_stmt* statement = prepared(sql);
    if (!statement) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_prepare(insert) for %@ failed: %s", url_.path(),
                                sqlite3_errmsg(db_)));
        return false;
    }
    const int invalid = entry.isInvalid();
    const int placeholder = entry.isPlaceholder();
    const int byCaller = entry.isRegisteredByCaller();
    const uint64_t dataClass = entry.dataContainerClass();
    // The column holds the low 32 bits of the class.
    const int storedClass = static_cast<int>(static_cast<uint32_t>(dataClass));
    const bool bound = [&] {
        if (sqlite3_bind_int(statement, 1, invalid) != SQLITE_OK) {
            setError(error, bindError(QRV_SITE, db_, url_,
                                      "sqlite3_bind_int for invalid=%d at %@ failed: %s", invalid));
            return false;
        }
        if (sqlite3_bind_int(statement, 2, placeholder) != SQLITE_OK) {
            setError(error, bindError(QRV_SITE, db_, url_,
                                      "sqlite3_bind_int for placeholder=%d at %@ failed: %s",
                                      placeholder));
            return false;
        }
        if (sqlite3_bind_int(statement, 3, byCaller) != SQLITE_OK) {
            setError(error,
                     bindError(QRV_SITE, db_, url_,
                               "sqlite3_bind_int for registered_by_caller=%d at %@ failed: %s",
                               byCaller));
            return false;
        }
        if (sqlite3_bind_int(statement, 4, storedClass) != SQLITE_OK) {
            setError(error,
                     bindError(QRV_SITE, db_, url_,
                               "sqlite3_bind_int for data_container_class=%llu at %@ failed: %s",
                               dataClass));
            return false;
        }
        if (bindText(statement, 5, identifier) != SQLITE_OK) {
            setError(error, bindError(QRV_SITE, db_, url_,
                                      "sqlite3_bind_text for code_signing_id=%@ at %@ failed: %s",
                                      identifier));
            return false;
        }
        return true;
    }();
    bool ok = bound;
    if (ok && sqlite3_step(statement) != SQLITE_DONE) {
        setError(error, stepError(QRV_SITE));
        ok = false;
    }
    const int changes = sqlite3_changes(db_);
    if (ok && isUpdate && changes != 1) {
        setError(error, dbError(QRV_SITE, kQRVErrorUnexpectedRowCount, nullptr, 0,
                                "sqlite3_changes for %s in %@: %d, but expecting 1", sql,
                                url_.path(), changes));
        ok = false;
    }
    release(statement);
    return ok;
}

bool QRVSQLiteDB::_insertCodeSigningInfo(const QRVCodeSigningEntry& entry,
                                         const std::string& identifier, Error* error) {
    Error updateError;
    if (_performInsertOrUpdateQuery(kUpdateSQL, entry, identifier, true, &updateError))
        return true;
    if (!hasCode(updateError, kQRVErrorUnexpectedRowCount)) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &updateError, 1,
                                "Error performing UPDATE operation for %@", identifier));
        return false;
    }
    Error insertError;
    if (_performInsertOrUpdateQuery(kInsertSQL, entry, identifier, false, &insertError))
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &insertError, 1,
                            "Error performing INSERT operation for %@", identifier));
    return false;
}

bool QRVSQLiteDB::_insertCodeSigningData(const QRVCodeSigningEntry& entry,
                                         const std::string& identifier, Error* error) {
    sqlite3_stmt* statement = prepared(kInsertDataSQL);
    if (!statement) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_prepare(insert) for %@ failed: %s", url_.path(),
                                sqlite3_errmsg(db_)));
        return false;
    }
    const Value info = entry.codeSigningInfo().value_or(Value());
    auto data = platform::writeBinaryPropertyList(info);
    bool ok = true;
    if (!data) {
        const Error underlying = data.error();
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &underlying, 1,
                                "Error creating JXData from code signing info: %@", info));
        ok = false;
    }
    if (ok && sqlite3_bind_blob64(statement, 1, data->data(), data->size(), SQLITE_TRANSIENT) !=
                  SQLITE_OK) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_bind_blob64 for codeSigningInfoData at %@ failed: %s",
                                url_.path(), sqlite3_errmsg(db_)));
        ok = false;
    }
    if (ok && bindText(statement, 2, identifier) != SQLITE_OK) {
        setError(error, bindError(QRV_SITE, db_, url_,
                                  "sqlite3_bind_text for code_signing_id_text=%@ at %@ failed: %s",
                                  identifier));
        ok = false;
    }
    if (ok && sqlite3_step(statement) != SQLITE_DONE) {
        setError(error, stepError(QRV_SITE));
        ok = false;
    }
    release(statement);
    return ok;
}

bool QRVSQLiteDB::_insertChildIdentifier(const std::string& child, const std::string& parent,
                                         Error* error) {
    return _performTwoParameterQuery(kInsertChildSQL, child, &parent, -1, error);
}

bool QRVSQLiteDB::rollBack(Error* error) {
    Error rollbackError;
    if (_sqliteExec("ROLLBACK;", &rollbackError))
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &rollbackError, 1,
                            "failed _sqliteExec rollback"));
    return false;
}

// A COMMIT that fails leaves the connection inside the transaction, and every later BEGIN
// would fail; so it is rolled back.
bool QRVSQLiteDB::commitOrRollBack(Error* error) {
    Error commitError;
    if (_sqliteExec("COMMIT;", &commitError))
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &commitError, 1,
                            "failed _sqliteExec commit"));
    if (sqlite3_get_autocommit(db_) == 0)
        rollBack(nullptr);
    return false;
}

bool QRVSQLiteDB::storeEntryRows(const QRVCodeSigningEntry& entry, const std::string& identifier,
                                 Error* error) {
    Error stepFailure;
    if (!_insertCodeSigningInfo(entry, identifier, &stepFailure) ||
        !_insertCodeSigningData(entry, identifier, &stepFailure)) {
        if (rollBack(error))
            setError(error, stepFailure);
        return false;
    }
    const Value* children =
        entry.childBundleIdentifiers() ? &*entry.childBundleIdentifiers() : nullptr;
    if (children && children->isArray()) {
        for (const Value& child : children->asArray()) {
            if (!child.isString())
                continue;
            Error childError;
            if (!_insertChildIdentifier(child.asString(), identifier, &childError))
                dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &childError, 1,
                        "Error performing INSERT operation for child %@", child);
        }
    }
    return commitOrRollBack(error);
}

bool QRVSQLiteDB::addCodeSigningEntry(const QRVCodeSigningEntry* entry,
                                      const std::string& identifier, Error* error) {
    if (!entry || identifier.empty()) {
        const std::string description = entry ? entry->description() : "(null)";
        setError(error, dbError(QRV_SITE, kQRVErrorInvalidArgument, nullptr, 1,
                                "codeSigningEntry %@ and identifier %@ cannot be nil", description,
                                identifier));
        return false;
    }
    Error beginError;
    if (!_sqliteExec("BEGIN;", &beginError)) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &beginError, 1,
                                "failed _sqliteExec begin"));
        return false;
    }
    try {
        return storeEntryRows(*entry, identifier, error);
    } catch (...) {
        setError(error, QRVErrorForCurrentException(QRV_SITE));
        if (sqlite3_get_autocommit(db_) == 0)
            rollBack(error);
        return false;
    }
}

QRVSQLiteDB::EntryPtr QRVSQLiteDB::_codeSigningEntryFromStatementRow(sqlite3_stmt* statement,
                                                                     Error* error) {
    const void* blob = sqlite3_column_blob(statement, 0);
    if (!blob) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "Failed to create code signing entry from statement row"));
        return nullptr;
    }
    const auto* bytes = static_cast<const uint8_t*>(blob);
    auto info = platform::readPropertyList({bytes, size_t(sqlite3_column_bytes(statement, 0))});
    if (!info || !info->isDictionary()) {
        const Error underlying(kQRVFoundationErrorDomain, kQRVFoundationFileReadCorruptError);
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &underlying, 1,
                                "Error formatting info data from DB"));
        return nullptr;
    }
    auto entry = std::make_shared<QRVCodeSigningEntry>(std::move(info->asDictionary()));
    entry->setInvalid(sqlite3_column_int(statement, 1) != 0);
    entry->setPlaceholder(sqlite3_column_int(statement, 2) != 0);
    entry->setRegisteredByCaller(sqlite3_column_int(statement, 3) != 0);
    // Stored as 32 bits, read back signed and widened with its sign.
    const int32_t storedClass = sqlite3_column_int(statement, 4);
    entry->setDataContainerClass(static_cast<uint64_t>(static_cast<int64_t>(storedClass)));
    return entry;
}

QRVSQLiteDB::EntryPtr
QRVSQLiteDB::_selectCodeSigningEntryWithIdentifier(const std::string& identifier, Error* error) {
    sqlite3_stmt* statement = prepared(kSelectSQL);
    if (!statement) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_prepare(select) for %@ failed: %s", url_.path(),
                                sqlite3_errmsg(db_)));
        return nullptr;
    }
    EntryPtr entry;
    if (bindText(statement, 1, identifier) != SQLITE_OK) {
        setError(error, bindError(QRV_SITE, db_, url_,
                                  "sqlite3_bind_text for code_signing_id_text=%@ at %@ failed: %s",
                                  identifier));
    } else {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            entry = _codeSigningEntryFromStatementRow(statement, error);
        else if (rc != SQLITE_DONE)
            setError(error, stepError(QRV_SITE));
    }
    release(statement);
    return entry;
}

int64_t QRVSQLiteDB::changeCount() const {
    return db_ ? sqlite3_total_changes64(db_) : -1;
}

// Every request asks for its caller's entry, and the answer only changes with a row: any
// statement of this connection that changes one (another connection cannot, the database is
// locked to this one) drops what was read.
std::unordered_map<std::string, QRVSQLiteDB::EntryPtr>* QRVSQLiteDB::readEntries() {
    constexpr size_t kMaxReadEntries = 4096;
    const int64_t changes = changeCount();
    if (changes != readEntriesChanges_ || readEntries_.size() >= kMaxReadEntries) {
        readEntries_.clear();
        readEntriesChanges_ = changes;
    }
    return db_ ? &readEntries_ : nullptr;
}

// A copy each time: callers change the entries they are given.
QRVSQLiteDB::EntryPtr QRVSQLiteDB::codeSigningEntryWithIdentifier(const std::string& identifier,
                                                                  Error* error) {
    auto* read = readEntries();
    if (read) {
        auto known = read->find(identifier);
        if (known != read->end() && known->second)
            return std::make_shared<QRVCodeSigningEntry>(*known->second);
        if (known != read->end()) {
            setError(error, dbError(QRV_SITE, kQRVErrorNoCodeSigningEntry, nullptr, 0,
                                    "Identifier: \"%@\" Not Found in DB", identifier));
            return nullptr;
        }
    }
    Error readError;
    EntryPtr entry = readCodeSigningEntry(identifier, &readError);
    if (read && (entry || hasCode(readError, kQRVErrorNoCodeSigningEntry)))
        (*read)[identifier] = entry ? std::make_shared<QRVCodeSigningEntry>(*entry) : nullptr;
    if (!entry)
        setError(error, readError);
    return entry;
}

QRVSQLiteDB::EntryPtr QRVSQLiteDB::readCodeSigningEntry(const std::string& identifier,
                                                        Error* error) {
    Error selectError;
    EntryPtr entry = _selectCodeSigningEntryWithIdentifier(identifier, &selectError);
    if (!entry) {
        if (selectError.domain().empty()) {
            setError(error, dbError(QRV_SITE, kQRVErrorNoCodeSigningEntry, nullptr, 0,
                                    "Identifier: \"%@\" Not Found in DB", identifier));
            return nullptr;
        }
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Error retrieving code signing entry: %@",
               selectError);
        setError(error, selectError);
        return nullptr;
    }
    Error childError;
    auto children = childIdentifiersForParentIdentifier(identifier, &childError);
    if (children) {
        platform::Array array(children->begin(), children->end());
        entry->setChildBundleIdentifiers(Value(std::move(array)));
        return entry;
    }
    if (hasCode(childError, kQRVErrorNoCodeSigningEntry))
        return entry;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Error retrieving childBundleIds: %@",
           childError);
    setError(error, childError);
    return nullptr;
}

std::optional<std::vector<std::string>>
QRVSQLiteDB::childIdentifiersForParentIdentifier(const std::string& identifier, Error* error) {
    sqlite3_stmt* statement = prepared(kSelectChildrenSQL);
    if (!statement) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                                "sqlite3_prepare(select) for %@ failed: %s", url_.path(),
                                sqlite3_errmsg(db_)));
        return std::nullopt;
    }
    if (bindText(statement, 1, identifier) != SQLITE_OK) {
        setError(error, bindError(QRV_SITE, db_, url_,
                                  "sqlite3_bind_text for code_signing_id_text=%@ at %@ failed: %s",
                                  identifier));
        release(statement);
        return std::nullopt;
    }
    std::vector<std::string> children;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
            children.push_back(columnText(statement, 0));
    }
    if (rc != SQLITE_DONE) {
        setError(error, stepError(QRV_SITE));
        release(statement);
        return std::nullopt;
    }
    release(statement);
    if (children.empty()) {
        setError(error,
                 dbError(QRV_SITE, kQRVErrorNoCodeSigningEntry, nullptr, 0,
                         "Children for parent identifier: \"%@\" Not Found in DB", identifier));
        return std::nullopt;
    }
    return children;
}

bool QRVSQLiteDB::_deleteCodeSigningWithIdentifier(const std::string& identifier, Error* error) {
    return _performSingleParameterQuery(kDeleteSQL, identifier, 1, error);
}

bool QRVSQLiteDB::deleteCodeSigningEntryWithIdentifier(const std::string& identifier,
                                                       Error* error) {
    if (identifier.empty()) {
        setError(error, dbError(QRV_SITE, kQRVErrorInvalidArgument, nullptr, 1,
                                "identifier %@ cannot be nil", identifier));
        return false;
    }
    Error deleteError;
    if (_deleteCodeSigningWithIdentifier(identifier, &deleteError))
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &deleteError, 1,
                            "failed to delete from code_signing_info"));
    return false;
}

bool QRVSQLiteDB::invalidateCodeSigningWithIdentifier(const std::string& identifier, Error* error) {
    Error updateError;
    if (_performSingleParameterQuery(kInvalidateSQL, identifier, -1, &updateError))
        return true;
    setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &updateError, 1,
                            "failed to invalidate identifier %@", identifier));
    return false;
}

bool QRVSQLiteDB::invalidateEach(const std::string& identifier,
                                 const std::vector<std::string>& list) {
    for (const std::string& element : list) {
        Error error;
        if (invalidateCodeSigningWithIdentifier(element, &error)) {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                   "Invalidating code signing info for %@ child: %@", identifier, element);
            continue;
        }
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to invalidate code signing info for %@ child %@ : %@", identifier, element,
               error);
    }
    return true;
}

bool QRVSQLiteDB::invalidateCodeSigningForIdentifierAndAllChildren(const std::string& identifier,
                                                                   Error* error) {
    Error childError;
    auto children = childIdentifiersForParentIdentifier(identifier, &childError);
    if (!children && !hasCode(childError, kQRVErrorNoCodeSigningEntry)) {
        setError(error,
                 dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &childError, 1,
                         "Error retrieving child bundles ids from DB with identifier %@ : %@",
                         identifier, childError));
        return false;
    }
    std::vector<std::string> list{identifier};
    if (children)
        list.insert(list.end(), children->begin(), children->end());
    Error beginError;
    if (!_sqliteExec("BEGIN;", &beginError)) {
        setError(error, dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &beginError, 1,
                                "failed _sqliteExec begin"));
        return false;
    }
    try {
        invalidateEach(identifier, list);
        return commitOrRollBack(error);
    } catch (...) {
        setError(error, QRVErrorForCurrentException(QRV_SITE));
        if (sqlite3_get_autocommit(db_) == 0)
            rollBack(error);
        return false;
    }
}

std::optional<Error>
QRVSQLiteDB::enumerateIdentifiersAndCodeSigningInfoUsingBlock(const EnumerationBlock& block) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, kSelectAllSQL, -1, &statement, nullptr) != SQLITE_OK) {
        return dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                       "sqlite3_prepare(select) for %@ failed: %s", url_.path(),
                       sqlite3_errmsg(db_));
    }
    std::optional<Error> lastError;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            lastError = stepError(QRV_SITE);
            break;
        }
        EntryPtr entry = _codeSigningEntryFromStatementRow(statement, nullptr);
        if (!entry)
            continue;
        if (sqlite3_column_type(statement, 5) == SQLITE_NULL) {
            dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, nullptr, 1,
                    "Error retrieving code_signing_id_text from DB");
            continue;
        }
        const std::string identifier = columnText(statement, 5);
        Error childError;
        auto children = childIdentifiersForParentIdentifier(identifier, &childError);
        if (children) {
            entry->setChildBundleIdentifiers(
                Value(platform::Array(children->begin(), children->end())));
        } else if (!hasCode(childError, kQRVErrorNoCodeSigningEntry)) {
            lastError = dbError(QRV_SITE, kQRVErrorCodeSigningDatabase, &childError, 1,
                                "Error retrieving childBundleIds: %@", childError);
            continue;
        }
        block(identifier, entry);
    }
    finalize(statement);
    return lastError;
}

} // namespace crated
