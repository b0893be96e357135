#pragma once

// The watch's calendar database as its C functions: one SQLite file,
// "/private/var/mobile/Library/Calendar/Calendar.sqlitedb" under the device root, in WAL mode
// so that other clients read while one writes.
//
// Handles (database, store, calendar, item, attendee, organizer, alarm, record ID) are
// reference counted: what a Copy or Create function returns belongs to the caller, and goes
// when the last reference does. An entity does not keep its database handle: once the handle
// goes, the entity reads as empty and ignores changes. Entities load on first read and keep their changes until
// CalDatabaseSaveAndFlushCachesWithConflictPolicy, which writes all of them in one transaction
// (a failed save leaves the file as it was and the changes pending), appends a change-log row
// per record tagged with the handle's client identifier and posts
// __CalDatabaseChangedNotification. Lookups read the file: an entity created and not yet saved
// is not found by them, one removed and not yet saved is not found either.
//
// Rows written by other clients are outside input: a lookup that meets a row of an unknown
// type or one pointing at a missing row answers null and logs it.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::caldb {
class CalDatabase;
class CalEntity;
class CalRecordID;
} // namespace platform::caldb

using CalDatabaseRef = std::shared_ptr<platform::caldb::CalDatabase>;
using CalEntityRef = std::shared_ptr<platform::caldb::CalEntity>;
using CalStoreRef = CalEntityRef;
using CalCalendarRef = CalEntityRef;
using CalCalendarItemRef = CalEntityRef;
using CalEventRef = CalEntityRef;
using CalTaskRef = CalEntityRef;
using CalParticipantRef = CalEntityRef;
using CalAttendeeRef = CalEntityRef;
using CalOrganizerRef = CalEntityRef;
using CalAlarmRef = CalEntityRef;
using CalRecordIDRef = std::shared_ptr<const platform::caldb::CalRecordID>;
// Seconds since 2001-01-01 00:00:00 UTC.
using CalAbsoluteTime = double;

// ---- Constants -------------------------------------------------------------------------------

// Process-wide notifications (platform/notify).
inline constexpr const char* __CalDatabaseChangedNotification = "com.velbin.caldb.changed";
inline constexpr const char* CalDatabaseIdleChangeTrackingClientWasPurgedNotification =
    "com.velbin.caldb.change-tracking-client-purged";
inline constexpr const char* kCalSyncClientBeginningMultiSave =
    "com.velbin.caldb.sync-client.beginning-multi-save";
inline constexpr const char* kCalSyncClientFinishedMultiSave =
    "com.velbin.caldb.sync-client.finished-multi-save";
inline constexpr const char* kCalDefaultCalendarChangedNotification =
    "CalDefaultCalendarChangedNotification";

// Time-zone preference keys.
inline constexpr const char* kCalTimeZonePrefAutoKey = "CalTimeZoneAuto";
inline constexpr const char* kCalTimeZonePrefKey = "CalTimeZone";
inline constexpr const char* kCalTimeZonePrefChosenKey = "CalTimeZoneChosen";

// The file under the device root.
inline constexpr const char* kCalDatabaseDevicePath =
    "/private/var/mobile/Library/Calendar/Calendar.sqlitedb";

// CalDatabaseCreateWithOptions: bit 1 makes the file (and its folder) when missing; bit 2
// asks for writing, which every handle may (a handle is never read-only); other bits mean
// nothing. Callers pass 6.
inline constexpr int kCalDatabaseOptionCreate = 2;
inline constexpr int kCalDatabaseOptionWrite = 4;

inline constexpr int kCalDatabaseConflictPolicyOverwrite = 1;

// CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster: import VTODOs too.
inline constexpr int kCalCalendarImportTodos = 1;

// ---- Numberings ------------------------------------------------------------------------------

// Entity types (record IDs, change logs). Participants and alarms are not logged: a change of
// one logs an update of its item.
inline constexpr int kCalEntityTypeCalendar = 1;
inline constexpr int kCalEntityTypeEvent = 2;
inline constexpr int kCalEntityTypeTask = 3;
inline constexpr int kCalEntityTypeStore = 6;
inline constexpr int kCalEntityTypeCalendarItem = 101; // event or task, in lookups
inline constexpr int kCalEntityTypeParticipant = 20;
inline constexpr int kCalEntityTypeAlarm = 21;

// Store types.
inline constexpr int kCalStoreTypeLocal = 0;
inline constexpr int kCalStoreTypeExchange = 1;
inline constexpr int kCalStoreTypeCalDAV = 2;
inline constexpr int kCalStoreTypeOrbitbox = 3;
inline constexpr int kCalStoreTypeSubscribed = 4;
inline constexpr int kCalStoreTypeNative = 5;
inline constexpr int kCalStoreTypeOther = 6;

