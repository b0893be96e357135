/*
 * Implements the calendar database's public functions as a thin layer over CalDatabase and its
 * entities. Calls that touch the database through a handle take a DatabaseLock first, and when it
 * is not held they return an empty result or do nothing. Lookups run SQL for row ids and turn
 * these into entities through db->entity; creators make an entity and fill in its starting values.
 * Changes to entities collect until CalDatabaseSaveAndFlushCachesWithConflictPolicy writes them,
 * so the SQL searches match saved rows and not pending edits. The various Ref types are one and
 * the same type, which is why several functions check an entity's table or type at run time.
 */
#include "platform/caldb/CalendarDatabase.h"

#include "platform/caldb/CalAccess.h"
#include "platform/caldb/CalLog.h"
#include "platform/caldb/CalRecordID.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/Notify.h"

#include <filesystem>

using namespace platform;
using namespace platform::caldb;

namespace {

// The rows of `table` matching a query with one bound text or integer, as entities.
std::vector<CalEntityRef> entitiesFor(const CalDatabaseRef& db, TableId table, int type,
                                      const std::string& sql,
                                      const std::vector<Value>& arguments) {
    // Row ids are gathered first and entities fetched afterwards, so that whatever db->entity runs
    // does not happen while this statement is still on a row. The caller must hold the database
    // lock.
    std::vector<int64_t> rows;
    auto stmt = db->sql().prepare(sql);
    if (!stmt)
        return {};
    // SQLite numbers its parameters from 1 and the vector counts from 0: arguments[0] is bound to
    // parameter 1, arguments[1] to parameter 2.
    for (size_t i = 0; i < arguments.size(); ++i)
        stmt->bind(int(i) + 1, arguments[i]);
    while (stmt->step())
        rows.push_back(stmt->integer(0));
    // Rows that yield no entity are left out, so the result can be shorter than the list of rows;
    // the order of the query is kept.
    std::vector<CalEntityRef> out;
    for (int64_t row : rows)
        if (auto e = db->entity(table, type, row))
            out.push_back(e);
    return out;
}

// Follows a reference stored in a column of the Settings table; `table` and `type` say what kind
// of entity the stored row id stands for.
CalEntityRef settingRef(const CalDatabaseRef& db, std::string_view column, TableId table,
                        int type) {
    DatabaseLock lock(db);
    if (!lock)
        return nullptr;
    return refOf(db->settings(), TableId::Settings, column, table, type);
}

void setSettingRef(const CalDatabaseRef& db, std::string_view column, const CalEntityRef& e) {
    DatabaseLock lock(db);
    // Without the lock the change is dropped, and the caller is not told.
    if (lock)
        setRefOf(db->settings(), TableId::Settings, column, e);
}

// The lock covers the creation only. Callers set their starting values after it has been released.
CalEntityRef createEntity(const CalDatabaseRef& db, TableId table, int type) {
    DatabaseLock lock(db);
    return lock ? db->create(table, type) : nullptr;
}

CalRecordIDRef recordID(int type, int64_t row) {
    // The closing 0 is the temporary number, and 0 marks an id of a saved row, which is what the
    // change records name.
    return std::make_shared<const CalRecordID>(type, row, 0);
}

// Finds the table that holds a type of entity. `known` must point to a bool and has to be checked
// before the result is used. Participants and alarms are not covered, so their record ids count as
// unknown here.
TableId tableForType(int type, bool* known) {
    *known = true;
    switch (type) {
    case kCalEntityTypeCalendar:
        return TableId::Calendar;
    // Events and tasks are rows of the same table; only the entity type tells them apart.
    case kCalEntityTypeEvent:
    case kCalEntityTypeTask:
        return TableId::CalendarItem;
    case kCalEntityTypeStore:
        return TableId::Store;
    default:
        *known = false;
        // A filler to satisfy the return type; it means nothing when *known is false.
        return TableId::Store;
    }
}

} // namespace

// ---- Database --------------------------------------------------------------------------------

