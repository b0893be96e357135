/*
 * Declares the observer that links the calendar database to the sync controller. Signals come in
 * through the notification centre and system notifications, and go out as one of four delegate
 * calls. The controller side then calls the matching fetch method, which blocks, and runs the
 * completion to move the cursor. Objects come from initWithDatabase(), since the callbacks need
 * shared ownership. The environment, event store and delegate are held weakly and may be gone at
 * any call.
 */
#pragma once

#include "calendarsync/JAVSyncBundle/Models/JAVChangeSet.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"
#include "platform/notify/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JAVChangeArray;
class JAVChangeObserver;
class JAVEnvironment;
class JAVEventStore;

// Posted in-process by the daemon's event sources.
inline constexpr const char* JAVDatabaseChangedExternallyNotification =
    "JAVDatabaseChangedExternallyNotification";
inline constexpr const char* JAVTriggerFullSyncTestingNotification =
    "JAVTriggerFullSyncTestingNotification";
inline constexpr const char* JAVTriggerIncrementalSyncNotification =
    "JAVTriggerIncrementalSyncNotification";
inline constexpr const char* JAVTriggerMigrationSyncCheckNotificaiton =
    "JAVTriggerMigrationSyncCheckNotificaiton";

// The sync controller, told when there is something to send.
class JAVChangeObserverDelegate {
public:
    virtual ~JAVChangeObserverDelegate() = default;
    virtual void changeObserverDidObserveChanges(JAVChangeObserver& observer) = 0;
    virtual void changeObserverDidObserveNightlySync(JAVChangeObserver& observer) = 0;
    virtual void changeObserverDidObserveResetSync(JAVChangeObserver& observer) = 0;
    virtual void changeObserverDidObserveMigration(JAVChangeObserver& observer) = 0;
};

// Watches the calendar database for changes other clients make, under a change-tracking
// client of the current pairing, and turns them into what a sending session carries. Its
// cursor (the last sequence number sent) lives in the pairing's small store.
class JAVChangeObserver : public std::enable_shared_from_this<JAVChangeObserver> {
public:
    static constexpr const char* kClientNameFormat = "com.velbin.agendakitsync.changeobserver.%@";
    static constexpr const char* kSequenceKey =
        "com.velbin.agendakitsync.changeobserver.sequencenumber";
    static constexpr const char* kTaskCalendarKey = "taskCalendarId";
    static constexpr const char* kEventCalendarKey = "eventCalendarId";
    // In seconds, so four minutes at most unless another beginning sets the timer again.
    static constexpr double kMultiSavePause = 240;
    // In seconds, so 20 minutes; keep fetches off any thread that must stay responsive.
    static constexpr double kFetchTimeout = 1200;
    // The state is 0 until initWithDatabase() sets this value.
    static constexpr int kSyncAllowed = 1;
    static constexpr int kSyncWaiting = 2;

    // A null queue means the main queue.
    static std::shared_ptr<JAVChangeObserver>
    initWithDatabase(const CalDatabaseRef& database,
                     std::shared_ptr<platform::dispatch::Queue> queue,
                     const std::weak_ptr<JAVEnvironment>& environment);
    // Stops observing and invalidates a running timer, so no explicit stop is needed first.
    ~JAVChangeObserver();

    void setWeakDatabaseController(const std::weak_ptr<JAVEventStore>& controller);
    std::shared_ptr<JAVEventStore> weakDatabaseController() const;
    std::shared_ptr<JAVEventStore> databaseController() const { return weakDatabaseController(); }
    void setDelegate(const std::weak_ptr<JAVChangeObserverDelegate>& delegate);
    std::shared_ptr<JAVChangeObserverDelegate> delegate() const;

    void beginObservingChanges();
    void stopObservingChanges();

    void databaseDidChange();
    // Tells the delegate unless a multi-save pause is on or nothing is pending;
    // notifyForDatabaseUpdates() skips both checks.
    void notifyForDatabaseUpdatesIfNeeded();
    void notifyForDatabaseUpdates();
    void _sendChangesIfAvailable() { notifyForDatabaseUpdates(); }