// Attendee statuses as the database stores them. 0, 6 and 7 all mean "needs response".
inline constexpr int kCalAttendeeStatusNeedsAction = 0;
inline constexpr int kCalAttendeeStatusAccepted = 1;
inline constexpr int kCalAttendeeStatusDeclined = 2;
inline constexpr int kCalAttendeeStatusTentative = 3;
inline constexpr int kCalAttendeeStatusDelegated = 4;
inline constexpr int kCalAttendeeStatusCompleted = 5;
inline constexpr int kCalAttendeeStatusInProcess = 6;
inline constexpr int kCalAttendeeStatusUnknown = 7;

// Event statuses.
inline constexpr int kCalEventStatusNone = 0;
inline constexpr int kCalEventStatusConfirmed = 1;
inline constexpr int kCalEventStatusTentative = 2;
inline constexpr int kCalEventStatusCancelled = 3;

// Invitation statuses.
inline constexpr int kCalInvitationStatusNone = 0;
inline constexpr int kCalInvitationStatusNew = 1;
inline constexpr int kCalInvitationStatusChanged = 2;
inline constexpr int kCalInvitationStatusUnalerted = 3;

// Change kinds in the change log.
inline constexpr int kCalChangeInserted = 1;
inline constexpr int kCalChangeUpdated = 2;
inline constexpr int kCalChangeDeleted = 4;

// Calendar entity masks (CalCalendarCanContainEntityType).
inline constexpr int kCalCalendarEntityMaskEvents = 1;
inline constexpr int kCalCalendarEntityMaskTasks = 2;

// ---- Database --------------------------------------------------------------------------------

// The file under the device root; null (logged) when it cannot be opened or is not a database.
CalDatabaseRef CalDatabaseCreateWithOptions(int options);
// The same on another file (":memory:" for a private one; "file:" names are SQLite URIs).
CalDatabaseRef CalDatabaseCreateWithOptionsAndPath(int options, const std::string& path);
void CalDatabaseSetStatementCacheLimit(const CalDatabaseRef& db, int limit);
void CalDatabaseFlushStatementCache(const CalDatabaseRef& db);
void CalDatabaseSetClientIdentifier(const CalDatabaseRef& db, const std::string& client);
// The error, or none.
std::optional<platform::Error>
CalDatabaseSaveAndFlushCachesWithConflictPolicy(const CalDatabaseRef& db, int policy);
// Returns once the search index covers every save; the index is kept current by each save.
void CalDatabaseWaitForGlimra(const CalDatabaseRef& db);
void CalDatabaseRevert(const CalDatabaseRef& db);
void CalDatabaseReset(const CalDatabaseRef& db);
void CalEntityUnloadProperties(const CalEntityRef& entity);

// ---- Lookups ---------------------------------------------------------------------------------

std::vector<CalStoreRef> CalDatabaseCopyOfAllStores(const CalDatabaseRef& db);
CalStoreRef CalDatabaseCopyLocalStore(const CalDatabaseRef& db);
// By account persistent ID.
CalStoreRef CalDatabaseCopyStoreWithPersistentID(const CalDatabaseRef& db, const std::string& id);
CalStoreRef CalDatabaseCopyStoreWithExternalID(const CalDatabaseRef& db, const std::string& id);
CalCalendarRef CalDatabaseCopyCalendarWithUUID(const CalDatabaseRef& db, const std::string& uuid);
CalCalendarRef CalDatabaseCopyDefaultLocalCalendar(const CalDatabaseRef& db);
CalCalendarRef CalDatabaseCopyDefaultCalendarForNewTasks(const CalDatabaseRef& db);
CalCalendarRef CalDatabaseCopyDefaultCalendarForNewEvents(const CalDatabaseRef& db);
// The third argument is unused; callers pass 0.
void CalDatabaseSetDefaultCalendarForNewTasks(const CalDatabaseRef& db, const CalCalendarRef& cal,
                                              int unused);
void CalDatabaseSetDefaultCalendarForNewEvents(const CalDatabaseRef& db,
                                               const CalCalendarRef& cal, int unused);
CalEventRef CalDatabaseCopyEventWithUniqueIdentifierInCalendar(const CalDatabaseRef& db,
                                                               const std::string& uid,
                                                               const CalCalendarRef& cal);
// A null store means any store.
CalEventRef CalDatabaseCopyEventWithUniqueIdentifierInStore(const CalDatabaseRef& db,
                                                            const std::string& uid,
                                                            const CalStoreRef& store);
// `type` 2, 3 or 101; a null calendar and store mean anywhere.
CalCalendarItemRef CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
    const CalDatabaseRef& db, const std::string& uid, int type, const CalCalendarRef& cal,
    const CalStoreRef& store);
// Null once the row is deleted.
CalEntityRef CalDatabaseCopyEntityWithRecordID(const CalDatabaseRef& db,
                                               const CalRecordIDRef& recordID);
