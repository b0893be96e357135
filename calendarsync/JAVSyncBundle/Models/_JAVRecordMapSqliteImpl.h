#pragma once

#include "calendarsync/JAVSyncBundle/Models/_JAVRecordMapImpl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One row of the record map.
struct _JAVRecordMapSqliteRecord {
    int64_t rowID = 0;
    int32_t entityType = 0;
    int64_t entityRowID = 0;
    std::string UUID;
};

// The record map over SQLite ("RecordMap.db", write-ahead journal). A transaction is always
// open: commit() makes everything since the previous commit durable and opens the next one,
// reset() drops it. Without a path it uses SQLite's private temporary database. A file that
// cannot be opened leaves a map that finds nothing and counts 2147483647.
class _JAVRecordMapSqliteImpl final : public _JAVRecordMapImpl {
public:
    explicit _JAVRecordMapSqliteImpl(std::optional<std::string> path);
    ~_JAVRecordMapSqliteImpl() override;

    std::optional<std::string> identifierForRecordID(const CalRecordIDRef& recordID) override;
    void setIdentifier(const std::optional<std::string>& identifier,
                       const CalRecordIDRef& recordID) override;
    // A chunk of kUpsertsAtOnce mappings a statement; a short last chunk names its last mapping
    // again, which sets the same identifier twice.
    void setIdentifiers(const std::vector<JAVRecordMapping>& mappings) override;
    void deleteIdentifierForRecordID(const CalRecordIDRef& recordID) override;
    bool commit(platform::Error* error) override;
    void reset() override;
    void removeAllRecords() override;
    uint32_t count() override;

private:
    void insertTableIfNeeded();
    void prepareStatements();
    void _beginTransaction();
    std::optional<_JAVRecordMapSqliteRecord> recordForRecordID(const CalRecordIDRef& recordID);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* selectRecord_ = nullptr;
    sqlite3_stmt* updateRecord_ = nullptr;
    sqlite3_stmt* insertRecord_ = nullptr;
    sqlite3_stmt* deleteRecord_ = nullptr;
    sqlite3_stmt* upsertRecord_ = nullptr;
    static constexpr size_t kUpsertsAtOnce = 64;
    sqlite3_stmt* upsertRecords_ = nullptr; // kUpsertsAtOnce rows
};