CalDatabaseRef CalDatabaseCreateWithOptions(int options) {
    std::string path = DevicePath(kCalDatabaseDevicePath);
    // Directories are made only when the caller asked for creation, so merely trying to open a
    // database leaves no empty folders behind.
    if (options & kCalDatabaseOptionCreate) {
        std::error_code ec;
        // With an error_code the call does not throw. The code is not examined: if the directory
        // could not be made, the outcome of opening the file tells the caller.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    return CalDatabaseCreateWithOptionsAndPath(options, path);
}

CalDatabaseRef CalDatabaseCreateWithOptionsAndPath(int options, const std::string& path) {
    // The create bit is the one option looked at here, turned from int to bool. The null error
    // pointer means that the reason for a failed open is not passed back.
    return CalDatabase::open(path, options & kCalDatabaseOptionCreate, nullptr);
}

void CalDatabaseSetStatementCacheLimit(const CalDatabaseRef& db, int limit) {
    DatabaseLock lock(db);
    // The limit is raised to at least 1 before the conversion to size_t. A limit of -5 becomes 1;
    // converted directly it would turn into a huge number and leave the cache practically
    // unbounded.
    if (lock)
        db->sql().setCacheLimit(size_t(std::max(limit, 1)));
}

// A statement still in use outlives the flush, since its user shares ownership of the prepared
// statement; it is finalized when that user lets go.
void CalDatabaseFlushStatementCache(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    if (lock)
        db->sql().flushCache();
}

void CalDatabaseSetClientIdentifier(const CalDatabaseRef& db, const std::string& client) {
    DatabaseLock lock(db);
    if (!lock)
        return;
    // The name is recorded twice, on this handle and for the whole process, so setting it on one
    // handle also changes the process-wide name that another handle may have set before.
    db->setClientIdentifier(client);
    setProcessClientIdentifier(client);
}

// The policy argument is ignored: the same save runs whatever is passed.
std::optional<Error> CalDatabaseSaveAndFlushCachesWithConflictPolicy(const CalDatabaseRef& db,
                                                                     int /*policy*/) {
    DatabaseLock lock(db);
    // A missing database is reported as an error, so that it cannot be mistaken for a save that
    // went well.
    if (!lock)
        return Error::withDescription("CalDatabaseErrorDomain", 1, "no database");
    return db->save();
}

void CalDatabaseWaitForGlimra(const CalDatabaseRef& db) {
    // Taking the lock waits out a save in progress on another thread of this handle.
    DatabaseLock lock(db);
}

void CalDatabaseRevert(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    if (lock)
        db->revert();
}

void CalDatabaseReset(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    if (lock)
        db->reset();
}

void CalEntityUnloadProperties(const CalEntityRef& entity) {
    // The lock is taken through the entity, because the caller has no database handle to pass
    // here.
    EntityLock lock(entity);
    if (lock)
        entity->unload();
}

// ---- Lookups ---------------------------------------------------------------------------------

std::vector<CalStoreRef> CalDatabaseCopyOfAllStores(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    if (!lock)
        return {};
    // Sorting by row id gives the same order on repeated calls, which SQL does not promise without
    // ORDER BY.
    return entitiesFor(db, TableId::Store, kCalEntityTypeStore,
                       "SELECT ROWID FROM Store ORDER BY ROWID", {});
}

CalStoreRef CalDatabaseCopyLocalStore(const CalDatabaseRef& db) {
    return settingRef(db, "local_store_id", TableId::Store, kCalEntityTypeStore);
}

CalStoreRef CalDatabaseCopyStoreWithPersistentID(const CalDatabaseRef& db, const std::string& id) {
    DatabaseLock lock(db);
    if (!lock)
        return nullptr;
    auto found = entitiesFor(db, TableId::Store, kCalEntityTypeStore,
                             "SELECT ROWID FROM Store WHERE account_persistent_id = ? "
                             "ORDER BY ROWID",
                             {Value(id)});
    // If several stores share the identifier, the lowest row id wins: with matches in rows 4 and 9
    // the store in row 4 is returned.
    return found.empty() ? nullptr : found.front();
}

CalStoreRef CalDatabaseCopyStoreWithExternalID(const CalDatabaseRef& db, const std::string& id) {
    DatabaseLock lock(db);
    if (!lock)
        return nullptr;
    auto found =
        entitiesFor(db, TableId::Store, kCalEntityTypeStore,
                    "SELECT ROWID FROM Store WHERE external_id = ? ORDER BY ROWID", {Value(id)});
    return found.empty() ? nullptr : found.front();
}

// Goes through lookUpRows instead of entitiesFor to profit from the snapshot. A row that yields no
// entity is passed over and the next match is tried, so null means that none of the matches could
// be turned into a calendar.
CalCalendarRef CalDatabaseCopyCalendarWithUUID(const CalDatabaseRef& db, const std::string& uuid) {
    DatabaseLock lock(db);
    if (!lock)
        return nullptr;
    // Every record of a batch names its calendar: a snapshot looks each up once.
    for (int64_t row :
         db->lookUpRows("SELECT ROWID FROM Calendar WHERE UUID = ? ORDER BY ROWID", uuid))
        if (auto calendar = db->entity(TableId::Calendar, kCalEntityTypeCalendar, row))
            return calendar;
    return nullptr;
}

CalCalendarRef CalDatabaseCopyDefaultLocalCalendar(const CalDatabaseRef& db) {
    // This reference and the ones for new tasks and new events are three separate columns of
    // Settings, so the defaults can be three different calendars.
    return settingRef(db, "default_local_calendar_id", TableId::Calendar, kCalEntityTypeCalendar);
}

CalCalendarRef CalDatabaseCopyDefaultCalendarForNewTasks(const CalDatabaseRef& db) {
    return settingRef(db, "default_task_calendar_id", TableId::Calendar, kCalEntityTypeCalendar);
}

CalCalendarRef CalDatabaseCopyDefaultCalendarForNewEvents(const CalDatabaseRef& db) {
    return settingRef(db, "default_event_calendar_id", TableId::Calendar, kCalEntityTypeCalendar);
}

// The unnamed int is accepted and ignored.
void CalDatabaseSetDefaultCalendarForNewTasks(const CalDatabaseRef& db, const CalCalendarRef& cal,
                                              int) {
    setSettingRef(db, "default_task_calendar_id", cal);
}

void CalDatabaseSetDefaultCalendarForNewEvents(const CalDatabaseRef& db,
                                               const CalCalendarRef& cal, int) {
    setSettingRef(db, "default_event_calendar_id", cal);
}

CalEventRef CalDatabaseCopyEventWithUniqueIdentifierInCalendar(const CalDatabaseRef& db,
                                                               const std::string& uid,
                                                               const CalCalendarRef& cal) {
    // Needed because the shared lookup takes a null calendar together with a null store as a
    // search through the whole database; a missing calendar must find nothing instead.
    if (!cal)
        return nullptr;
    return CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        db, uid, kCalEntityTypeEvent, cal, nullptr);
}

