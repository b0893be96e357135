#pragma once

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The code-signing entries of every identifier in "containers.sqlite3": a row of flags, the
// info dictionary as a binary property list, and a row per child bundle. No lock of its own;
// the mapping's database lock serialises its callers. Every statement binds its values; the
// ones used per request stay prepared until the connection closes.
namespace crated {

class QRVCodeSigningEntry;

class QRVSQLiteDB {
public:
    using EntryPtr = std::shared_ptr<QRVCodeSigningEntry>;
    using EnumerationBlock =
        std::function<void(const std::string& identifier, const EntryPtr& entry)>;

    // "containers.sqlite3" in the directory; null when the URL is null or the open fails.
    static std::unique_ptr<QRVSQLiteDB>
    initWithParentDirectoryURL(const platform::fs::FileURL& directory);
    // The connection with the schema in place, or null (logged).
    static sqlite3* openDBWithURL(const platform::fs::FileURL& url);

    ~QRVSQLiteDB();
    QRVSQLiteDB(const QRVSQLiteDB&) = delete;
    QRVSQLiteDB& operator=(const QRVSQLiteDB&) = delete;

    void closeDB();
    const platform::fs::FileURL& url() const { return url_; }
    // Rows this connection changed since it opened (-1 once closed): the database is locked
    // to it, so an unchanged count means unchanged contents.
    int64_t changeCount() const;

    // Insert or update, with the blob and child rows, in one transaction.
    bool addCodeSigningEntry(const QRVCodeSigningEntry* entry, const std::string& identifier,
                             platform::Error* error);
    // The entry with its children, or null: 67 when there is none.
    EntryPtr codeSigningEntryWithIdentifier(const std::string& identifier, platform::Error* error);
    // True when exactly one row went; else 66 wrapping the statement's error.
    bool deleteCodeSigningEntryWithIdentifier(const std::string& identifier,
                                              platform::Error* error);
    // An identifier without a row succeeds.
    bool invalidateCodeSigningWithIdentifier(const std::string& identifier, platform::Error* error);
    bool invalidateCodeSigningForIdentifierAndAllChildren(const std::string& identifier,
                                                          platform::Error* error);
    // The block may run statements of its own. Returns the last error met, or none.
    std::optional<platform::Error>
    enumerateIdentifiersAndCodeSigningInfoUsingBlock(const EnumerationBlock& block);
    // In row order; 67 when there are none.
    std::optional<std::vector<std::string>>
    childIdentifiersForParentIdentifier(const std::string& identifier, platform::Error* error);

    // Tests: the connection itself (the file stays locked to it).
    sqlite3* connectionForTesting() const { return db_; }

private:
    QRVSQLiteDB(sqlite3* db, platform::fs::FileURL url) : db_(db), url_(std::move(url)) {}

    bool _sqliteExec(const char* sql, platform::Error* error);
    bool _performTwoParameterQuery(const char* sql, const std::string& one, const std::string* two,
                                   int expectedChanges, platform::Error* error);
    bool _performSingleParameterQuery(const char* sql, const std::string& text, int expectedChanges,
                                      platform::Error* error);
    bool _performInsertOrUpdateQuery(const char* sql, const QRVCodeSigningEntry& entry,
                                     const std::string& identifier, bool isUpdate,
                                     platform::Error* error);
    bool _insertCodeSigningInfo(const QRVCodeSigningEntry& entry, const std::string& identifier,
                                platform::Error* error);
    bool _insertCodeSigningData(const QRVCodeSigningEntry& entry, const std::string& identifier,
                                platform::Error* error);
    bool _insertChildIdentifier(const std::string& child, const std::string& parent,
                                platform::Error* error);
    bool _deleteCodeSigningWithIdentifier(const std::string& identifier, platform::Error* error);
    EntryPtr _selectCodeSigningEntryWithIdentifier(const std::string& identifier,
                                                   platform::Error* error);
    EntryPtr _codeSigningEntryFromStatementRow(sqlite3_stmt* statement, platform::Error* error);
    EntryPtr readCodeSigningEntry(const std::string& identifier, platform::Error* error);
    // The entries read since the connection last changed a row (null: none in the database).
    std::unordered_map<std::string, EntryPtr>* readEntries();
    bool storeEntryRows(const QRVCodeSigningEntry& entry, const std::string& identifier,
                        platform::Error* error);
    bool invalidateEach(const std::string& identifier, const std::vector<std::string>& list);
    bool commitOrRollBack(platform::Error* error);
    bool rollBack(platform::Error* error);
    void finalize(sqlite3_stmt* statement);
    sqlite3_stmt* prepared(const char* sql);
    void release(sqlite3_stmt* statement);
    platform::Error stepError(const char* function, int line);

    sqlite3* db_ = nullptr;
    platform::fs::FileURL url_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    std::unordered_map<std::string, EntryPtr> readEntries_;
    int64_t readEntriesChanges_ = -1; // the connection's change count they were read at
};

} // namespace crated
