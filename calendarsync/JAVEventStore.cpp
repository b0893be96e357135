/*
 * Runs the sync's work on the calendar database: it groups writes into sessions, saves them at the
 * end, and keeps the record map, which ties saved rows to identifiers, in step with what was
 * saved. Nested sessions are counted, and the outermost end saves, maps the entities created
 * meanwhile and commits the map. The public begin, end and save calls sync onto the store's serial
 * queue and run their underscored twins there, so code already on that queue must call the twins.
 * A second queue holds idle blocks, which wait while a session is open.
 */
#include "calendarsync/JAVEventStore.h"

#include "calendarsync/JAVCopyUniqueIdentifierForEntity.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/ZULObfuscate.h"
#include "calendarsync/ZULPerf.h"
#include "platform/caldb/CalDatabaseReadSnapshot.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/notify/Notify.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "platform/tube/Transaction.h"

static constexpr int kDatabaseOptions = 6;
static constexpr int kStatementCacheLimit = 50;
// Set in databaseNeedsSave_ by a session that asks for a save, and cleared by the save that
// answers it.
static constexpr uint32_t kNeedsSaveBit = 1;
// Stands between the unique identifier and the calendar's UUID in the mapping of an event or task.
static constexpr const char* kSeparator = "::";
static constexpr const char* kSaveTransaction = "-[JAVEventStore _saveDatabaseIfNeeded]";

static bool isEventOrTask(int type) {
    return type == kCalEntityTypeEvent || type == kCalEntityTypeTask;
}

// A record ID that names a saved row; a new entity's temporary one names nothing yet.
static CalRecordIDRef savedRecordID(const CalEntityRef& entity) {
    auto id = entity ? CalEntityCopyRecordID(entity) : nullptr;
    return id && !CalRecordIDIsTemporary(id) ? id : nullptr;
}

// Two handles may name the same row, so type and row ID are compared rather than the handles. A
// null or unsaved entity on either side gives false, even when both are the same object.
static bool sameSavedEntity(const CalEntityRef& a, const CalEntityRef& b) {
    auto idA = savedRecordID(a);
    auto idB = savedRecordID(b);
    return idA && idB && CalRecordIDGetEntityType(idA) == CalRecordIDGetEntityType(idB) &&
           CalRecordIDGetRowID(idA) == CalRecordIDGetRowID(idB);
}

// Empty pieces are kept, so there is at least one part: "U1::C1" gives U1 and C1, "U1" gives U1
// alone, and "U1::" gives U1 and an empty string.
static std::vector<std::string> splitMapping(const std::string& mapping) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = mapping.find(kSeparator, from)) != std::string::npos;
         from = at + std::char_traits<char>::length(kSeparator))
        parts.push_back(mapping.substr(from, at - from));
    parts.push_back(mapping.substr(from));
    return parts;
}

JAVEventStore::JAVEventStore(CalDatabaseRef database, std::weak_ptr<JAVEnvironment> environment)
    : database_(std::move(database)),
      queue_(platform::dispatch::Queue::serial("com.velbin.agendakitsync.javeventstore")),
      idleBlockQueue_(platform::dispatch::Queue::serial("com.velbin.agendakitsync.dbidleblocks")),
      environment_(std::move(environment)) {}

JAVEventStore::~JAVEventStore() = default;

std::shared_ptr<JAVEventStore>
JAVEventStore::initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment) {
    return initWithDatabase(nullptr, environment);
}

std::shared_ptr<JAVEventStore>
JAVEventStore::initWithDatabase(const CalDatabaseRef& database,
                                const std::shared_ptr<JAVEnvironment>& environment) {
    CalDatabaseRef db = database;
    // Only a database opened here gets these cache settings; one passed in stays as its caller set
    // it up.
    if (!db) {
        db = CalDatabaseCreateWithOptions(kDatabaseOptions);
        CalDatabaseSetStatementCacheLimit(db, kStatementCacheLimit);
        CalDatabaseFlushStatementCache(db);
    }
    std::shared_ptr<JAVEventStore> store(new JAVEventStore(db, environment));
    store->changeObserver_ = JAVChangeObserver::initWithDatabase(db, store->queue_, environment);
    // The observer's link back is weak because the store holds the observer; a strong one would
    // keep both alive.
    store->changeObserver_->setWeakDatabaseController(store);
    return store;
}

