#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JAVDatabaseFileManager;

// An identifier and the record it names.
using JAVRecordMapping = std::pair<std::optional<std::string>, CalRecordIDRef>;

class _JAVRecordMapImpl;

// Ties each calendar-database record to the identifier the phone knows it by. Every call runs
// its operation under the map's lock on the caller's thread: callers set one row at a time,
// thousands in a sync, and a hand-off to another thread per row would cost more than the row.
class JAVRecordMap {
public:
    static constexpr const char* kFileName = "RecordMap.db";

    static std::shared_ptr<JAVRecordMap>
    initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager);
    // On a file of the caller's choosing; none is the private temporary database.
    static std::shared_ptr<JAVRecordMap> initWithPath(const std::optional<std::string>& path);
    ~JAVRecordMap();

    std::optional<std::string> identifierForRecordID(const CalRecordIDRef& recordID);
    void setIdentifier(const std::optional<std::string>& identifier,
                       const CalRecordIDRef& recordID);
    // Each as setIdentifier() sets it, in order, under one hold of the lock: a save maps the
    // records it made together, and the file takes them a chunk a statement.
    void setIdentifiers(const std::vector<JAVRecordMapping>& mappings);
    // Whether the identifier stored for the record is `identifier`.
    bool isIdentifierPresent(const std::optional<std::string>& identifier,
                             const CalRecordIDRef& recordID);
    void deleteIdentifierForRecordID(const CalRecordIDRef& recordID);
    bool commit(platform::Error* error = nullptr);
    void reset();
    void removeAllRecords();
    uint32_t count();

private:
    explicit JAVRecordMap(std::unique_ptr<_JAVRecordMapImpl> impl);

    std::mutex mutex_;
    std::unique_ptr<_JAVRecordMapImpl> impl_; // under mutex_
};