CalEventRef CalDatabaseCopyEventWithUniqueIdentifierInStore(const CalDatabaseRef& db,
                                                            const std::string& uid,
                                                            const CalStoreRef& store) {
    return CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        db, uid, kCalEntityTypeEvent, nullptr, store);
}

// The master, not a detached occurrence, answers for a unique identifier. A snapshot looks an
// identifier up everywhere once: a record's items are looked for in any calendar and then in
// its own, and an identifier that no item has anywhere is in no calendar or store either.
CalCalendarItemRef CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
    const CalDatabaseRef& db, const std::string& uid, int type, const CalCalendarRef& cal,
    const CalStoreRef& store) {
    DatabaseLock lock(db);
    // A temporary calendar or store has no saved row yet, so no saved item can belong to it and a
    // query by its row would have nothing to compare with.
    if (!lock || (cal && cal->isTemporary()) || (store && store->isTemporary()))
        return nullptr;
    // Built once and kept, as this text is used for both the search anywhere and the early way
    // out. `master_id IS NULL` is what leaves out detached occurrences.
    static const std::string kAnywhere = "SELECT ROWID FROM CalendarItem WHERE "
                                         "unique_identifier = ? AND master_id IS NULL "
                                         "ORDER BY ROWID";
    // With neither calendar nor store, the first match that yields an entity is the answer.
    if (!cal && !store) {
        for (int64_t row : db->lookUpRows(kAnywhere, uid))
            if (auto item = db->entity(TableId::CalendarItem, type, row))
                return item;
        return nullptr;
    }
    // Inside a snapshot this answer is remembered, so an identifier that exists nowhere costs one
    // query however many calendars are asked about. Outside a snapshot it would just be an
    // additional query before the real one.
    if (db->inSnapshot() && db->lookUpRows(kAnywhere, uid).empty())
        return nullptr;
    std::string sql = "SELECT CalendarItem.ROWID FROM CalendarItem";
    // Arguments must be added in the order of the question marks in the text. With a calendar in
    // row 7 and a store in row 2 the list is identifier, 7, 2 for parameters 1, 2 and 3.
    std::vector<Value> args{Value(uid)};
    // An item names its calendar but not its store, so the store can only be reached through the
    // Calendar row. Both tables have a ROWID, hence the table name in front of it in the query.
    if (store)
        sql += " JOIN Calendar ON Calendar.ROWID = CalendarItem.calendar_id";
    sql += " WHERE unique_identifier = ? AND master_id IS NULL";
    // The unary plus keeps SQLite on the identifier's index: a calendar holds many items, an
    // identifier a few.
    if (cal) {
        sql += " AND +calendar_id = ?";
        args.emplace_back(cal->row());
    }
    // Given along with a calendar, the store narrows the search further: the item must be in that
    // calendar and the calendar in that store.
    if (store) {
        sql += " AND Calendar.store_id = ?";
        args.emplace_back(store->row());
    }
    sql += " ORDER BY CalendarItem.ROWID";
    // The query does not filter by `type`; the type goes along to db->entity for the rows found.
    auto found = entitiesFor(db, TableId::CalendarItem, type, sql, args);
    return found.empty() ? nullptr : found.front();
}

