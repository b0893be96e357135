#pragma once

#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AGEvent;
class AGEventStore;
class CalDatabaseReadSnapshot;
class JAVCalendarWrapper;
class JAVChangeArray;
class JAVChangeObserver;
class JAVChangeSet;
class JAVDeletionWrapper;
class JAVEnvironment;
class JAVICSWrapper;
class JAVICSWrapperMetadata;
class JAVStoreWrapper;
class JAVSeenMap;
class JAVSyncWindow;
namespace platform::kz {
class KZChange;
}

// The full-sync selection, no order within a kind.
struct _JAVSyncSet {
    std::vector<CalStoreRef> stores;
    std::vector<CalCalendarRef> calendars;
    std::vector<CalTaskRef> tasks;
    std::vector<CalEventRef> events;
};

// Posted, and delivered at once, before every save of the calendar database.
inline constexpr const char* JAVAgendakitSyncIsSaving = "JAVAgendakitSyncIsSaving";

// Kernel trace points around a save and around an ICS import.
inline constexpr uint32_t kJAVTraceImportBegin = 0x2BBF0004;
inline constexpr uint32_t kJAVTraceImportEnd = 0x2BBF0008;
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
    uint32_t databaseNeedsSave() const { return databaseNeedsSave_.load(); }

    // Update sessions: synchronously on `queue`; the underscored forms run on it.
    void beginUpdates(bool needsSave);
    void endUpdates();
    void _beginUpdates(bool needsSave);
    void _endUpdates();
    void performBlockWhenDatabaseNotInUse(IdleBlock block);
    // Must not be called on `queue`.
    void saveDatabaseIfNeeded();
    // The first save failure since the last call, cleared.
    std::optional<platform::Error> takeSaveError();
    void _saveDatabaseIfNeeded();
    void _commitChanges();
    // Deletes all synced data, asynchronously on `queue`.
    void removeAllItems();
    // Waits until everything queued on `queue` before the call has run.
    void _flushQueue();
    // Asks the change observer to send what changed, when anything did.
    void _sendChangesIfAvailable();
    // The item record's iCalendar data as text, for tests of the import.
    static std::optional<std::string> _ICSLogTestForWrapper(const JAVICSWrapper& wrapper);

    // Records from the phone. The updates wait for their work on `queue` (so must not be
    // called on it); the deletions are queued and return.
    void updateStore(const std::shared_ptr<JAVStoreWrapper>& wrapper);
    void updateCalendar(const std::shared_ptr<JAVCalendarWrapper>& wrapper);
    void updateICS(const std::shared_ptr<JAVICSWrapper>& wrapper);
    void deleteItem(const std::shared_ptr<JAVDeletionWrapper>& wrapper);
    void deleteItemWithIdentifier(const std::string& identifier);

    // On `queue`, inside an update session.
    bool _updateStore(const CalStoreRef& store, const JAVStoreWrapper& wrapper);
    void _createStoreForWrapper(const JAVStoreWrapper& wrapper);
    bool _updateCalendar(const CalCalendarRef& calendar, const JAVCalendarWrapper& wrapper);
    void _createCalendarForWrapper(const JAVCalendarWrapper& wrapper);
    bool _checkAndSetDefaultCalendar(const CalCalendarRef& calendar,
                                     const JAVCalendarWrapper& wrapper);
    void _deleteStoreWithIdentifier(const std::optional<std::string>& identifier);
    void _deleteCalendarWithIdentifier(const std::optional<std::string>& identifier);
    void _deleteEventWithIdentifier(const std::optional<std::string>& identifier,
                                    const std::optional<std::string>& calendarIdentifier);
    void _deleteReminderWithIdentifier(const std::optional<std::string>& identifier,
                                       const std::optional<std::string>& calendarIdentifier);
    void _deleteAndLogEvent(const CalEventRef& event, const std::string& identifier);

    // Calendar items (ICS records), on `queue` inside an update session.
    using DetachedEventMap = std::map<std::string, std::map<std::string, int>>;
    void performUpdateWithICSWrapper(JAVICSWrapper& wrapper);
    // `phantomMaster`: the item is a series' phantom master, which takes no side properties.
    void handleNewEntity(const CalCalendarItemRef& item, JAVICSWrapper& wrapper, bool phantomMaster);
    void applySidePropertiesToEntity(const CalCalendarItemRef& item, JAVICSWrapper& wrapper);
    // `metadata`: the record's side data for `identifier`; `attendees` and `organizer`: the
    // item's, just read.
    void updateSelfAttendeeForCalendarItem(const CalCalendarItemRef& item,
                                           const std::string& identifier,
                                           const JAVICSWrapperMetadata& metadata,
                                           const std::vector<CalAttendeeRef>& attendees,
                                           const CalOrganizerRef& organizer);
    void updateInvitationStatusForCalendarItem(const CalCalendarItemRef& item,
                                               const std::string& identifier,
                                               const JAVICSWrapperMetadata& metadata);
    void handleCalendarEventWithUniqueIdentifierFromWristel(const std::string& identifier,
                                                            const CalCalendarRef& calendar,
                                                            JAVICSWrapper& wrapper,
                                                            DetachedEventMap& detachedEventMap);
    void handleCalendarTaskWithUniqueIdentifierFromWristel(const std::string& identifier,
                                                           const CalCalendarRef& calendar,
                                                           JAVICSWrapper& wrapper);
    void handleUpdatedItemFromWristel(const CalCalendarItemRef& item, int type,
                                      JAVICSWrapper& wrapper, const std::string& identifier);
    bool updateMasterEvent(const CalEventRef& master, const std::string& masterIdentifier,
                           const std::optional<std::string>& calendarIdentifier,
                           int masterParticipationStatus,
                           const std::map<std::string, int>& detachedEvents);
    bool updateEvent(const std::shared_ptr<AGEvent>& event, const std::string& identifier,
                     AGEventStore& eventStore, CalAbsoluteTime occurrenceDate,
                     int participationStatus, const std::string& masterIdentifier,
                     bool isMaster);
    static std::map<std::string, int>&
    detacheesForIdentifierCreatingIfNeeded(const std::string& identifier,
                                           DetachedEventMap& detachedEventMap);
    void _deleteCalendarItemsInICSWrapperFromOldCalendar(JAVICSWrapper& wrapper);
    void _deleteDetachedCalendarItemsFromOldCalendar(const CalEventRef& event,
                                                     std::set<std::string>& deletedEvents);
    void _deleteCalendarItemsMovedToCalendar(const CalCalendarRef& calendar,
                                             JAVICSWrapper& wrapper);

    // Removal operations: drop the row mapping, then the entity.
    void deleteStore(const CalStoreRef& store);
    void deleteCalendar(const CalCalendarRef& calendar);
    void deleteEvent(const CalEventRef& event);
    void deleteTask(const CalTaskRef& task);

    // Row mapping.
    std::optional<std::string> _compoundIdentifierForEntity(const CalEntityRef& entity) const;
    void _updateRowMappingForEntity(const CalEntityRef& entity);
    // The mapping _updateRowMappingForEntity() writes, or none.
    std::optional<JAVRecordMapping> _rowMappingForEntity(const CalEntityRef& entity) const;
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

    // What the watch sends, inside idle blocks. Filter 1 is the full sync, 2 the nightly one.
    using Model = std::shared_ptr<platform::kz::KZChange>;
    using Models = std::vector<Model>;
    std::shared_ptr<JAVChangeArray>
    allItemsWithEventFilter(int filter, const std::shared_ptr<JAVSyncWindow>& window);
    std::shared_ptr<JAVChangeArray> _serializeSyncSet(const _JAVSyncSet& set);
    // Within one pass an event series is sent at most once per calendar.
    void startMappingEntities();
    bool shouldSendEntity(const CalEntityRef& entity);
    void endMappingEntities();
    std::shared_ptr<JAVChangeArray> wrappersForChangeSet(const JAVChangeSet& changeSet);
    Models storeWrappersForChangeSet(const JAVChangeSet& changeSet);
    Models calendarWrappersForChangeSet(const JAVChangeSet& changeSet);
    Models deletionWrappersForChangeSet(const JAVChangeSet& changeSet);
    Models ICSWrappersForChangeSet(const JAVChangeSet& changeSet);
    Model wrapperForCalEntity(const CalEntityRef& entity);
    Model wrapperForStore(const CalStoreRef& store);
    Model wrapperForCalendar(const CalCalendarRef& calendar);
    Model wrapperForCalendar(const CalCalendarRef& calendar, bool useAttributes);
    Model wrapperForCalendarItem(const CalCalendarItemRef& item);
    // Only while a mapping pass is open.
    const std::optional<std::map<std::string, std::set<std::string>>>&
    syncedEntityUniqueIdentifiers() const {
        return syncedEntityUniqueIdentifiers_;
    }

