/*
 * Turns change signals from the calendar database into delegate calls, and reads deltas, full
 * contents or nightly contents into arrays to send. A change signal hops to queue_, sets the
 * pending flag and waits for the database to be free before the delegate hears of it; another
 * client's multi-save holds this back until a timer fires. The reads share fetch(), which blocks
 * its caller while the store runs a fill function. After a delta or full read the cursor moves
 * when the completion runs, but a truncated delta moves it at once. Callbacks hold the observer
 * weakly, so a shared_ptr must own it.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/log/Format.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Transaction.h"

#include <algorithm>
#include <chrono>

using platform::Clock;

// The cast is needed because a count of seconds in floating point doesn't convert to the clock's
// duration by itself; fractions below one clock tick are cut off.
static Clock::Duration seconds(double t) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(t));
}

static std::string recordIDText(const CalRecordIDRef& id) {
    return "<CalRecordID " + std::to_string(CalRecordIDGetEntityType(id)) + "/" +
           std::to_string(CalRecordIDGetRowID(id)) + ">";
}

// Four identifiers a line under `title`. A delta of thousands of records would make thousands
// of lines: the identifiers are debug lines.
static void logRecordIDs(const char* title, const std::optional<JAVChangeSet::RecordIDs>& ids) {
    JAVDaemonLog().info("%{public}@", title);
    if (!ids || ids->empty()) {
        JAVDaemonLog().info("--empty--");
        return;
    }
    if (!platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        return;
    // The inner bound keeps a short last line in range: with 10 identifiers, at takes 0, 4 and 8,
    // and the third line stops at min(12, 10) and holds two.
    for (size_t at = 0; at < ids->size(); at += 4) {
        std::string line;
        for (size_t i = at; i < std::min(at + 4, ids->size()); ++i)
            line += (i == at ? "" : " ") + recordIDText((*ids)[i]);
        JAVDaemonLog().debug("%@", line);
    }
}

JAVChangeObserver::JAVChangeObserver(CalDatabaseRef database,
                                     std::shared_ptr<platform::dispatch::Queue> queue,
                                     std::weak_ptr<JAVEnvironment> environment)
    : database_(std::move(database)),
      queue_(queue ? std::move(queue) : platform::dispatch::mainQueue()),
      keyQueue_(platform::dispatch::Queue::serial("changeObserver.keyqueue")),
      notifyQueue_(platform::dispatch::Queue::serial("changeObserver.purged")),
      environment_(std::move(environment)) {}

// The signals are hooked up here and not in the constructor because weak_from_this() gives an
// empty pointer until a shared_ptr owns the object. The client identifier is set and registered
// before that, so the first change signal finds tracking in place. Without a database both steps
// are skipped, but the signals are still observed.
std::shared_ptr<JAVChangeObserver>
JAVChangeObserver::initWithDatabase(const CalDatabaseRef& database,
                                    std::shared_ptr<platform::dispatch::Queue> queue,
                                    const std::weak_ptr<JAVEnvironment>& environment) {
    std::shared_ptr<JAVChangeObserver> observer(
        new JAVChangeObserver(database, std::move(queue), environment));
    if (database) {
        CalDatabaseSetClientIdentifier(database, observer->clientName());
        observer->registerForChangeTracking();
    }
    observer->syncState_ = kSyncAllowed;
    observer->beginObservingChanges();
    return observer;
}

// The last reference can go on any thread, so the timer is touched under timerMutex_ here as well.
// The callbacks hold weak pointers and find nothing once destruction has begun.
JAVChangeObserver::~JAVChangeObserver() {
    stopObservingChanges();
    std::lock_guard lock(timerMutex_);
    if (syncTimer_)
        syncTimer_->invalidate();
}

// The serial keyQueue_ makes concurrent first calls agree on one name. After that the string is
// not changed again, which is why a reference to it can be returned and read outside the queue.
// Don't call this from a block on keyQueue_: a sync onto the serial queue one is running on never
// returns.
const std::string& JAVChangeObserver::clientName() {
    keyQueue_->sync([this] {
        if (!clientName_.empty())
            return;
        auto environment = environment_.lock();
        auto manager = environment ? environment->dbFileManager() : nullptr;
        auto pairingID = manager ? manager->pairingID() : std::nullopt;
        clientName_ = platform::log::format(kClientNameFormat, pairingID);
    });
    return clientName_;
}

void JAVChangeObserver::setWeakDatabaseController(const std::weak_ptr<JAVEventStore>& controller) {
    weakDatabaseController_ = controller;
}

std::shared_ptr<JAVEventStore> JAVChangeObserver::weakDatabaseController() const {
    return weakDatabaseController_.lock();
}

void JAVChangeObserver::setDelegate(const std::weak_ptr<JAVChangeObserverDelegate>& delegate) {
    delegate_ = delegate;
}

std::shared_ptr<JAVChangeObserverDelegate> JAVChangeObserver::delegate() const {
    return delegate_.lock();
}

// The local pointer keeps the delegate alive for the length of the call. With no delegate, or one
// already gone, the call is dropped and not kept for later.
template <class F> void JAVChangeObserver::withDelegate(F f) {
    if (auto d = delegate())
        f(*d, *this);
}

std::shared_ptr<JAVTinyStore> JAVChangeObserver::tinyStore() const {
    auto environment = environment_.lock();
    return environment ? environment->tinyStore() : nullptr;
}

// ---- Signals -----------------------------------------------------------------------------------

void JAVChangeObserver::beginObservingChanges() {
    // A strong pointer in these handlers would let the registrations keep the observer alive, and
    // its destructor, which removes them, would then not run.
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    auto on = [weak](void (JAVChangeObserver::*method)()) {
        return [weak, method](const platform::Dictionary&) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    centreTokens_ = {
        centre.addObserver(JAVDatabaseChangedExternallyNotification,
                           on(&JAVChangeObserver::databaseDidChange)),
        centre.addObserver(JAVTriggerFullSyncTestingNotification,
                           on(&JAVChangeObserver::_triggerFullSync)),
        centre.addObserver(JAVTriggerIncrementalSyncNotification,
                           on(&JAVChangeObserver::_triggerNightlySync)),
        centre.addObserver(JAVTriggerMigrationSyncCheckNotificaiton,
                           on(&JAVChangeObserver::_migrationSync)),
    };
    auto handler = [weak](void (JAVChangeObserver::*method)()) {
        return [weak, method](int) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    struct Row {
        const char* name;
        std::shared_ptr<platform::dispatch::Queue> queue;
        void (JAVChangeObserver::*method)();
    };
    // The purge row has its own queue, so registering again doesn't wait behind work on queue_.
    // The two multi-save rows share queue_, where the pause state is changed.
    const Row rows[] = {
        {CalDatabaseIdleChangeTrackingClientWasPurgedNotification, notifyQueue_,
         &JAVChangeObserver::registerForChangeTracking},
        {kCalSyncClientBeginningMultiSave, queue_, &JAVChangeObserver::syncBeginning},
        {kCalSyncClientFinishedMultiSave, queue_, &JAVChangeObserver::syncFinished},
    };
    for (const auto& row : rows) {
        int token = 0;
        // A token is kept only if registration succeeded, so stopObservingChanges() doesn't cancel
        // one that was never handed out.
        if (notify_register_dispatch(row.name, &token, row.queue, handler(row.method)) ==
            NOTIFY_STATUS_OK)
            notifyTokens_.push_back(token);
    }
}

// Both lists are emptied after use, so a second call, such as the destructor's after an explicit
// stop, finds nothing to remove.
void JAVChangeObserver::stopObservingChanges() {
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    for (auto token : centreTokens_)
        centre.removeObserver(token);
    centreTokens_.clear();
    for (int token : notifyTokens_)
        notify_cancel(token);
    notifyTokens_.clear();
}

// Runs at start and again whenever the database reports that an idle client was purged. If the
// name is still registered, the stored cursor is left alone. Otherwise the cursor is set to the
// number the new registration returns, because the old one belonged to the registration that is
// gone.
void JAVChangeObserver::registerForChangeTracking() {
    if (!database_)
        return;
    const std::string& client = clientName();
    auto clients = CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(
        database_);
    if (std::find(clients.begin(), clients.end(), client) != clients.end())
        return;
    int64_t sequence = CalDatabaseRegisterClientForPersistentChangeTracking(database_, client);
    setLastSequenceNumber(int(sequence));
    JAVDaemonLog().info("Registered for change tracking, seqNo: %d", sequence);
}

// Asks the coordinator first; a refusal drops the signal without setting the pending flag.
// Otherwise the work passes through two waits, first for queue_ and then for the database to be
// free, before notifyForDatabaseUpdatesIfNeeded() decides whether to tell the delegate.
void JAVChangeObserver::databaseDidChange() {
    auto environment = environment_.lock();
    auto coordinator = environment ? environment->syncCoordinator() : nullptr;
    if (!coordinator || !coordinator->okToPerformDeltaSync()) {
        JAVDaemonLog().info("Ignoring delta sync request as sync coordinator says it is not time.");
        return;
    }
    // Begun before the hop so that it also covers the time the block spends in the queue. The
    // block ends it on every path, even when the observer is gone.
    auto transaction = platform::tube::Transaction::begin("databaseDidChange");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    queue_->async([weak, transaction] {
        auto self = weak.lock();
        auto store = self ? self->weakDatabaseController() : nullptr;
        if (store) {
            // Must be set before the block is handed to the store: if the block ran first, it
            // would find no pending changes and ignore the attempt.
            self->databaseHasPendingChanges_ = true;
            store->performBlockWhenDatabaseNotInUse([weak](double) {
                if (auto again = weak.lock())
                    again->notifyForDatabaseUpdatesIfNeeded();
            });
        }
        transaction->end();
    });
}

void JAVChangeObserver::notifyForDatabaseUpdatesIfNeeded() {
    // The pending flag stays set on this path; syncTimerFired() looks at it when the pause ends
    // and starts again from databaseDidChange().
    if (syncState_ == kSyncWaiting) {
        JAVDaemonLog().info("Sync attempt deferred as the database is busy.");
        return;
    }
    // Several signals may queue several blocks. Once a delta read has cleared the flag, the blocks
    // that are left stop here.
    if (!databaseHasPendingChanges_) {
        JAVDaemonLog().info("Sync attempt ignored as there are no pending changes.");
        return;
    }
    notifyForDatabaseUpdates();
}

void JAVChangeObserver::notifyForDatabaseUpdates() {
    withDelegate([](auto& d, auto& self) { d.changeObserverDidObserveChanges(self); });
}

// Reached from the in-process notification and from askForResetSync() after a truncated delta.
void JAVChangeObserver::_triggerFullSync() {
    withDelegate([](auto& d, auto& self) { d.changeObserverDidObserveResetSync(self); });
}

void JAVChangeObserver::_triggerNightlySync() {
    withDelegate([](auto& d, auto& self) { d.changeObserverDidObserveNightlySync(self); });
}

void JAVChangeObserver::_migrationSync() {
    withDelegate([](auto& d, auto& self) { d.changeObserverDidObserveMigration(self); });
}

// ---- The multi-save pause ----------------------------------------------------------------------

void JAVChangeObserver::syncBeginning() {
    auto transaction = platform::tube::Transaction::begin("syncBeginning");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    queue_->async([weak, transaction] {
        if (auto self = weak.lock()) {
            self->syncState_ = kSyncWaiting;
            // This is the upper limit of the pause: if the finishing signal never comes, the timer
            // still ends it after 240 seconds.
            self->setSyncTimeout(kMultiSavePause);
            JAVDaemonLog().info("SYNCING IS NOW VERBOTEN! VERBOTEN!");
        }
        transaction->end();
    });
}

// Doesn't lift the pause itself but shortens the timer to zero, so the normal end and the timeout
// both go through syncTimerFired(). A finish without a beginning finds another state and does
// nothing.
void JAVChangeObserver::syncFinished() {
    auto transaction = platform::tube::Transaction::begin("syncFinished");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    queue_->async([weak, transaction] {
        auto self = weak.lock();
        if (self && self->syncState_ == kSyncWaiting)
            self->setSyncTimeout(0);
        transaction->end();
    });
}

// The timer is created, moved and dropped on the main queue, so requests take effect in the order
// they were queued there. The hop means that the timer is not yet set when this returns.
void JAVChangeObserver::setSyncTimeout(double t) {
    auto transaction = platform::tube::Transaction::begin("setSyncTimeout");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    platform::dispatch::mainQueue()->async([weak, transaction, t] {
        if (auto self = weak.lock()) {
            // Declared inside the scope of self, so the lock is released before self is. If self
            // is the last reference, the destructor then runs and can take the same mutex.
            std::lock_guard lock(self->timerMutex_);
            // A timer that is still valid is moved and not replaced, so repeated beginnings share
            // one timer. If a second one were made, the first would still fire and end the pause
            // early.
            if (self->syncTimer_ && self->syncTimer_->isValid()) {
                self->syncTimer_->setFireAfter(seconds(t));
            } else {
                self->syncTimer_ = platform::dispatch::Timer::scheduled(seconds(t), [weak] {
                    if (auto fired = weak.lock())
                        fired->syncTimerFired();
                });
            }
        }
        transaction->end();
    });
}

void JAVChangeObserver::syncTimerFired() {
    auto transaction = platform::tube::Transaction::begin("syncTimerFired");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    queue_->async([weak, transaction] {
        auto self = weak.lock();
        // The check makes a late or repeated firing harmless: after the first one the state is
        // kSyncAllowed and the block only ends its transaction.
        if (self && self->syncState_ == kSyncWaiting) {
            self->syncState_ = kSyncAllowed;
            self->invalidateSyncTimer();
            JAVDaemonLog().info("SYNCING IS NOW fine. Just fine.");
            // Goes through databaseDidChange() and not straight to the delegate, so the
            // coordinator is asked again and the database must be free again.
            if (self->databaseHasPendingChanges_)
                self->databaseDidChange();
        }
        transaction->end();
    });
}

void JAVChangeObserver::invalidateSyncTimer() {
    auto transaction = platform::tube::Transaction::begin("invalidateSyncTimer");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    platform::dispatch::mainQueue()->async([weak, transaction] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->timerMutex_);
            if (self->syncTimer_)
                self->syncTimer_->invalidate();
            // Dropping the timer makes the next setSyncTimeout() schedule a new one.
            self->syncTimer_.reset();
        }
        transaction->end();
    });
}

// ---- Cursor and default calendars --------------------------------------------------------------

int JAVChangeObserver::lastSequenceNumber() const {
    auto store = tinyStore();
    return store ? store->getIntegerValueForKey(sequenceKey_, -1) : -1;
}

void JAVChangeObserver::setLastSequenceNumber(int sequenceNumber) {
    JAVDaemonLog().info("Setting anchor sequence number: %d", sequenceNumber);
    if (auto store = tinyStore())
        store->setIntegerValue(sequenceNumber, sequenceKey_);
}

// Moves the cursor to a given number and clears the log up to it. Going back is logged but still
// done: with the cursor at 40, a call with 35 clears up to 35 and stores 35, while a call with 40
// returns without touching anything.
void JAVChangeObserver::moveChangeNumber(int64_t changeNumber) {
    int cursor = lastSequenceNumber();
    if (changeNumber < cursor)
        JAVDaemonLog().info("It's kinda weird but I'm rolling the changelog sequence number back.");
    if (changeNumber == cursor)
        return;
    if (database_)
        CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(database_, clientName(),
                                                                    changeNumber);
    setLastSequenceNumber(int(changeNumber));
}

// A missing store, a missing value and a value of another type all give none. readChanges() takes
// none to mean that the default calendar has not been sent yet.
static std::optional<std::string> storedString(const std::shared_ptr<JAVTinyStore>& store,
                                               const char* key) {
    if (!store)
        return std::nullopt;
    auto value = store->getStringValueForKey(key, platform::Value());
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

std::optional<std::string> JAVChangeObserver::previousDefaultTaskCalendar() const {
    return storedString(tinyStore(), kTaskCalendarKey);
}

std::optional<std::string> JAVChangeObserver::previousDefaultEventCalendar() const {
    return storedString(tinyStore(), kEventCalendarKey);
}

void JAVChangeObserver::setPreviousDefaultTaskCalendar(const std::optional<std::string>& uuid) {
    if (auto store = tinyStore())
        store->setStringValue(uuid, kTaskCalendarKey);
}

void JAVChangeObserver::setPreviousDefaultEventCalendar(const std::optional<std::string>& uuid) {
    if (auto store = tinyStore())
        store->setStringValue(uuid, kEventCalendarKey);
}

std::shared_ptr<JAVChangeSet> JAVChangeObserver::changeSetForInsertedObjectIDs(
    std::optional<JAVChangeSet::RecordIDs> inserted, std::optional<JAVChangeSet::RecordIDs> updated,
    std::optional<JAVChangeSet::RecordIDs> deleted, int64_t changeNumber) const {
    return std::make_shared<JAVChangeSet>(std::move(inserted), std::move(updated),
                                          std::move(deleted), database_, changeNumber);
}

// ---- Fetches -----------------------------------------------------------------------------------

std::shared_ptr<JAVChangeArray> JAVChangeObserver::fetch(const char* name, Fill fill) {
    // Held by shared_ptr because the block can run after the caller has timed out and left; on the
    // caller's stack it would be gone by then.
    struct Shared {
        platform::dispatch::Semaphore done;
        std::mutex mutex;
        bool timedOut = false;
        std::shared_ptr<JAVChangeArray> result;
    };
    auto store = weakDatabaseController();
    if (!store)
        return JAVChangeArray::initWithArray({});
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<JAVEventStore> weakStore = store;
    store->performBlockWhenDatabaseNotInUse([shared, weakStore, fill, name](double waited) {
        {
            std::lock_guard lock(shared->mutex);
            // Checked twice: here to avoid starting a read that nobody waits for, and again after
            // fill to drop a result that came too late.
            if (shared->timedOut)
                return;
        }
        JAVDaemonLog().info(std::string(name) + " granted access after %f #perf", waited);
        auto strong = weakStore.lock();
        // Runs without the mutex, so a caller whose wait ends during a long read can still take it
        // and record the timeout.
        auto result = strong ? fill(*strong, waited) : JAVChangeArray::initWithArray({});
        std::lock_guard lock(shared->mutex);
        if (shared->timedOut)
            return;
        shared->result = result;
        shared->done.signal();
    });
    // Lets go of the store before the wait, so this call doesn't keep it alive for up to 20
    // minutes.
    store.reset();
    bool finished = shared->done.wait(seconds(kFetchTimeout));
    std::lock_guard lock(shared->mutex);
    // A result can arrive between the end of the wait and the lock. It is then used, and only a
    // wait with no result counts as a timeout.
    if (!finished && !shared->result) {
        shared->timedOut = true;
        JAVDaemonLog().error(std::string(name) +
                             ": Timeout out waiting for database to respond.");
        return JAVChangeArray::timeoutNull();
    }
    return shared->result;
}

std::shared_ptr<JAVChangeArray> JAVChangeObserver::fetchChanges() {
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    return fetch("fetchChanges", [weak](JAVEventStore& store, double) {
        auto self = weak.lock();
        // If the observer is gone this stays empty, and the store is asked for the wrappers of an
        // empty set.
        JAVChangeSet changeSet; // plain: empty until the read replaces it
        if (self)
            self->readChanges(store, changeSet);
        return store.wrappersForChangeSet(changeSet);
    });
}

// Fills changeSet with what the log holds after the cursor, plus default calendars that changed. A
// truncated log leaves the set without records: the cursor jumps to the current number and a full
// sync is requested instead. Runs inside the block that fetch() gives to the store, while the
// database is not in use.
void JAVChangeObserver::readChanges(JAVEventStore& store, JAVChangeSet& changeSet) {
    JAVDaemonLog().info("Reverting database for external change.");
    changeSet.truncated = false;
    CalDatabaseRevert(database_);
    // An unset cursor reads as -1; the log is then asked for everything after 0.
    int previous = std::max(lastSequenceNumber(), 0);
    sawSeqnoFailure_ = false;
    bool truncated = false;
    JAVChangeSet::RecordIDs inserted, updated, deleted;
    int64_t current = JAVGetChangedRecordIDsSinceSequenceNumber(
        database_, clientName(), previous, &truncated, &inserted, &updated, &deleted);
    // The log can't normally shrink, so a lower number means the cursor no longer fits it. With
    // the cursor at 50 and a current number of 12, the delta is treated as truncated and the
    // cursor is set to 12.
    if (current < previous) {
        JAVDaemonLog().info("Change log numbers went backward, forcing full sync");
        sawSeqnoFailure_ = true;
        truncated = true;
    }
    changeSet.truncated = truncated;
    JAVDaemonLog().info("Previous sequence number: %d, current sequence number: %d", previous,
                        current);
    if (changeSet.truncated) {
        JAVDaemonLog().info("Watch truncation. Moving up cursor and moving along.");
        CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(database_, clientName(),
                                                                    current);
        setLastSequenceNumber(int(current));
        changeSet.truncated = false;
        // The changes in between are gone from the log: only a full sync sends them now.
        askForResetSync();
    } else {
        // Slot 0 is the task calendar and slot 1 the event calendar, in the same order as defaults
        // below; giveCompletion() relies on these positions. A slot left null means no change.
        std::vector<CalCalendarRef> changed(2);
        struct Default {
            CalCalendarRef calendar;
            std::optional<std::string> stored;
            const char* message;
        };
        Default defaults[] = {
            {CalDatabaseCopyDefaultCalendarForNewTasks(database_), previousDefaultTaskCalendar(),
             "Changed default task calendar"},
            {CalDatabaseCopyDefaultCalendarForNewEvents(database_),
             previousDefaultEventCalendar(), "Changed default event calendar"},
        };
        for (size_t i = 0; i < 2; ++i) {
            auto& d = defaults[i];
            // Skips a default that doesn't exist or whose UUID equals the stored one. With "A"
            // stored and "B" now the default, B's record joins the updates; with nothing stored,
            // any default does.
            if (!d.calendar || (d.stored && d.stored == CalCalendarCopyUUID(d.calendar)))
                continue;
            JAVDaemonLog().info("%{public}@", d.message);
            changed[i] = d.calendar;
            if (auto id = CalEntityCopyRecordID(d.calendar))
                updated.push_back(id);
        }
        auto fresh = changeSetForInsertedObjectIDs(inserted, updated, deleted, current);
        changeSet = *fresh;
        // The assignment above replaced the whole set, so the flag is set again here.
        changeSet.truncated = false;
        if (changeSet.isEmpty()) {
            JAVDaemonLog().info("ChangeSet is empty.");
        } else {
            logRecordIDs("Inserts:", changeSet.inserts());
            logRecordIDs("Updates:", changeSet.updates());
            logRecordIDs("Deletes:", changeSet.deletes());
        }
        giveCompletion(changeSet, changed);
    }
    databaseHasPendingChanges_ = false;
    CalDatabaseReset(database_);
    (void)store;
}

// Attaches the steps that mark this delta as handled. Until the completion runs, the cursor and
// the stored default calendars keep their old values, so the next read finds the same changes
// again.
void JAVChangeObserver::giveCompletion(JAVChangeSet& changeSet,
                                       const std::vector<CalCalendarRef>& changed) {
    auto transaction = platform::tube::Transaction::begin("changetSetCompletion");
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    std::weak_ptr<JAVEventStore> weakStore = weakDatabaseController();
    int64_t number = changeSet.changeNumber;
    // Stays empty when there are no deletes, so the completion can skip the record map and its
    // commit.
    std::optional<JAVChangeSet::RecordIDs> deleted;
    if (changeSet.deletes() && !changeSet.deletes()->empty())
        deleted = changeSet.deletes();
    std::optional<std::string> taskUUID, eventUUID;
    if (changed[0])
        taskUUID = CalCalendarCopyUUID(changed[0]);
    if (changed[1])
        eventUUID = CalCalendarCopyUUID(changed[1]);
    // Kept apart from the UUIDs because a changed calendar may have none: the flag says whether to
    // write, the UUID what to write.
    bool taskChanged = bool(changed[0]), eventChanged = bool(changed[1]);
    // Captures copies, since the locals and the caller's change set may be gone when this runs. If
    // the observer or the store has gone by then, nothing is marked as handled.
    changeSet.completion = [=] {
        auto self = weak.lock();
        auto store = weakStore.lock();
        if (!self || !store)
            return;
        std::string client = self->clientName();
        CalDatabaseRef database = self->database_;
        // The block holds the database and client name themselves, not the observer, so it can
        // still clear the log if the observer goes away first.
        store->performBlockWhenDatabaseNotInUse([database, client, number](double) {
            JAVDaemonLog().info("Clearing DB changelog tracking up to %d", number);
            CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(database, client, number);
        });
        self->setLastSequenceNumber(int(number));
        if (deleted) {
            store->removeIdentifiersForDeletedRecordIDs(*deleted);
            store->commitRecordMap();
        }
        if (taskChanged)
            self->setPreviousDefaultTaskCalendar(taskUUID);
        if (eventChanged)
            self->setPreviousDefaultEventCalendar(eventUUID);
        (void)transaction;
    };
}

void JAVChangeObserver::askForResetSync() {
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    // The request is made from inside a database block with a fetch caller waiting on it. The hop
    // keeps the delegate from being called in the middle of that read.
    queue_->async([weak] {
        if (auto self = weak.lock())
            self->_triggerFullSync();
    });
}

// Reads all items for a full sync and rebuilds the record map from nothing: the purge comes before
// mapping starts, and the commit after it ends.
std::shared_ptr<JAVChangeArray> JAVChangeObserver::fetchEverything() {
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    return fetch("fetchEverything", [weak](JAVEventStore& store, double) {
        auto self = weak.lock();
        // Taken before the items are read. If it is 100 and change 101 lands during the read, the
        // completion moves the cursor to 100 and the next delta still reports 101.
        int64_t number = self ? CalDatabaseRegisterClientForPersistentChangeTracking(
                                    self->database_, self->clientName())
                              : 0;
        store.purgeRecordMap();
        store.startMappingEntities();
        auto window = JAVSyncWindow::initForFullSync(true, self ? self->tinyStore() : nullptr);
        auto array = store.allItemsWithEventFilter(1, window);
        store.endMappingEntities();
        store.commitRecordMap();
        array->completion = [weak, number] {
            if (auto again = weak.lock())
                again->moveChangeNumber(number);
        };
        array->isTruncated = false;
        return array;
    });
}

// Unlike fetchEverything(), this keeps the existing record map and sweeps the seen map at the end,
// after the items have been read and the map committed.
std::shared_ptr<JAVChangeArray> JAVChangeObserver::fetchNightly() {
    std::weak_ptr<JAVChangeObserver> weak = weak_from_this();
    return fetch("fetchNightly", [weak](JAVEventStore& store, double) {
        auto self = weak.lock();
        store.startMappingEntities();
        auto window = JAVSyncWindow::initForFullSync(true, self ? self->tinyStore() : nullptr);
        auto array = store.allItemsWithEventFilter(2, window);
        store.endMappingEntities();
        store.commitRecordMap();
        // Nothing to do here: a nightly read takes no sequence number, so the cursor stays where
        // the last delta or full sync left it.
        array->completion = [] {};
        array->isTruncated = false;
        store.sweepSeenMap();
        return array;
    });
}