CalEntityRef CalDatabaseCopyEntityWithRecordID(const CalDatabaseRef& db,
                                               const CalRecordIDRef& recordID) {
    DatabaseLock lock(db);
    // A temporary id names an entity that has not been saved, and so there is no row to fetch.
    if (!lock || !recordID || recordID->isTemporary())
        return nullptr;
    bool known = false;
    TableId table = tableForType(recordID->entityType(), &known);
    if (!known)
        return nullptr;
    return db->entity(table, recordID->entityType(), recordID->row());
}

void CalDatabaseLoadCalendarItemsWithRecordIDs(const CalDatabaseRef& db,
                                               const std::vector<CalRecordIDRef>& recordIDs) {
    DatabaseLock lock(db);
    if (!lock)
        return;
    // Null ids, temporary ids and ids of other types are skipped without notice, so a mixed list
    // may be passed. Repeated ids are kept as they come.
    std::vector<int64_t> rows;
    for (const auto& id : recordIDs)
        if (id && !id->isTemporary() &&
            (id->entityType() == kCalEntityTypeEvent || id->entityType() == kCalEntityTypeTask))
            rows.push_back(id->row());
    // The list may mix events and tasks, so the general item type is passed here instead of one of
    // the two.
    db->loadRows(TableId::CalendarItem, kCalEntityTypeCalendarItem, rows);
    // Participants and alarms are found by the item they belong to, so the item rows serve as keys
    // here and not as rows of these tables.
    db->loadChildRows(TableId::Participant, kCalEntityTypeParticipant, "item_id", rows);
    db->loadChildRows(TableId::Alarm, kCalEntityTypeAlarm, "item_id", rows);
}

// ---- Creation and removal --------------------------------------------------------------------

CalStoreRef CalDatabaseCreateStore(const CalDatabaseRef& db) {
    auto store = createEntity(db, TableId::Store, kCalEntityTypeStore);
    // A new store starts out enabled and of type Other; a caller that knows better overwrites this
    // before saving.
    if (store) {
        CalStoreSetType(store, kCalStoreTypeOther);
        CalStoreSetEnabled(store, true);
    }
    return store;
}

CalCalendarRef CalDatabaseCreateCalendar(const CalDatabaseRef& db) {
    auto cal = createEntity(db, TableId::Calendar, kCalEntityTypeCalendar);
    if (cal) {
        // The random UUID is what CalDatabaseCopyCalendarWithUUID finds the calendar by once it
        // has been saved.
        setText(cal, TableId::Calendar, "UUID", Uuid::random().string());
        // The mask holds one bit for each kind of item, so joining the two lets the calendar take
        // events and tasks alike.
        setInt(cal, TableId::Calendar, "entity_mask",
               kCalCalendarEntityMaskEvents | kCalCalendarEntityMaskTasks);
    }
    return cal;
}

CalCalendarRef CalDatabaseCreateCalendarForEntityType(const CalDatabaseRef& db, int type) {
    auto cal = CalDatabaseCreateCalendar(db);
    // Replaces the mask for both kinds that CalDatabaseCreateCalendar has just set. Any type other
    // than task, not just event, gives a calendar for events.
    if (cal)
        setInt(cal, TableId::Calendar, "entity_mask",
               type == kCalEntityTypeTask ? kCalCalendarEntityMaskTasks
                                          : kCalCalendarEntityMaskEvents);
    return cal;
}

void CalStoreAddCalendar(const CalStoreRef& store, const CalCalendarRef& cal) {
    // The compiler accepts any entity as a store, so the table is checked here. The link is kept
    // on the calendar's side; a null store changes nothing and cannot be used to detach a
    // calendar.
    if (store && store->table() == TableId::Store)
        setRefOf(cal, TableId::Calendar, "store_id", store);
}