private:
    JAVEventStore(CalDatabaseRef database, std::weak_ptr<JAVEnvironment> environment);
    void removeDeletableCalendars();
    void removeDeletableStores();
    void removeAllRecordsInCalendar(const CalCalendarRef& calendar);
    void performUpdateWithICSData(JAVICSWrapper& wrapper, const CalCalendarRef& calendar,
                                  const platform::Data& ics);
    void performUpdateWithMetadata(JAVICSWrapper& wrapper, const CalCalendarRef& calendar);
    void removeReplacedIdentifier(const JAVICSWrapper& wrapper);
    void importICS(JAVICSWrapper& wrapper, const CalCalendarRef& calendar,
                   const platform::Data& ics);
    void orNeedsSave(bool value) { databaseNeedsSave_.fetch_or(value ? kNeedsSave : 0); }
    static constexpr uint32_t kNeedsSave = 1;

    bool acceptedByFilter(int filter, const CalCalendarItemRef& item);
    void selectItems(const std::vector<CalEntityRef>& items, int filter,
                     const JAVSyncWindow& window, std::vector<CalEntityRef>& into);
    bool shouldSendEvent(const CalEventRef& event);
    bool isWindowCandidate(const CalCalendarItemRef& item, const JAVSyncWindow& window);
    Model updatedItemModel(const CalRecordIDRef& recordID, const JAVSyncWindow& window);

    std::optional<std::string> mappedPart(const std::optional<std::string>& mapping, int entityType,
                                          size_t part) const;

    CalDatabaseRef database_;
    std::atomic<int32_t> updateCount_{0};
    std::atomic<uint32_t> databaseNeedsSave_{0};
    std::vector<CalEntityRef> createdEntities_; // on queue_
    // Held by the outermost update session: its thousands of lookups read one snapshot instead
    // of one each record (a save ends it and begins the next). On queue_.
    std::unique_ptr<CalDatabaseReadSnapshot> sessionSnapshot_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::dispatch::Queue> idleBlockQueue_;
    std::optional<std::map<std::string, std::set<std::string>>> syncedEntityUniqueIdentifiers_;
    std::weak_ptr<JAVEnvironment> environment_;
    mutable std::mutex mapsMutex_;
    mutable std::shared_ptr<JAVRecordMap> recordMap_;
    mutable std::shared_ptr<JAVSeenMap> seenMap_;
    std::shared_ptr<JAVChangeObserver> changeObserver_;
    std::mutex saveErrorMutex_;
    std::optional<platform::Error> saveError_;
};
