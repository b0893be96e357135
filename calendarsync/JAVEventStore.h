#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class JAVChangeObserver;
class JAVEnvironment;
class JAVRecordMap;
class JAVSeenMap;

// Posted, and delivered at once, before every save of the calendar database.
inline constexpr const char* JAVAgendakitSyncIsSaving = "JAVAgendakitSyncIsSaving";

// Kernel trace points around a save.
inline constexpr uint32_t kJAVTraceSaveBegin = 0x2BBF000C;
inline constexpr uint32_t kJAVTraceSaveEnd = 0x2BBF0010;

// The daemon's one owner of a calendar-database handle. Update sessions, saves and removals
// run on `queue`; idle blocks run on their own queue, which an open update session keeps
// suspended, so reads for sending never overlap writes. It also keeps the row mapping: the
// record-map entry tying each database record to the identifier the phone knows.
//
// Waits go one way: `queue` waits for a running idle block to finish (outermost
// _beginUpdates), never the other way round, so an idle block must not begin updates.
class JAVEventStore : public std::enable_shared_from_this<JAVEventStore> {
public:
    using IdleBlock = std::function<void(double secondsWaited)>;

    static std::shared_ptr<JAVEventStore>
    initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment);
    // A null database opens the calendar file.
    static std::shared_ptr<JAVEventStore>
    initWithDatabase(const CalDatabaseRef& database,
                     const std::shared_ptr<JAVEnvironment>& environment);
    ~JAVEventStore();

    const CalDatabaseRef& database() const { return database_; }
    std::shared_ptr<JAVRecordMap> recordMap() const;
    std::shared_ptr<JAVSeenMap> seenMap() const;
    std::shared_ptr<JAVChangeObserver> changeObserver() const { return changeObserver_; }
    void setChangeObserver(std::shared_ptr<JAVChangeObserver> observer);
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    int32_t updateCount() const { return updateCount_.load(); }

    // Update sessions: synchronously on `queue`; the underscored forms run on it.
    void beginUpdates(bool needsSave);
    void endUpdates();
    void _beginUpdates(bool needsSave);
    void _endUpdates();
    void performBlockWhenDatabaseNotInUse(IdleBlock block);
    // Must not be called on `queue`.
    void saveDatabaseIfNeeded();
    void _saveDatabaseIfNeeded();
    void _commitChanges();
    // Deletes all synced data, asynchronously on `queue`.
    void removeAllItems();
    // Waits until everything queued on `queue` before the call has run.
    void _flushQueue();

    // Removal operations: drop the row mapping, then the entity.
    void deleteStore(const CalStoreRef& store);
    void deleteCalendar(const CalCalendarRef& calendar);
    void deleteEvent(const CalEventRef& event);
    void deleteTask(const CalTaskRef& task);

    // Row mapping.
    std::optional<std::string> _compoundIdentifierForEntity(const CalEntityRef& entity) const;
    void _updateRowMappingForEntity(const CalEntityRef& entity);
    bool _hasRowMappingForEntity(const CalEntityRef& entity) const;
    bool hasRowMappingForEntity(const CalEntityRef& entity) const;
    std::optional<std::string> _identifierInRowMapping(const CalEntityRef& entity) const;
    std::optional<std::string>
    identifierInRowMappingForEventOrTask(const CalEntityRef& entity) const;
    std::optional<std::string>
    calendarIdentifierInRowMappingForEventOrTask(const CalEntityRef& entity) const;
    std::optional<std::string> identifierInRowMappingForRecordIDRef(const CalRecordIDRef& id) const;
    std::optional<std::string>
    calendarIdentifierInRowMappingForRecordIDRef(const CalRecordIDRef& id) const;
    void _removeIdentifierForDeletedEntity(const CalEntityRef& entity);
    void removeIdentifiersForDeletedRecordIDs(const std::vector<CalRecordIDRef>& recordIDs);
    void commitRecordMap();
    void _commitPendingRecordMapChanges();
    void purgeRecordMap();
    // On `queue`: mapped after the next successful save.
    void _didCreateEntity(const CalEntityRef& entity);
    void sweepSeenMap();

    // The defaults for new tasks and events, each null when it is the default local calendar.
    // Nothing happens without a place for the task calendar.
    void _getDefaultTaskCalendar(CalCalendarRef* task, CalCalendarRef* event) const;

    // Only for an entity mapping pass (of the outgoing selection).
    std::map<std::string, std::set<std::string>>& syncedEntityUniqueIdentifiers() {
        return syncedEntityUniqueIdentifiers_;
    }

private:
    JAVEventStore(CalDatabaseRef database, std::weak_ptr<JAVEnvironment> environment);
    void removeDeletableCalendars();
    void removeDeletableStores();
    void removeAllRecordsInCalendar(const CalCalendarRef& calendar);
    std::optional<std::string> mappedPart(const std::optional<std::string>& mapping, int entityType,
                                          size_t part) const;

    CalDatabaseRef database_;
    std::atomic<int32_t> updateCount_{0};
    std::atomic<uint32_t> databaseNeedsSave_{0};
    std::vector<CalEntityRef> createdEntities_; // on queue_
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::dispatch::Queue> idleBlockQueue_;
    std::map<std::string, std::set<std::string>> syncedEntityUniqueIdentifiers_;
    std::weak_ptr<JAVEnvironment> environment_;
    std::shared_ptr<JAVChangeObserver> changeObserver_;
};