CalEventRef CalDatabaseCreateEvent(const CalDatabaseRef& db) {
    return createEntity(db, TableId::CalendarItem, kCalEntityTypeEvent);
}

CalTaskRef CalDatabaseCreateTask(const CalDatabaseRef& db) {
    return createEntity(db, TableId::CalendarItem, kCalEntityTypeTask);
}

void CalCalendarAddEvent(const CalCalendarRef& cal, const CalEventRef& event) {
    // Checking the table would not do for the event, as tasks live in the same one; its entity
    // type decides. An argument that does not fit makes the call do nothing.
    if (cal && cal->table() == TableId::Calendar && event &&
        event->entityType() == kCalEntityTypeEvent)
        setRefOf(event, TableId::CalendarItem, "calendar_id", cal);
}

void CalCalendarAddTask(const CalCalendarRef& cal, const CalTaskRef& task) {
    // The mirror image of CalCalendarAddEvent: an event passed here is ignored.
    if (cal && cal->table() == TableId::Calendar && task &&
        task->entityType() == kCalEntityTypeTask)
        setRefOf(task, TableId::CalendarItem, "calendar_id", cal);
}

CalAttendeeRef CalDatabaseCreateAttendee(const CalDatabaseRef& db) {
    auto a = createEntity(db, TableId::Participant, kCalEntityTypeParticipant);
    // Attendees and organizers share both table and entity type, and the role set here is the only
    // thing that tells them apart. The new participant is not yet attached to an item.
    if (a)
        setInt(a, TableId::Participant, "role", kParticipantRoleAttendee);
    return a;
}

CalOrganizerRef CalDatabaseCreateOrganizer(const CalDatabaseRef& db) {
    auto o = createEntity(db, TableId::Participant, kCalEntityTypeParticipant);
    if (o)
        setInt(o, TableId::Participant, "role", kParticipantRoleOrganizer);
    return o;
}

CalAlarmRef CalDatabaseCreateAlarm(const CalDatabaseRef& db) {
    return createEntity(db, TableId::Alarm, kCalEntityTypeAlarm);
}

// ---- Change tracking -------------------------------------------------------------------------

int64_t CalDatabaseRegisterClientForPersistentChangeTracking(const CalDatabaseRef& db,
                                                             const std::string& client) {
    DatabaseLock lock(db);
    // A result of 0 means that the client was not registered because there was no lock.
    return lock ? db->registerClient(client) : 0;
}

std::vector<std::string>
CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    return lock ? db->registeredClients() : std::vector<std::string>();
}

int64_t CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
    const CalDatabaseRef& db, const std::string& client, int64_t since, bool* truncated,
    std::vector<CalRecordIDRef>* inserted, std::vector<CalRecordIDRef>* updated,
    std::vector<CalRecordIDRef>* deleted) {
    DatabaseLock lock(db);
    // Starts as true so that without a lock the caller is told the list is cut short, together
    // with a sequence number of 0, and does not take the empty lists for "nothing changed".
    bool cut = true;
    std::vector<CalChange> changes;
    int64_t current = lock ? db->changesSince(client, since, &cut, &changes) : 0;
    if (truncated)
        *truncated = cut;
    for (const auto& c : changes) {
        // Whatever is neither inserted nor updated goes to the deleted list.
        auto* out = c.kind == kCalChangeInserted  ? inserted
                    : c.kind == kCalChangeUpdated ? updated
                                                  : deleted;
        // A caller may pass null for a list it does not want, and those changes are dropped. Lists
        // are appended to and not emptied first, so a reused vector keeps its earlier ids.
        if (out)
            out->push_back(recordID(c.entityType, c.row));
    }
    return current;
}

void CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(const CalDatabaseRef& db,
                                                                 const std::string& client,
                                                                 int64_t sequenceNumber) {
    DatabaseLock lock(db);
    if (lock)
        db->clearChanges(client, sequenceNumber);
}

void CalDatabaseFailNextSaveWithError(const CalDatabaseRef& db, const Error& error) {
    DatabaseLock lock(db);
    if (lock)
        db->failNextSave(error);
}

void CalDatabasePurgeIdleChangeTrackingClients(const CalDatabaseRef& db) {
    DatabaseLock lock(db);
    if (lock)
        db->purgeIdleClients();
}

