#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class JAVDatabaseFileManager;
struct sqlite3;
struct sqlite3_stmt;

// Which invitations the wearer has been shown, with the event's start, end and location at
// that moment, so that one is raised again only when one of them changes ("SeenMap.db").
// The connection is used only on the map's serial queue; the writes are queued and return.
class JAVSeenMap : public std::enable_shared_from_this<JAVSeenMap> {
public:
    static constexpr const char* kFileName = "SeenMap.db";

    // Null when the file cannot be opened or its statements cannot be prepared.
    static std::shared_ptr<JAVSeenMap>
    initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager);
    static std::shared_ptr<JAVSeenMap> initWithPath(const std::optional<std::string>& path);
    ~JAVSeenMap();

    bool shouldShowInvite(const CalEventRef& event, const std::string& uuid);
    void didShowInvite(const CalEventRef& event, const std::string& uuid);
    void deleteInviteByUUID(const std::string& uuid);
    void sweep();
    // Waits until every write queued before the call is done. Not on the map's queue.
    void flush();

    const std::optional<std::string>& dbFilename() const { return dbFilename_; }

private:
    explicit JAVSeenMap(std::optional<std::string> path);
    bool _createDb();
    bool _prepareStatements();
    bool _executeSql(const char* sql);
    void queueWrite(std::function<void()> work);

    std::shared_ptr<platform::dispatch::Queue> dbQueue_;
    sqlite3* dbConn_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* fetch_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* sweep_ = nullptr;
    std::optional<std::string> dbFilename_;
};