// The environment makes each map once; the first one it gives is kept, so that applying a
// record does not ask the environment's queue again and again.
std::shared_ptr<JAVRecordMap> JAVEventStore::recordMap() const {
    {
        std::lock_guard lock(mapsMutex_);
        if (recordMap_)
            return recordMap_;
    }
    // The lock is not held during this call, because the environment waits on its own queue and
    // may create the map there.
    auto environment = environment_.lock();
    auto map = environment ? environment->recordMap() : nullptr;
    std::lock_guard lock(mapsMutex_);
    // When two callers get this far together, the first map stored stays. A null result is not
    // stored, so the next call asks the environment again.
    if (map && !recordMap_)
        recordMap_ = map;
    return map;
}

// Works like recordMap(). Not keeping a null matters here, since the environment tries again on
// each use until the seen map can be opened.
std::shared_ptr<JAVSeenMap> JAVEventStore::seenMap() const {
    {
        std::lock_guard lock(mapsMutex_);
        if (seenMap_)
            return seenMap_;
    }
    auto environment = environment_.lock();
    auto map = environment ? environment->seenMap() : nullptr;
    std::lock_guard lock(mapsMutex_);
    if (map && !seenMap_)
        seenMap_ = map;
    return map;
}

void JAVEventStore::setChangeObserver(std::shared_ptr<JAVChangeObserver> observer) {
    changeObserver_ = std::move(observer);
}

// ---- Update sessions and idle blocks ----------------------------------------------------------

void JAVEventStore::beginUpdates(bool needsSave) {
    queue_->sync([&] { _beginUpdates(needsSave); });
}

void JAVEventStore::endUpdates() {
    queue_->sync([&] { _endUpdates(); });
}

// The outermost session begins once a running idle block has finished, and keeps the idle
// queue suspended until it ends.
void JAVEventStore::_beginUpdates(bool needsSave) {
    // Only the step from 0 to 1 opens a session. For begin, begin, end, end the count runs 1, 2,
    // 1, 0, and the save comes with the last end.
    int32_t previous = updateCount_.fetch_add(1);
    // Noted for nested sessions too: an inner one that needs a save gets it at the outermost end,
    // even if the outer one asked for none.
    if (needsSave)
        databaseNeedsSave_.fetch_or(kNeedsSaveBit);
    if (previous != 0)
        return;
    auto suspended = std::make_shared<platform::dispatch::Semaphore>();
    // The suspension is itself a block on the idle queue, so it takes effect behind the blocks
    // already waiting there, and the semaphore holds this thread until then. An idle block must
    // therefore not open a session and wait for it: the suspension could not run until that block
    // had returned.
    idleBlockQueue_->async([queue = idleBlockQueue_, suspended] {
        queue->suspend();
        suspended->signal();
    });
    suspended->wait();
    if (database_)
        sessionSnapshot_ = std::make_unique<CalDatabaseReadSnapshot>(database_);
}

// An end without a begin puts the count back to 0, so the next session suspends the idle
// queue again.
void JAVEventStore::_endUpdates() {
    int32_t previous = updateCount_.fetch_sub(1);
    if (previous == 1) {
        // The save comes before the resume, so no idle block runs between the session's writes and
        // their save. The session's snapshot also lasts until the save is done.
        _commitChanges();
        sessionSnapshot_.reset();
        idleBlockQueue_->resume();
        return;
    }
    if (previous <= 0) {
        JAVDaemonLog().error("Unbalanced calls to begin/endUpdates");
        updateCount_.fetch_add(1);
    }
}