// Needs no database and takes no lock. The caller pairs it with
// CalDatabasePostSyncClientFinishedMultiSave; nothing here remembers that a series was begun.
void CalDatabasePostSyncClientBeginningMultiSave() { notify_post(kCalSyncClientBeginningMultiSave); }

void CalDatabasePostSyncClientFinishedMultiSave() { notify_post(kCalSyncClientFinishedMultiSave); }

// ---- Entities and record IDs -----------------------------------------------------------------

int CalEntityGetType(const CalEntityRef& entity) { return entity ? entity->entityType() : 0; }

CalRecordIDRef CalEntityCopyRecordID(const CalEntityRef& entity) {
    EntityLock lock(entity);
    if (!entity)
        return nullptr;
    // The id is a fixed copy of the present state: a nonzero temporary number marks an unsaved
    // entity. An id taken before a save stays temporary afterwards, so copy a new one once the
    // entity has been saved.
    return std::make_shared<const CalRecordID>(entity->entityType(), entity->row(),
                                               entity->isTemporary() ? entity->temporaryNumber()
                                                                     : 0);
}

CalDatabaseRef CalEntityCopyDatabase(const CalEntityRef& entity) {
    return entity ? entity->database() : nullptr;
}

bool CalEntitySetProperty(const CalDatabaseRef& db, const CalEntityRef& entity,
                          const std::string& property, const Value& value) {
    DatabaseLock lock(db);
    // An entity of another database is refused, because the lock held here does not protect it.
    if (!lock || !entity || entity->database() != db)
        return false;
    const auto& info = tableInfo(entity->table());
    int index = info.indexOf(property);
    // The index must be tested before it is used: -1 converted to size_t would reach far outside
    // the columns. References are refused like unknown names, since they are set from an entity
    // through setRefOf and not from a bare value.
    if (index < 0 || info.columns[size_t(index)].kind == ColumnKind::Ref) {
        calLog().error("Calendar database: no property \"%{public}s\" on %{public}s", property,
                       std::string(info.name));
        return false;
    }
    setValue(entity, entity->table(), property, value);
    // True means that the property was accepted on the entity; it is still to be saved.
    return true;
}

int CalRecordIDGetEntityType(const CalRecordIDRef& recordID) {
    return recordID ? recordID->entityType() : 0;
}

int64_t CalRecordIDGetRowID(const CalRecordIDRef& recordID) {
    // A null id gives -1 here but 0 for the entity type, so the two functions need different tests
    // for "no id".
    return recordID ? recordID->row() : -1;
}

bool CalRecordIDIsTemporary(const CalRecordIDRef& recordID) {
    return recordID && recordID->isTemporary();
}

// ---- Database properties ---------------------------------------------------------------------

std::optional<Value> CalDatabaseCopyProperty(const CalDatabaseRef& db, const std::string& name) {
    DatabaseLock lock(db);
    // Without a lock the answer is nullopt, so a caller cannot tell from it why there is no value.
    return lock ? db->property(name) : std::nullopt;
}

bool CalDatabaseSetProperty(const CalDatabaseRef& db, const std::string& name,
                            const std::optional<Value>& value) {
    DatabaseLock lock(db);
    // The lock is tested first, and without it setProperty is not called at all.
    return lock && db->setProperty(name, value);
}

// ---- Shared settings -------------------------------------------------------------------------

static bool settingFlag(const CalDatabaseRef& db, std::string_view column) {
    DatabaseLock lock(db);
    // A flag that cannot be read for lack of a lock counts as off.
    return lock && boolOf(db->settings(), TableId::Settings, column);
}

static void setSettingFlag(const CalDatabaseRef& db, std::string_view column, bool v) {
    DatabaseLock lock(db);
    // Changes the settings entity, so like other attributes the flag is written to the file by the
    // next save.
    if (lock)
        setBool(db->settings(), TableId::Settings, column, v);
}

bool CalShowDeclinedEvents(const CalDatabaseRef& db) {
    return settingFlag(db, "show_declined_events");
}
void CalSetShowDeclinedEvents(const CalDatabaseRef& db, bool show) {
    setSettingFlag(db, "show_declined_events", show);
}
bool CalAlertInviteeDeclines(const CalDatabaseRef& db) {
    return settingFlag(db, "alert_invitee_declines");
}
void CalSetAlertInviteeDeclines(const CalDatabaseRef& db, bool alert) {
    setSettingFlag(db, "alert_invitee_declines", alert);
}