// Reads the events and tasks among `recordIDs` that are not loaded yet, many rows a statement,
// so that copying them one by one afterwards reads nothing more; within a read snapshot their
// participants and alarms too.
void CalDatabaseLoadCalendarItemsWithRecordIDs(const CalDatabaseRef& db,
                                               const std::vector<CalRecordIDRef>& recordIDs);

// ---- Creation --------------------------------------------------------------------------------

CalStoreRef CalDatabaseCreateStore(const CalDatabaseRef& db);
// A calendar for events and tasks in no store until CalStoreAddCalendar.
CalCalendarRef CalDatabaseCreateCalendar(const CalDatabaseRef& db);
CalCalendarRef CalDatabaseCreateCalendarForEntityType(const CalDatabaseRef& db, int type);
void CalStoreAddCalendar(const CalStoreRef& store, const CalCalendarRef& cal);
CalEventRef CalDatabaseCreateEvent(const CalDatabaseRef& db);
CalTaskRef CalDatabaseCreateTask(const CalDatabaseRef& db);
void CalCalendarAddEvent(const CalCalendarRef& cal, const CalEventRef& event);
void CalCalendarAddTask(const CalCalendarRef& cal, const CalTaskRef& task);
CalAttendeeRef CalDatabaseCreateAttendee(const CalDatabaseRef& db);
CalOrganizerRef CalDatabaseCreateOrganizer(const CalDatabaseRef& db);
CalAlarmRef CalDatabaseCreateAlarm(const CalDatabaseRef& db);

// ---- Change tracking -------------------------------------------------------------------------

// The current sequence number.
int64_t CalDatabaseRegisterClientForPersistentChangeTracking(const CalDatabaseRef& db,
                                                             const std::string& client);
std::vector<std::string>
CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(const CalDatabaseRef& db);
// Records changed after `since` by clients other than `client`; each out pointer may be null.
// Truncated when the client is not registered, was purged, or its log was cleared past `since`.
// Returns the current sequence number.
int64_t CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
    const CalDatabaseRef& db, const std::string& client, int64_t since, bool* truncated,
    std::vector<CalRecordIDRef>* inserted, std::vector<CalRecordIDRef>* updated,
    std::vector<CalRecordIDRef>* deleted);
void CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(const CalDatabaseRef& db,
                                                                 const std::string& client,
                                                                 int64_t sequenceNumber);

// Test hooks.
// The next save fails with `error` and writes nothing.
void CalDatabaseFailNextSaveWithError(const CalDatabaseRef& db, const platform::Error& error);
// Purges every registered client but the handle's own and posts
// CalDatabaseIdleChangeTrackingClientWasPurgedNotification.
void CalDatabasePurgeIdleChangeTrackingClients(const CalDatabaseRef& db);
void CalDatabasePostSyncClientBeginningMultiSave();
void CalDatabasePostSyncClientFinishedMultiSave();

// ---- Entities and record IDs -----------------------------------------------------------------

int CalEntityGetType(const CalEntityRef& entity);
CalRecordIDRef CalEntityCopyRecordID(const CalEntityRef& entity);
CalDatabaseRef CalEntityCopyDatabase(const CalEntityRef& entity);
// Sets a property by name; "UUID" is the one calendars take. False for an unknown name.
bool CalEntitySetProperty(const CalDatabaseRef& db, const CalEntityRef& entity,
                          const std::string& property, const platform::Value& value);
int CalRecordIDGetEntityType(const CalRecordIDRef& recordID);
// -1 while temporary.
int64_t CalRecordIDGetRowID(const CalRecordIDRef& recordID);
bool CalRecordIDIsTemporary(const CalRecordIDRef& recordID);

// ---- Database properties ---------------------------------------------------------------------

// Named values of the whole file, any property-list value ("<calendar title>-CalDAVInfo" keeps
// a calendar's server details). A change waits for the next save; none clears the name. A
// stored value that does not read back is logged and reads as none.
std::optional<platform::Value> CalDatabaseCopyProperty(const CalDatabaseRef& db,
                                                       const std::string& name);
// False (logged) for a value a property list cannot hold.
bool CalDatabaseSetProperty(const CalDatabaseRef& db, const std::string& name,
                            const std::optional<platform::Value>& value);

// ---- Shared settings -------------------------------------------------------------------------

bool CalShowDeclinedEvents(const CalDatabaseRef& db);
void CalSetShowDeclinedEvents(const CalDatabaseRef& db, bool show);
bool CalAlertInviteeDeclines(const CalDatabaseRef& db);
void CalSetAlertInviteeDeclines(const CalDatabaseRef& db, bool alert);

#include "platform/caldb/CalendarStoreFunctions.h"
#include "platform/caldb/CalendarCalendarFunctions.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/caldb/CalendarICalendarFunctions.h"
#include "platform/caldb/CalendarMergeFunctions.h"