// The transaction begins when the block is queued, not when it starts, so it spans the wait as
// well; the block is told how long that wait was.
void JAVEventStore::performBlockWhenDatabaseNotInUse(IdleBlock block) {
    auto transaction = platform::tube::Transaction::begin("idleBlock");
    double queued = JAVSyncWindow::currentAbsoluteTime();
    idleBlockQueue_->async([transaction, queued, block = std::move(block)] {
        block(JAVSyncWindow::currentAbsoluteTime() - queued);
        transaction->end();
    });
}

void JAVEventStore::_flushQueue() {
    // On a serial queue this empty block returns once the work queued before it has run. Calling
    // it from that queue would deadlock.
    queue_->sync([] {});
}

void JAVEventStore::_sendChangesIfAvailable() {
    if (changeObserver_)
        changeObserver_->_sendChangesIfAvailable();
}

std::optional<std::string> JAVEventStore::_ICSLogTestForWrapper(const JAVICSWrapper& wrapper) {
    auto data = wrapper.ICSData();
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

// ---- Saving ---------------------------------------------------------------------------------

void JAVEventStore::saveDatabaseIfNeeded() {
    queue_->sync([this] { _saveDatabaseIfNeeded(); });
}

// Taking the error clears it, so it is reported once. Until then the first failure is kept and
// later ones do not replace it.
std::optional<platform::Error> JAVEventStore::takeSaveError() {
    std::lock_guard lock(saveErrorMutex_);
    return std::exchange(saveError_, std::nullopt);
}

void JAVEventStore::_commitChanges() {
    _saveDatabaseIfNeeded();
}

void JAVEventStore::_saveDatabaseIfNeeded() {
    auto transaction = platform::tube::Transaction::begin(kSaveTransaction);
    // Testing and clearing in one step uses up the request: a second call without a new one
    // returns here, and entities waiting in createdEntities_ stay for a later save. A failed save
    // does not set the bit again.
    if (!(databaseNeedsSave_.fetch_and(~kNeedsSaveBit) & kNeedsSaveBit))
        return;
    notify_post(JAVAgendakitSyncIsSaving);
    auto started = ZULPerf::now();
    kdebug_trace(kJAVTraceSaveBegin, 0, 0, 0, 0);
    auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(
        database_, kCalDatabaseConflictPolicyOverwrite);
    kdebug_trace(kJAVTraceSaveEnd, 0, 0, 0, 0);
    if (started) {
        if (auto spent = ZULPerf::nowMinusPrevious(*started)) {
            JAVDaemonLog().notice("Memory delta from save: %lld #perf", (long long)spent->dmem());
            JAVDaemonLog().notice("Database save time: %fs #perf", double(spent->wall()) / 1e9);
        }
    }
    if (error) {
        JAVDaemonLog().error("Error saving CalDatabase: %{public}@", *error);
        {
            std::lock_guard lock(saveErrorMutex_);
            if (!saveError_)
                saveError_ = *error;
        }
        // The map must not name rows that the database did not take, so its changes are reset
        // along with the failed save.
        if (auto map = recordMap())
            map->reset();
    } else {
        JAVDaemonLog().notice("Database changes saved");
        // This has to follow a good save: a new entity's record ID is temporary before it, and
        // savedRecordID() turns temporary IDs away.
        _commitPendingRecordMapChanges();
    }
    // Runs after success as well as failure, and after the mapping step, which still reads what
    // the entities hold.
    CalDatabaseRevert(database_);
}

void JAVEventStore::_commitPendingRecordMapChanges() {
    std::optional<CalDatabaseReadSnapshot> snapshot;
    if (!createdEntities_.empty())
        snapshot.emplace(database_); // what the mapping reads: one read lock for all
    // The mapping reads what the save has just written, which the entity still holds: reading
    // it first and unloading after finds the same and reads no row back from the file.
    std::vector<JAVRecordMapping> mappings;
    mappings.reserve(createdEntities_.size());
    for (const auto& entity : createdEntities_) {
        // An entity that gives no mapping, such as a detached event without a master, is left out
        // of the map but unloaded like the others.
        if (auto mapping = _rowMappingForEntity(entity))
            mappings.push_back(std::move(*mapping));
        CalEntityUnloadProperties(entity);
    }
    createdEntities_.clear();
    // The reads are finished, so the snapshot is let go before the map is written.
    snapshot.reset();
    auto map = recordMap();
    if (!map)
        return;
    map->setIdentifiers(mappings);
    platform::Error error;
    if (!map->commit(&error)) {
        JAVDaemonLog().error("Error committing record map: %{public}@", error);
        map->reset();
        // The batch fails with it, so the phone sends it again and the mapping is written then.
        std::lock_guard lock(saveErrorMutex_);
        if (!saveError_)
            saveError_ = error;
    }
}

// ---- Removing all synced data ---------------------------------------------------------------

void JAVEventStore::removeAllItems() {
    auto transaction = platform::tube::Transaction::begin(std::string());
    // The call returns before anything is removed, and self keeps the store alive until the block
    // has run. The block is already on queue_, which is why it uses the underscored begin and end.
    queue_->async([self = shared_from_this(), transaction] {
        self->_beginUpdates(true);
        self->removeDeletableCalendars();
        self->removeDeletableStores();
        // Emptied while the session is open, so that the end of the session commits the map after
        // a good save or resets it after a failed one.
        if (auto map = self->recordMap())
            map->removeAllRecords();
        self->_endUpdates();
        transaction->end();
    });
}

void JAVEventStore::removeDeletableCalendars() {
    auto syncable = JAVSyncableCalendarPredicate();
    for (const auto& store : CalDatabaseCopyOfAllStores(database_))
        for (const auto& calendar : CalStoreCopyCalendars(store))
            if (syncable(calendar))
                deleteCalendar(calendar);
    if (auto local = CalDatabaseCopyDefaultLocalCalendar(database_))
        removeAllRecordsInCalendar(local);
}

// Goes through deleteEvent() and deleteTask(), so that each item's mapping is dropped with the
// item.
void JAVEventStore::removeAllRecordsInCalendar(const CalCalendarRef& calendar) {
    for (const auto& event : CalCalendarCopyEvents(calendar))
        deleteEvent(event);
    for (const auto& task : CalCalendarCopyTasks(calendar))
        deleteTask(task);
}

// The store that holds the default local calendar stays: removing it would take the calendar
// with it, and that calendar survives a reset (emptied above).
void JAVEventStore::removeDeletableStores() {
    auto syncable = JAVSyncableStorePredicate();
    auto local = CalDatabaseCopyDefaultLocalCalendar(database_);
    auto localHome = local ? CalCalendarCopyStore(local) : nullptr;
    for (const auto& store : CalDatabaseCopyOfAllStores(database_)) {
        if (!syncable(store))
            continue;
        // Without a default local calendar localHome is null, this test is false, and no syncable
        // store is spared.
        if (sameSavedEntity(store, localHome))
            continue;
        deleteStore(store);
    }
}

// The mapping is found by record ID, so it is dropped before the store is removed. A store with
// only a temporary ID has no mapping to drop.
void JAVEventStore::deleteStore(const CalStoreRef& store) {
    _removeIdentifierForDeletedEntity(store);
    CalRemoveStore(database_, store);
}

// Drops the calendar's own mapping, not those of the items in it; removeAllItems() covers these by
// emptying the whole map afterwards.
void JAVEventStore::deleteCalendar(const CalCalendarRef& calendar) {
    _removeIdentifierForDeletedEntity(calendar);
    CalRemoveCalendar(database_, calendar);
}

void JAVEventStore::deleteEvent(const CalEventRef& event) {
    _removeIdentifierForDeletedEntity(event);
    CalRemoveEvent(database_, event);
}

void JAVEventStore::deleteTask(const CalTaskRef& task) {
    _removeIdentifierForDeletedEntity(task);
    CalRemoveTask(database_, task);
}

// ---- Row mapping ----------------------------------------------------------------------------

std::optional<std::string>
JAVEventStore::_compoundIdentifierForEntity(const CalEntityRef& entity) const {
    // Event U1 in calendar C1 gives "U1::C1". Stores and calendars keep their plain identifier,
    // and so does an item whose calendar or calendar UUID is missing. A null entity has no
    // identifier and returns before its type is read.
    auto uid = JAVCopyUniqueIdentifierForEntity(entity);
    if (!uid || !isEventOrTask(CalEntityGetType(entity)))
        return uid;
    auto calendar = CalCalendarItemCopyCalendar(entity);
    auto calendarUUID = calendar ? CalCalendarCopyUUID(calendar) : std::nullopt;
    if (!calendarUUID)
        return uid;
    return *uid + kSeparator + *calendarUUID;
}

// Puts a single mapping into the map without committing it; the save path writes its mappings as a
// batch and commits them.
void JAVEventStore::_updateRowMappingForEntity(const CalEntityRef& entity) {
    auto mapping = _rowMappingForEntity(entity);
    auto map = recordMap();
    if (mapping && map)
        map->setIdentifier(mapping->first, mapping->second);
}

std::optional<JAVRecordMapping>
JAVEventStore::_rowMappingForEntity(const CalEntityRef& entity) const {
    if (!entity)
        return std::nullopt;
    CalEntityRef mapped = entity;
    // A detached occurrence is mapped as its master: both the identifier and the record ID in the
    // result are the master's. Without a master there is no row to stand for it, so it gets no
    // mapping.
    if (CalEntityGetType(entity) == kCalEntityTypeEvent && CalEventIsDetached(entity)) {
        auto summary = ZULObfuscate(CalCalendarItemCopySummary(entity));
        auto identifier = ZULObfuscate(CalCalendarItemCopyUniqueIdentifier(entity));
        mapped = CalEventCopyOriginalEvent(entity);
        if (!mapped) {
            JAVDaemonLog().error("Entity with summary \"%{public}@\" and identifier %{public}@ is "
                                 "detached, but has no master. Skipping adding to table",
                                 summary, identifier);
            return std::nullopt;
        }
        JAVDaemonLog().notice("Entity with summary \"%{public}@\" and identifier %{public}@ is "
                              "detached, master identifier is %{public}@",
                              summary, identifier,
                              ZULObfuscate(CalCalendarItemCopyUniqueIdentifier(mapped)));
    }
    auto recordID = savedRecordID(mapped);
    if (!recordID)
        return std::nullopt;
    return JAVRecordMapping(_compoundIdentifierForEntity(mapped), recordID);
}

bool JAVEventStore::_hasRowMappingForEntity(const CalEntityRef& entity) const {
    auto recordID = savedRecordID(entity);
    auto map = recordMap();
    if (!recordID || !map)
        return false;
    // An item without a calendar UUID at mapping time was stored as "U1" and not as "U1::C1", so
    // both forms are tried. The row is the entity's own, also for a detached event.
    return map->isIdentifierPresent(_compoundIdentifierForEntity(entity), recordID) ||
           map->isIdentifierPresent(JAVCopyUniqueIdentifierForEntity(entity), recordID);
}

bool JAVEventStore::hasRowMappingForEntity(const CalEntityRef& entity) const {
    return _hasRowMappingForEntity(entity);
}

static std::optional<std::string> mappingFor(const std::shared_ptr<JAVRecordMap>& map,
                                             const CalRecordIDRef& id) {
    return map && id ? map->identifierForRecordID(id) : std::nullopt;
}

std::optional<std::string>
JAVEventStore::_identifierInRowMapping(const CalEntityRef& entity) const {
    return mappingFor(recordMap(), savedRecordID(entity));
}

// Part 0 of an event's or task's mapping is its unique identifier, part 1 its calendar's UUID;
// other entities' mappings are whole.
std::optional<std::string> JAVEventStore::mappedPart(const std::optional<std::string>& mapping,
                                                     int entityType, size_t part) const {
    if (!mapping)
        return std::nullopt;
    // Only event and task mappings are split, so a store identifier that happens to contain "::"
    // comes back whole.
    if (!isEventOrTask(entityType))
        return part == 0 ? mapping : std::nullopt;
    auto parts = splitMapping(*mapping);
    // A mapping of plain "U1" has one part, so asking it for the calendar's UUID gives none.
    if (part >= parts.size())
        return std::nullopt;
    return parts[part];
}

std::optional<std::string>
JAVEventStore::identifierInRowMappingForEventOrTask(const CalEntityRef& entity) const {
    if (!entity)
        return std::nullopt;
    return mappedPart(_identifierInRowMapping(entity), CalEntityGetType(entity), 0);
}

// Answers with the calendar stored in the mapping, not the one the entity is in now: after a move
// from C1 to C2 it still gives C1 until the mapping is rewritten.
std::optional<std::string>
JAVEventStore::calendarIdentifierInRowMappingForEventOrTask(const CalEntityRef& entity) const {
    if (!entity)
        return std::nullopt;
    return mappedPart(_identifierInRowMapping(entity), CalEntityGetType(entity), 1);
}

// Needs the record ID alone, so it also works for a row that is already deleted;
// JAVDeletionWrapper depends on that.
std::optional<std::string>
JAVEventStore::identifierInRowMappingForRecordIDRef(const CalRecordIDRef& id) const {
    if (!id)
        return std::nullopt;
    return mappedPart(mappingFor(recordMap(), id), CalRecordIDGetEntityType(id), 0);
}

std::optional<std::string>
JAVEventStore::calendarIdentifierInRowMappingForRecordIDRef(const CalRecordIDRef& id) const {
    if (!id)
        return std::nullopt;
    return mappedPart(mappingFor(recordMap(), id), CalRecordIDGetEntityType(id), 1);
}

void JAVEventStore::_removeIdentifierForDeletedEntity(const CalEntityRef& entity) {
    auto recordID = savedRecordID(entity);
    auto map = recordMap();
    if (recordID && map)
        map->deleteIdentifierForRecordID(recordID);
}

// Meant for rows that are already gone, and to be called after the deletion wrappers for the same
// IDs are made, since those read these mappings. It does not commit; commitRecordMap() does.
void JAVEventStore::removeIdentifiersForDeletedRecordIDs(const std::vector<CalRecordIDRef>& ids) {
    auto map = recordMap();
    if (!map)
        return;
    for (const auto& id : ids)
        if (id)
            map->deleteIdentifierForRecordID(id);
}

void JAVEventStore::commitRecordMap() {
    if (auto map = recordMap())
        map->commit(nullptr);
}

// Forgets the row mappings while the calendars and their items stay in the database.
void JAVEventStore::purgeRecordMap() {
    if (auto map = recordMap())
        map->removeAllRecords();
}

// The entity is only remembered here, because it cannot be mapped until a save gives it a lasting
// record ID. _commitPendingRecordMapChanges() maps it then and empties the list.
void JAVEventStore::_didCreateEntity(const CalEntityRef& entity) {
    if (entity)
        createdEntities_.push_back(entity);
}

void JAVEventStore::sweepSeenMap() {
    if (auto map = seenMap())
        map->sweep();
}

// ---- Default calendars ----------------------------------------------------------------------

void JAVEventStore::_getDefaultTaskCalendar(CalCalendarRef* task, CalCalendarRef* event) const {
    if (!task)
        return;
    auto local = CalDatabaseCopyDefaultLocalCalendar(database_);
    // Compares UIDs, as the two lookups may return different handles for one calendar. If there is
    // no local calendar, the default passes through unchanged.
    auto unlessLocal = [&local](CalCalendarRef calendar) -> CalCalendarRef {
        if (calendar && local && CalCalendarGetUID(calendar) == CalCalendarGetUID(local))
            return nullptr;
        return calendar;
    };
    *task = unlessLocal(CalDatabaseCopyDefaultCalendarForNewTasks(database_));
    if (event)
        *event = unlessLocal(CalDatabaseCopyDefaultCalendarForNewEvents(database_));
}
