#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/Queue.h"

#include <memory>
#include <string>

class JAVEnvironment;
class JAVEventStore;

// Watches the calendar database for local changes. So far only what its creation does: the
// database learns the pairing's client name and registers it for persistent change tracking.
class JAVChangeObserver {
public:
    static constexpr const char* kClientNameFormat = "com.velbin.agendakitsync.changeobserver.%@";
    static constexpr const char* kSequenceKey =
        "com.velbin.agendakitsync.changeobserver.sequencenumber";

    // A null queue means the main queue.
    static std::shared_ptr<JAVChangeObserver>
    initWithDatabase(const CalDatabaseRef& database,
                     std::shared_ptr<platform::dispatch::Queue> queue,
                     const std::weak_ptr<JAVEnvironment>& environment);

    void setWeakDatabaseController(const std::weak_ptr<JAVEventStore>& controller);
    std::shared_ptr<JAVEventStore> weakDatabaseController() const;
    std::shared_ptr<JAVEventStore> databaseController() const { return weakDatabaseController(); }

    // Made once, from the pairing identifier.
    const std::string& clientName();
    const std::string& sequenceKey() const { return sequenceKey_; }
    int syncState() const { return syncState_; }

private:
    JAVChangeObserver(CalDatabaseRef database, std::shared_ptr<platform::dispatch::Queue> queue,
                      std::weak_ptr<JAVEnvironment> environment);

    CalDatabaseRef database_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::dispatch::Queue> keyQueue_;
    std::string clientName_; // on keyQueue_
    std::string sequenceKey_ = kSequenceKey;
    int syncState_ = 0;
    std::weak_ptr<JAVEnvironment> environment_;
    std::weak_ptr<JAVEventStore> weakDatabaseController_;
};