    // Block the caller for at most kFetchTimeout; timeoutNull() when the database stays busy.
    std::shared_ptr<JAVChangeArray> fetchChanges();
    std::shared_ptr<JAVChangeArray> fetchEverything();
    std::shared_ptr<JAVChangeArray> fetchNightly();

    int lastSequenceNumber() const;
    // Only stores the cursor; moveChangeNumber() also clears the database's log up to the number.
    void setLastSequenceNumber(int sequenceNumber);
    void moveChangeNumber(int64_t changeNumber);
    std::optional<std::string> previousDefaultTaskCalendar() const;
    std::optional<std::string> previousDefaultEventCalendar() const;
    void setPreviousDefaultTaskCalendar(const std::optional<std::string>& uuid);
    void setPreviousDefaultEventCalendar(const std::optional<std::string>& uuid);

    // The pause across another client's multi-save.
    void syncBeginning();
    // Takes effect later, by way of the timer, so isWaitingOnSync() can still be true after it
    // returns.
    void syncFinished();
    void syncTimerFired();
    void setSyncTimeout(double seconds);
    void invalidateSyncTimer();
    bool isWaitingOnSync() const { return syncState_ == kSyncWaiting; }

    std::shared_ptr<JAVChangeSet>
    changeSetForInsertedObjectIDs(std::optional<JAVChangeSet::RecordIDs> inserted,
                                  std::optional<JAVChangeSet::RecordIDs> updated,
                                  std::optional<JAVChangeSet::RecordIDs> deleted,
                                  int64_t changeNumber) const;

    void _triggerFullSync();
    void _triggerNightlySync();
    void _migrationSync();

    // Made once, from the pairing identifier.
    const std::string& clientName();
    const std::string& sequenceKey() const { return sequenceKey_; }
    int syncState() const { return syncState_; }
    bool databaseHasPendingChanges() const { return databaseHasPendingChanges_; }
    // Tells whether the latest delta read saw the log's number fall below the cursor; each delta
    // read starts by resetting it.
    bool sawSeqnoFailure() const { return sawSeqnoFailure_; }

private:
    JAVChangeObserver(CalDatabaseRef database, std::shared_ptr<platform::dispatch::Queue> queue,
                      std::weak_ptr<JAVEnvironment> environment);

    using Fill = std::function<std::shared_ptr<JAVChangeArray>(JAVEventStore&, double waited)>;
    // The name is used in log lines; the fill may start after fetch() was called but not once the
    // timeout has been recorded.
    std::shared_ptr<JAVChangeArray> fetch(const char* name, Fill fill);
    void registerForChangeTracking();
    void readChanges(JAVEventStore& store, JAVChangeSet& changeSet);
    void giveCompletion(JAVChangeSet& changeSet, const std::vector<CalCalendarRef>& changed);
    void askForResetSync();
    std::shared_ptr<class JAVTinyStore> tinyStore() const;
    template <class F> void withDelegate(F f);

    CalDatabaseRef database_;
    // The pause state changes on this queue after start-up, and the pending flag is set here.
    std::shared_ptr<platform::dispatch::Queue> queue_;
    // Separate from queue_, so that work on queue_ can ask for clientName() without waiting on
    // itself.
    std::shared_ptr<platform::dispatch::Queue> keyQueue_;
    std::shared_ptr<platform::dispatch::Queue> notifyQueue_;
    std::string clientName_; // on keyQueue_
    std::string sequenceKey_ = kSequenceKey;
    // Atomic because it is set on queue_ but read and cleared in blocks that the event store runs.
    std::atomic<bool> databaseHasPendingChanges_{false};
    std::atomic<bool> sawSeqnoFailure_{false};
    std::atomic<int> syncState_{0};
    // Guards syncTimer_, which the main queue and the destructor both touch.
    std::mutex timerMutex_;
    std::shared_ptr<platform::dispatch::Timer> syncTimer_;
    std::vector<platform::notify::NotificationCenter::Token> centreTokens_;
    // Holds successful registrations only; each must be cancelled once.
    std::vector<int> notifyTokens_;
    std::weak_ptr<JAVEnvironment> environment_;
    std::weak_ptr<JAVEventStore> weakDatabaseController_;
    std::weak_ptr<JAVChangeObserverDelegate> delegate_;
};
