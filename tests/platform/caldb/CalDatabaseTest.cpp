/*
 * Exercises the calendar database API mostly by writing through the fixture's handle db_ and
 * reading back through further handles opened on the same file under names such as "B" and "C". A
 * handle keeps what it has loaded, so a second handle, a reset or an unload is what shows the
 * state of the file. Objects are created, attached to a calendar or store, and reach the file at a
 * save; lookups, change tracking and snapshots are then checked against that save. Raw SQL stands
 * in for other writers where a test needs rows deleted or malformed behind the handles' backs.
 */
#include "platform/caldb/CalDatabaseReadSnapshot.h"
#include "platform/notify/Notify.h"
#include "tests/platform/caldb/CalDatabaseTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

using namespace caldbtest;

namespace {

// The connection writeSql opens is separate from db_, so objects db_ has already loaded do not
// learn of the change. Tests that use it read through a fresh handle or reset db_ first.
class CalDatabaseTest : public CalDatabaseFixture {
protected:
    // Runs SQL on the file as another writer would.
    void writeSql(const std::string& sql) {
        sqlite3* raw = nullptr;
        // ASSERT_EQ returns from this helper alone: a failure marks the test as failed, but the
        // calling test body goes on with its next statement.
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &raw), SQLITE_OK);
        char* message = nullptr;
        int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message);
        // The message is null on success and is allocated by SQLite on error, so it is copied
        // before sqlite3_free. The check of rc comes last because ASSERT_EQ returns at once and
        // would otherwise skip freeing the message and closing the connection.
        std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(raw);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }
};

TEST_F(CalDatabaseTest, RecordIDIsTemporaryUntilTheSaveThenStableAndNeverReused) {
    auto ev = CalDatabaseCreateEvent(db_);
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db_), ev);
    CalCalendarItemSetUniqueIdentifier(ev, "one");
    // An unsaved event already has a record ID, but one marked temporary with row -1. It carries
    // the entity type, yet looking it up gives null even on the handle that created the event.
    auto temporary = CalEntityCopyRecordID(ev);
    EXPECT_TRUE(CalRecordIDIsTemporary(temporary));
    EXPECT_EQ(CalRecordIDGetRowID(temporary), -1);
    EXPECT_EQ(CalCalendarItemGetRowID(ev), -1);
    EXPECT_EQ(CalRecordIDGetEntityType(temporary), kCalEntityTypeEvent);
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(db_, temporary));

    save(db_);
    auto permanent = CalEntityCopyRecordID(ev);
    EXPECT_FALSE(CalRecordIDIsTemporary(permanent));
    int64_t row = CalRecordIDGetRowID(permanent);
    EXPECT_GT(row, 0);
    // The permanent ID must lead back to the event held since its creation, so the save gives the
    // existing object its row number.
    EXPECT_EQ(CalDatabaseCopyEntityWithRecordID(db_, permanent), ev);

    CalCalendarItemSetSummary(ev, "changed");
    save(db_);
    // The second save updates the row in place; a delete followed by an insert would change the
    // number that clients have kept.
    EXPECT_EQ(CalCalendarItemGetRowID(ev), row);

    auto reopened = open("B");
    auto again = CalDatabaseCopyEventWithUniqueIdentifierInStore(reopened, "one", nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(CalCalendarItemGetRowID(again), row);

    CalRemoveEvent(db_, ev);
    save(db_);
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(db_, permanent));
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(open("C"), permanent));
    auto next = addEvent(db_, "two");
    // Greater, not merely different: a plain SQLite rowid table may hand out the number of its
    // deleted highest row again, and then the permanent ID kept above would resolve to this
    // unrelated event.
    EXPECT_GT(CalCalendarItemGetRowID(next), row);
}

TEST_F(CalDatabaseTest, RevertDropsAnUnsavedTitleChange) {
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db_);
    CalCalendarSetTitle(cal, std::string("Work"));
    save(db_);
    CalCalendarSetTitle(cal, std::string("Home"));
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(cal), "Home");
    CalDatabaseRevert(db_);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(cal), "Work");
    // Saving after the revert shows that the dropped title is no longer pending. If it were, this
    // save would write it and handle B would read "Home".
    save(db_);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(CalDatabaseCopyDefaultLocalCalendar(open("B"))),
              "Work");
}

TEST_F(CalDatabaseTest, ResetAndUnloadSeeAnotherHandlesSave) {
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db_);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(cal), "Calendar");
    auto other = open("B");
    CalCalendarSetTitle(CalDatabaseCopyDefaultLocalCalendar(other), std::string("Theirs"));
    save(other);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(cal), "Calendar"); // still loaded
    // Unloading drops the loaded properties of this one object, so the same reference reads the
    // file again. After the reset further down, the calendar is copied anew from the handle
    // instead of being read through the old reference.
    CalEntityUnloadProperties(cal);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(cal), "Theirs");

    CalCalendarSetTitle(CalDatabaseCopyDefaultLocalCalendar(other), std::string("Again"));
    save(other);
    CalDatabaseReset(db_);
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(CalDatabaseCopyDefaultLocalCalendar(db_)), "Again");
}

TEST_F(CalDatabaseTest, AnInjectedSaveFailureReturnsTheErrorAndWritesNothing) {
    auto ev = CalDatabaseCreateEvent(db_);
    CalCalendarItemSetUniqueIdentifier(ev, "pending");
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db_), ev);
    // Taken before the failing save, so a change logged by that save would show either as a
    // returned number above this one or as an ID in the inserted list.
    int64_t before = CalDatabaseRegisterClientForPersistentChangeTracking(open("B"), "B");
    // The injected error is used up by one save: the next call returns it with domain and code
    // unchanged, and the save at the end of the test goes through.
    CalDatabaseFailNextSaveWithError(db_, platform::Error("TestDomain", 42));
    auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(db_, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "TestDomain");
    EXPECT_EQ(error->code(), 42);
    // A failed save must not leave a row number behind, or the event would look saved while no row
    // exists for it.
    EXPECT_EQ(CalCalendarItemGetRowID(ev), -1);
    auto other = open("B");
    EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(other, "pending", nullptr));
    bool truncated = true;
    std::vector<CalRecordIDRef> inserted;
    EXPECT_EQ(CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
                  other, "B", before, &truncated, &inserted, nullptr, nullptr),
              before);
    EXPECT_TRUE(inserted.empty());
    // The changes stay pending: the next save writes them.
    save(db_);
    // This handle looked for the same identifier above and found nothing, so outside a snapshot an
    // earlier miss must not hide a row written since.
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(other, "pending", nullptr));
}

TEST_F(CalDatabaseTest, Lookups) {
    auto local = CalDatabaseCopyLocalStore(db_);
    ASSERT_TRUE(local);
    EXPECT_EQ(CalStoreGetType(local), kCalStoreTypeLocal);
    auto defaultLocal = CalDatabaseCopyDefaultLocalCalendar(db_);
    ASSERT_TRUE(defaultLocal);
    EXPECT_EQ(CalCalendarCopyStore(defaultLocal), local);

    auto store = CalDatabaseCreateStore(db_);
    CalStoreSetType(store, kCalStoreTypeCalDAV);
    CalStoreSetAccountPersistentID(store, std::string("account-1"));
    auto events = CalDatabaseCreateCalendarForEntityType(db_, kCalEntityTypeEvent);
    auto tasks = CalDatabaseCreateCalendarForEntityType(db_, kCalEntityTypeTask);
    CalStoreAddCalendar(store, events);
    CalStoreAddCalendar(store, tasks);
    CalDatabaseSetDefaultCalendarForNewEvents(db_, events, 0);
    CalDatabaseSetDefaultCalendarForNewTasks(db_, tasks, 0);
    auto ev = CalDatabaseCreateEvent(db_);
    CalCalendarItemSetUniqueIdentifier(ev, "uid-1");
    CalCalendarAddEvent(events, ev);
    auto task = CalDatabaseCreateTask(db_);
    // The event and the task share an identifier on purpose: the lookups below have to tell them
    // apart by entity type, not by identifier alone.
    CalCalendarItemSetUniqueIdentifier(task, "uid-1");
    CalCalendarAddTask(tasks, task);
    save(db_);

    auto b = open("B");
    auto found = CalDatabaseCopyStoreWithPersistentID(b, "account-1");
    ASSERT_TRUE(found);
    EXPECT_EQ(CalStoreGetType(found), kCalStoreTypeCalDAV);
    // The local store that the file has from the start, and the one added here.
    EXPECT_EQ(CalDatabaseCopyOfAllStores(b).size(), 2u);
    EXPECT_FALSE(CalDatabaseCopyStoreWithPersistentID(b, "account-2"));
    auto cal = CalDatabaseCopyCalendarWithUUID(b, *CalCalendarCopyUUID(events));
    ASSERT_TRUE(cal);
    EXPECT_EQ(CalCalendarCopyStore(cal), found);
    EXPECT_TRUE(CalCalendarCanContainEntityType(cal, kCalEntityTypeEvent));
    EXPECT_FALSE(CalCalendarCanContainEntityType(cal, kCalEntityTypeTask));
    EXPECT_EQ(CalDatabaseCopyDefaultCalendarForNewEvents(b), cal);
    // The UUIDs are compared because tasks belongs to db_ while the copy belongs to b; objects of
    // the two handles stand for the same row but are separate.
    EXPECT_EQ(CalCalendarCopyUUID(CalDatabaseCopyDefaultCalendarForNewTasks(b)),
              CalCalendarCopyUUID(tasks));
    EXPECT_EQ(CalStoreCopyCalendars(found).size(), 2u);

    auto inCal = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(b, "uid-1", cal);
    ASSERT_TRUE(inCal);
    EXPECT_EQ(CalEntityGetType(inCal), kCalEntityTypeEvent);
    // The calendar exists but does not hold the event, so limiting the search to it must give null
    // even though the identifier is in the file.
    EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInCalendar(b, "uid-1", defaultLocal));
    EXPECT_EQ(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "uid-1", found), inCal);
    // A null store lifts the limit and finds the event in any store, while naming the local store
    // below excludes it, since its calendar is in the other one.
    EXPECT_EQ(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "uid-1", nullptr), inCal);
    EXPECT_FALSE(
        CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "uid-1", CalDatabaseCopyLocalStore(b)));
    auto anyTask = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        b, "uid-1", kCalEntityTypeTask, nullptr, nullptr);
    ASSERT_TRUE(anyTask);
    EXPECT_EQ(CalEntityGetType(anyTask), kCalEntityTypeTask);
    // The record IDs come from db_ and are resolved by b: a permanent ID names a row of the file
    // and is not tied to the handle it was copied from.
    EXPECT_EQ(CalDatabaseCopyEntityWithRecordID(b, CalEntityCopyRecordID(ev)), inCal);
    EXPECT_EQ(CalDatabaseCopyEntityWithRecordID(b, CalEntityCopyRecordID(store)), found);
}

TEST_F(CalDatabaseTest, RemovalOfEventsCalendarsAndStores) {
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db_);
    // Puts an event in the default calendar. Given a master, it also makes the event a detached
    // occurrence of it, with 5000 as its original start date; master and occurrence then share one
    // identifier.
    auto make = [&](const std::string& uid, const CalEventRef& master) {
        auto ev = CalDatabaseCreateEvent(db_);
        CalCalendarItemSetUniqueIdentifier(ev, uid);
        CalCalendarAddEvent(cal, ev);
        if (master)
            CalEventSetOriginalEvent(ev, master, 5000);
        return ev;
    };
    auto master1 = make("m1", nullptr);
    make("m1", master1);
    auto master2 = make("m2", nullptr);
    make("m2", master2);
    save(db_);
    ASSERT_EQ(CalEventCopyDetachedEvents(master1).size(), 1u);
    EXPECT_TRUE(CalEventIsDetached(CalEventCopyDetachedEvents(master1)[0]));
    EXPECT_EQ(CalEventCopyOriginalEvent(CalEventCopyDetachedEvents(master1)[0]), master1);

    // The two removals differ in what happens to detached events. CalRemoveEvent takes master1
    // alone and its occurrence stays; CalRemoveEventAndDetachedEvents takes both "m2" events. Of
    // four events one is left, recognised below by "m1" and the original start of 5000.
    CalRemoveEvent(db_, master1);
    CalRemoveEventAndDetachedEvents(db_, master2);
    save(db_);
    auto reader = open("B");
    auto left = CalCalendarCopyEvents(CalDatabaseCopyDefaultLocalCalendar(reader));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(CalCalendarItemCopyUniqueIdentifier(left[0]), "m1");
    EXPECT_EQ(CalEventGetOriginalStartDate(left[0]), 5000);

    auto store = CalDatabaseCreateStore(db_);
    auto other = CalDatabaseCreateCalendar(db_);
    CalStoreAddCalendar(store, other);
    auto ev = CalDatabaseCreateEvent(db_);
    CalCalendarAddEvent(other, ev);
    auto attendee = CalDatabaseCreateAttendee(db_);
    CalCalendarItemAddAttendee(ev, attendee);
    save(db_);
    // Copied after the save, when the IDs are permanent, and before the removal, so the lookups
    // below can show that removing the store also takes its calendar and that calendar's event.
    auto evID = CalEntityCopyRecordID(ev), calID = CalEntityCopyRecordID(other);
    CalRemoveStore(db_, store);
    save(db_);
    auto b = open("B");
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(b, evID));
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(b, calID));
    // The handle that did the removal must give null as well, though it had the event loaded.
    EXPECT_FALSE(CalDatabaseCopyEntityWithRecordID(db_, evID));
    EXPECT_EQ(CalDatabaseCopyOfAllStores(b).size(), 1u);
}

TEST_F(CalDatabaseTest, ChangeLogExcludesTheWritersOwnRowsAndTellsKindsApart) {
    auto b = open("B");
    // Both clients register before the first write, so every change of this test lies after their
    // starting numbers.
    int64_t startB = CalDatabaseRegisterClientForPersistentChangeTracking(b, "B");
    int64_t startA = CalDatabaseRegisterClientForPersistentChangeTracking(db_, "A");
    auto clients = CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(db_);
    // B registered first, yet the list is expected with A ahead of it.
    EXPECT_EQ(clients, (std::vector<std::string>{"A", "B"}));

    auto kept = addEvent(db_, "kept");
    auto gone = addEvent(db_, "gone");
    auto attendee = CalDatabaseCreateAttendee(db_);
    CalCalendarItemAddAttendee(kept, attendee);
    save(db_);
    CalAttendeeSetStatus(attendee, kCalAttendeeStatusAccepted);
    CalCalendarItemSetSummary(gone, "renamed");
    save(db_);
    auto inserted2 = addEvent(db_, "new"); // inserted, then updated: stays inserted
    CalCalendarItemSetSummary(inserted2, "x");
    save(db_);
    // Read while the event still has its row, because the deletion is checked against this number
    // afterwards.
    auto goneRow = CalCalendarItemGetRowID(gone);
    CalRemoveEvent(db_, gone);
    save(db_);

    // Starting from true makes the check below prove that the call really cleared the flag.
    bool truncated = true;
    std::vector<CalRecordIDRef> ins, upd, del;
    int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        b, "B", startB, &truncated, &ins, &upd, &del);
    EXPECT_FALSE(truncated);
    EXPECT_GT(current, startB);
    // Changes since startB are folded into one outcome per event. kept was inserted and then
    // changed through its attendee, so it stays an insert; gone was inserted, renamed and removed,
    // so it shows as a deletion alone; inserted2 stays an insert. No update is left to report.
    EXPECT_EQ(rows(ins), (std::vector<int64_t>{CalCalendarItemGetRowID(kept),
                                               CalCalendarItemGetRowID(inserted2)}));
    EXPECT_TRUE(upd.empty());
    EXPECT_EQ(rows(del), std::vector<int64_t>{goneRow});
    EXPECT_EQ(CalRecordIDGetEntityType(del[0]), kCalEntityTypeEvent);

    // A's own writes are not A's changes.
    ins.clear(), upd.clear(), del.clear();
    // A gets the same number as B although its lists stay empty: a client's own changes are left
    // out of the result but do not hold its position back.
    EXPECT_EQ(CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
                  db_, "A", startA, &truncated, &ins, &upd, &del),
              current);
    EXPECT_TRUE(ins.empty() && upd.empty() && del.empty());

    // An update from later on is an update; an attendee's change updates its event.
    CalAttendeeSetStatus(attendee, kCalAttendeeStatusDeclined);
    save(db_);
    // Emptied by hand, so the checks do not depend on whether the call replaces the lists or
    // appends to them.
    ins.clear(), upd.clear(), del.clear();
    // Reading from current leaves the insert of kept out of the range. The same kind of attendee
    // change that was folded into the insert above therefore shows as an update of the event now.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(b, "B", current, &truncated, &ins,
                                                               &upd, &del);
    EXPECT_TRUE(ins.empty());
    EXPECT_EQ(rows(upd), std::vector<int64_t>{CalCalendarItemGetRowID(kept)});
}

// A snapshot's lookups read one moment of the file; a write through the same handle inside it
// is neither refused nor held back until the snapshot ends.
TEST_F(CalDatabaseTest, ASnapshotReadsOneMomentAndLetsItsHandleWrite) {
    auto b = open("B"), c = open("C");
    int64_t start = CalDatabaseRegisterClientForPersistentChangeTracking(b, "B");
    addEvent(db_, "before");
    {
        CalDatabaseReadSnapshot snapshot(b);
        EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "before", nullptr));
        addEvent(db_, "during");
        EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "during", nullptr));
        { CalDatabaseReadSnapshot nested(b); }
        // Asked again after the nested snapshot has ended. If the inner one closed the outer one's
        // view on leaving its scope, "during" would be visible here.
        EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "during", nullptr));

        auto mine = CalDatabaseCreateEvent(b);
        CalCalendarItemSetUniqueIdentifier(mine, "mine");
        CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(b), mine);
        // A save returns an error or null, so EXPECT_FALSE means that it succeeded.
        EXPECT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            b, kCalDatabaseConflictPolicyOverwrite));
        // Handle c finds the event while b's snapshot is still open, which shows that the write
        // went to the file at once.
        EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(c, "mine", nullptr));
        // The handle's own save moves its snapshot to a later moment: "during", hidden from b
        // twice above, is visible from here on. Code that reads on both sides of a save inside a
        // snapshot therefore sees two states of the file.
        EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "during", nullptr));
        addEvent(db_, "after"); // the snapshot goes on after the write
        EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "after", nullptr));
    }
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "after", nullptr));
    auto d = open("D");
    {
        CalDatabaseReadSnapshot snapshot(b);
        bool truncated = true;
        std::vector<CalRecordIDRef> ins, upd, del;
        int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
            b, "B", start, &truncated, &ins, &upd, &del);
        EXPECT_FALSE(truncated);
        CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(b, "B", current);
        // d never registered anything itself; the client is known by its name, not by its handle.
        // Its request from start now reaches back before the cleared point, so the log can no
        // longer give a full account and says so through the flag.
        CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(d, "B", start, &truncated, &ins,
                                                                   &upd, &del);
        EXPECT_TRUE(truncated); // cleared for every reader at once
    }
}

TEST_F(CalDatabaseTest, ClearedOrPurgedLogsReadAsTruncated) {
    auto b = open("B");
    int64_t start = CalDatabaseRegisterClientForPersistentChangeTracking(b, "B");
    addEvent(db_, "one");
    bool truncated = true;
    // The lists may be null when a caller wants just the current number and the truncated flag.
    int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        b, "B", start, &truncated, nullptr, nullptr, nullptr);
    EXPECT_FALSE(truncated);
    CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(b, "B", current);
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(b, "B", start, &truncated, nullptr,
                                                               nullptr, nullptr);
    EXPECT_TRUE(truncated);
    // Clearing up to a number leaves that number itself a valid starting point, since a client
    // asking from it needs only what came later. The request from start, below the cleared point,
    // is the one that reads as truncated.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(b, "B", current, &truncated, nullptr,
                                                               nullptr, nullptr);
    EXPECT_FALSE(truncated);
    // The position alone is not enough: from the same number that is complete for B, a name that
    // never registered gets a truncated log.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        b, "never-registered", current, &truncated, nullptr, nullptr, nullptr);
    EXPECT_TRUE(truncated);

    int token = 0;
    ASSERT_EQ(
        notify_register_check(CalDatabaseIdleChangeTrackingClientWasPurgedNotification, &token),
        NOTIFY_STATUS_OK);
    // The purge drops B as well, so the position that read as complete a moment ago becomes
    // truncated and the client list is empty.
    CalDatabasePurgeIdleChangeTrackingClients(db_);
    int posted = 0;
    notify_check(token, &posted);
    EXPECT_EQ(posted, 1);
    notify_cancel(token);
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(b, "B", current, &truncated, nullptr,
                                                               nullptr, nullptr);
    EXPECT_TRUE(truncated);
    EXPECT_TRUE(
        CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(b).empty());
    // Registering again after a purge is how a client recovers. Nothing was written in between, so
    // it gets the same number as before: the numbering goes on and does not restart, and reading
    // from there is complete again.
    int64_t again = CalDatabaseRegisterClientForPersistentChangeTracking(b, "B");
    EXPECT_EQ(again, current);
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(b, "B", again, &truncated, nullptr,
                                                               nullptr, nullptr);
    EXPECT_FALSE(truncated);
}

TEST_F(CalDatabaseTest, SavesAndHooksPostTheirNotifications) {
    // Pairs a notification name with the action expected to post it. The actions run later, inside
    // the loop, on the fixture's db_.
    struct Case {
        const char* name;
        std::function<void()> action;
    } cases[] = {
        {__CalDatabaseChangedNotification, [&] { addEvent(db_, "x"); }},
        {kCalDefaultCalendarChangedNotification,
         [&] {
             // Setting the default and saving form one action, so the case covers the two together
             // and does not tell which of them posts.
             CalDatabaseSetDefaultCalendarForNewEvents(db_, CalDatabaseCreateCalendar(db_), 0);
             save(db_);
         }},
        {kCalSyncClientBeginningMultiSave, [] { CalDatabasePostSyncClientBeginningMultiSave(); }},
        {kCalSyncClientFinishedMultiSave, [] { CalDatabasePostSyncClientFinishedMultiSave(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own token, registered ahead of the action and cancelled at the end of
        // the pass, so no registration is carried over to the next name.
        int token = 0, posted = 0;
        ASSERT_EQ(notify_register_check(c.name, &token), NOTIFY_STATUS_OK);
        c.action();
        notify_check(token, &posted);
        EXPECT_EQ(posted, 1);
        notify_cancel(token);
    }
}

TEST_F(CalDatabaseTest, SharedSettingsAndTheUUIDProperty) {
    // These are the values of a fresh file. Both are flipped below, so handle B cannot pass by
    // falling back to the defaults.
    EXPECT_FALSE(CalShowDeclinedEvents(db_));
    EXPECT_TRUE(CalAlertInviteeDeclines(db_));
    CalSetShowDeclinedEvents(db_, true);
    CalSetAlertInviteeDeclines(db_, false);
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db_);
    EXPECT_TRUE(CalEntitySetProperty(db_, cal, "UUID", platform::Value("1234-ABCD")));
    // The returned bool tells a known property name from an unknown one, so a misspelt name is
    // reported to the caller.
    EXPECT_FALSE(CalEntitySetProperty(db_, cal, "no such property", platform::Value(1)));
    save(db_);
    auto b = open("B");
    EXPECT_TRUE(CalShowDeclinedEvents(b));
    EXPECT_FALSE(CalAlertInviteeDeclines(b));
    // A UUID set by property name must feed the same column that the lookup by UUID searches, so
    // both routes lead b to one calendar.
    EXPECT_EQ(CalDatabaseCopyCalendarWithUUID(b, "1234-ABCD"),
              CalDatabaseCopyDefaultLocalCalendar(b));
}

TEST_F(CalDatabaseTest, ParticipantsOfAnItem) {
    auto ev = CalDatabaseCreateEvent(db_);
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db_), ev);
    CalCalendarItemSetUniqueIdentifier(ev, "invite");
    auto other = CalDatabaseCreateAttendee(db_);
    CalAttendeeSetEmailAddress(other, std::string("other@example.com"));
    CalCalendarItemAddAttendee(ev, other);
    auto self = CalDatabaseCreateAttendee(db_);
    CalAttendeeSetAddress(self, std::string("mailto:me@example.com"));
    CalAttendeeSetStatus(self, kCalAttendeeStatusTentative);
    // Naming the self attendee also puts it on the item, which is why two attendees are counted
    // below after a single CalCalendarItemAddAttendee.
    CalCalendarItemSetSelfAttendee(ev, self);
    auto organizer = CalDatabaseCreateOrganizer(db_);
    CalOrganizerSetEmailAddress(organizer, std::string("boss@example.com"));
    CalCalendarItemSetOrganizer(ev, organizer);
    EXPECT_EQ(CalCalendarItemCopyAttendees(ev).size(), 2u); // before the save too
    save(db_);

    auto b = open("B");
    auto read = CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "invite", nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(CalCalendarItemCopyAttendees(read).size(), 2u);
    auto readSelf = CalCalendarItemCopySelfAttendee(read);
    ASSERT_TRUE(readSelf);
    EXPECT_EQ(CalAttendeeCopyAddress(readSelf), "mailto:me@example.com");
    // The event has no status set of its own here; the tentative value comes from its self
    // attendee.
    EXPECT_EQ(CalEventGetParticipationStatus(read), kCalAttendeeStatusTentative);
    EXPECT_EQ(CalOrganizerCopyEmailAddress(CalCalendarItemCopyOrganizer(read)), "boss@example.com");
    CalAttendeeRef bothSelf;
    CalOrganizerRef bothOrganizer;
    CalCalendarItemCopySelfAttendeeAndOrganizer(read, &bothSelf, &bothOrganizer);
    EXPECT_EQ(bothSelf, readSelf);
    EXPECT_EQ(bothOrganizer, CalCalendarItemCopyOrganizer(read));
    // Both variables still hold the objects of the call above. For an event without participants
    // the call must overwrite them with null, or a caller reusing its variables would take over
    // another event's people.
    CalCalendarItemCopySelfAttendeeAndOrganizer(addEvent(b, "alone"), &bothSelf, &bothOrganizer);
    EXPECT_FALSE(bothSelf);
    EXPECT_FALSE(bothOrganizer);
    EXPECT_TRUE(CalEventIsInvite(read));
    EXPECT_EQ(CalEventCopyInvitedSelfAttendee(read), readSelf);
    // The flag counts at once, without a save. The self attendee is not touched, yet the event
    // stops being an invite and the invited self attendee becomes null.
    CalOrganizerSetIsSelf(CalCalendarItemCopyOrganizer(read), true);
    EXPECT_FALSE(CalEventIsInvite(read));
    EXPECT_FALSE(CalEventCopyInvitedSelfAttendee(read)) << "the wearer organises it";
}

// Either way of naming the wearer leaves exactly one attendee marked, adding it when the item
// did not have it yet; a list handed in is the item's attendees as read just before.
TEST_F(CalDatabaseTest, NamingTheSelfAttendeeMarksOnlyThatOne) {
    using Setter = void (*)(const CalCalendarItemRef&, const CalAttendeeRef&);
    // One function pointer type lets both ways run through the same checks. The second reads the
    // attendee list afresh on every call, so the list includes whoever the previous call added.
    const Setter setters[] = {
        CalCalendarItemSetSelfAttendee,
        [](const CalCalendarItemRef& item, const CalAttendeeRef& attendee) {
            CalCalendarItemSetSelfAttendeeAmong(item, attendee,
                                                CalCalendarItemCopyAttendees(item));
        },
    };
    for (auto set : setters) {
        auto ev = CalDatabaseCreateEvent(db_);
        CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db_), ev);
        auto first = CalDatabaseCreateAttendee(db_);
        auto second = CalDatabaseCreateAttendee(db_);
        CalCalendarItemAddAttendee(ev, first);
        CalCalendarItemAddAttendee(ev, second);
        set(ev, first);
        set(ev, second);
        EXPECT_FALSE(CalAttendeeIsSelf(first));
        EXPECT_TRUE(CalAttendeeIsSelf(second));
        auto newcomer = CalDatabaseCreateAttendee(db_);
        set(ev, newcomer);
        // first and second were added explicitly and newcomer was not, so naming it takes the
        // count from 2 to 3 and moves the mark away from second.
        EXPECT_EQ(CalCalendarItemCopyAttendees(ev).size(), 3u);
        EXPECT_FALSE(CalAttendeeIsSelf(second));
        EXPECT_EQ(CalCalendarItemCopySelfAttendee(ev), newcomer);
        save(db_);
        // The same answer is required after the save, when the attendees have rows and no longer
        // count as unsaved children.
        EXPECT_EQ(CalCalendarItemCopySelfAttendee(ev), newcomer);
    }
}

// What points at an owner before the save is found once each, in the order it was added, however
// often it was added, beside what is saved; what moved away or was removed is not. A few and
// many of them, as an item's participants and a calendar's events.
TEST_F(CalDatabaseTest, UnsavedChildrenAreFoundOnceInTheOrderTheyCame) {
    // Three is the smallest count that fills each role in a round: event 0 is added again at the
    // end, 1 moves to the other calendar and 2 is removed. So a round leaves 1 event of 3, or 38
    // of 40.
    for (int count : {3, 40}) {
        SCOPED_TRACE(count);
        auto store = CalDatabaseCopyLocalStore(db_);
        // New calendars for each count, because the identifiers such as "new-0" repeat from one
        // count to the next.
        auto home = CalDatabaseCreateCalendar(db_);
        auto away = CalDatabaseCreateCalendar(db_);
        CalStoreAddCalendar(store, home);
        CalStoreAddCalendar(store, away);
        auto addTo = [&](const CalCalendarRef& cal, const std::string& uid) {
            auto ev = CalDatabaseCreateEvent(db_);
            CalCalendarItemSetUniqueIdentifier(ev, uid);
            CalCalendarAddEvent(cal, ev);
            // The second add is deliberate: the calendar must still list the event once.
            CalCalendarAddEvent(cal, ev);
            return ev;
        };
        auto uids = [](const std::vector<CalEventRef>& events) {
            std::vector<std::string> out;
            for (const auto& e : events)
                out.push_back(CalCalendarItemCopyUniqueIdentifier(e).value_or("?"));
            return out;
        };
        // Kept across both rounds. The second round appends to it, so its comparison expects the
        // saved events of the first round followed by the unsaved ones of the second.
        std::vector<std::string> expected;
        auto round = [&](const std::string& prefix) {
            CalEventRef first;
            for (int i = 0; i < count; ++i) {
                auto ev = addTo(home, prefix + std::to_string(i));
                if (i == 1)
                    CalCalendarAddEvent(away, ev);
                else if (i == 2)
                    CalRemoveEvent(db_, ev);
                else
                    expected.push_back(prefix + std::to_string(i));
                if (i == 0)
                    first = ev;
            }
            CalCalendarAddEvent(home, first); // again, after the others
            EXPECT_EQ(uids(CalCalendarCopyEvents(home)), expected);
        };
        round("new-"); // the calendar itself not saved yet
        save(db_);
        round("more-"); // beside saved ones
        // Event "new-0" of the first round, which already has a row, so the participants below are
        // unsaved children of a saved item.
        auto item = CalCalendarCopyEvents(home).front();
        auto organizer = CalDatabaseCreateOrganizer(db_);
        CalCalendarItemSetOrganizer(item, organizer);
        CalCalendarItemSetOrganizer(item, organizer);
        auto attendee = CalDatabaseCreateAttendee(db_);
        CalCalendarItemAddAttendee(item, attendee);
        // The same attendee reaches the item by two calls, as a plain attendee and as the wearer,
        // and must still be listed once.
        CalCalendarItemSetSelfAttendee(item, attendee);
        EXPECT_EQ(CalCalendarItemCopyAttendees(item), std::vector<CalAttendeeRef>{attendee});
        EXPECT_EQ(CalCalendarItemCopyOrganizer(item), organizer);
        EXPECT_EQ(CalCalendarItemCopySelfAttendee(item), attendee);
        save(db_);
    }
}

// A save writes items of different columns, each beside its attendee, inserted or updated:
// every row keeps the values it was given and no other's.
TEST_F(CalDatabaseTest, ItemsOfDifferentColumnsSavedTogetherKeepTheirOwnValues) {
    struct Fields {
        std::optional<std::string> summary, location, externalID;
    };
    // Items next to each other set different columns, so a value left over from the previous item
    // would show. The first and last set the same column with three others between them, which
    // catches a statement reused with old values.
    const Fields inserted[] = {
        {"only a summary", std::nullopt, std::nullopt},
        {"summary and place", "Room 1", std::nullopt},
        {std::nullopt, "Room 2", "ext-2"},
        {"all three", "Room 3", "ext-3"},
        {"only a summary again", std::nullopt, std::nullopt},
    };
    // updated[i] is applied over inserted[i], and an empty field means no change. Item 1 ends with
    // the summary "summary and place" from the insert and "Room 9" from the update; item 2 is not
    // touched at all and keeps "Room 2" and "ext-2".
    const Fields updated[] = {
        {"renamed", std::nullopt, std::nullopt},    {std::nullopt, "Room 9", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt}, {"renamed too", std::nullopt, "ext-9"},
        {std::nullopt, "Room 8", std::nullopt},
    };
    auto uid = [](size_t i) { return "item-" + std::to_string(i); };
    auto apply = [](const CalEventRef& e, const Fields& f) {
        if (f.summary)
            CalCalendarItemSetSummary(e, f.summary);
        if (f.location)
            CalEventSetLocation(e, f.location);
        if (f.externalID)
            CalCalendarItemSetExternalID(e, f.externalID);
    };
    auto calendar = CalDatabaseCopyDefaultLocalCalendar(db_);
    for (size_t i = 0; i < std::size(inserted); ++i) {
        auto e = CalDatabaseCreateEvent(db_);
        CalCalendarItemSetUniqueIdentifier(e, uid(i));
        CalCalendarAddEvent(calendar, e);
        apply(e, inserted[i]);
        auto attendee = CalDatabaseCreateAttendee(db_);
        // The item's number is part of the address, so an attendee saved under the wrong item is
        // noticed when read back.
        CalAttendeeSetEmailAddress(attendee, "guest" + std::to_string(i) + "@example.com");
        CalCalendarItemAddAttendee(e, attendee);
    }
    save(db_);
    for (size_t i = 0; i < std::size(updated); ++i)
        apply(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, uid(i), nullptr), updated[i]);
    save(db_);

    auto b = open("B");
    for (size_t i = 0; i < std::size(inserted); ++i) {
        SCOPED_TRACE(uid(i));
        auto read = CalDatabaseCopyEventWithUniqueIdentifierInStore(b, uid(i), nullptr);
        ASSERT_TRUE(read);
        const Fields& first = inserted[i];
        const Fields& then = updated[i];
        // The expected value is that of the update if it has one, else that of the insert. Where
        // both are empty, as with the summary of item 2, the column must read back as unset and
        // not as some neighbour's text.
        EXPECT_EQ(CalCalendarItemCopySummary(read), then.summary ? then.summary : first.summary);
        EXPECT_EQ(CalEventCopyLocation_Deprecated(read),
                  then.location ? then.location : first.location);
        EXPECT_EQ(CalCalendarItemCopyExternalID(read),
                  then.externalID ? then.externalID : first.externalID);
        auto attendees = CalCalendarItemCopyAttendees(read);
        ASSERT_EQ(attendees.size(), 1u);
        EXPECT_EQ(CalAttendeeCopyEmailAddress(attendees[0]),
                  "guest" + std::to_string(i) + "@example.com");
    }
}

// Items read many rows a statement are the ones a copy then finds, however many there are; a
// row gone before the read is still none.
TEST_F(CalDatabaseTest, ItemsLoadedTogetherAreTheOnesCopiedOneByOne) {
    // The order matters to the checks below: index i holds event "e" plus i up to 299, the task is
    // at 300 and the calendar at 301.
    std::vector<CalRecordIDRef> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(CalEntityCopyRecordID(addEvent(db_, "e" + std::to_string(i))));
    auto task = CalDatabaseCreateTask(db_);
    CalCalendarItemSetUniqueIdentifier(task, "t");
    CalCalendarAddTask(CalDatabaseCopyDefaultLocalCalendar(db_), task);
    // The task needs this save before its ID is copied; a temporary ID would mean nothing to
    // handle B.
    save(db_);
    ids.push_back(CalEntityCopyRecordID(task));
    ids.push_back(CalEntityCopyRecordID(CalDatabaseCopyDefaultLocalCalendar(db_)));
    // Deletes the row after its ID was collected, so ids[7] names a row that no longer exists when
    // B loads the batch.
    writeSql("DELETE FROM CalendarItem WHERE unique_identifier = 'e7'");

    auto b = open("B");
    // The list also holds an ID without a row and the ID of a calendar, which is not a calendar
    // item. Neither may disturb the rest of the batch, and the calendar must still be found by its
    // ID afterwards.
    CalDatabaseLoadCalendarItemsWithRecordIDs(b, ids);
    for (size_t i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        auto copy = CalDatabaseCopyEntityWithRecordID(b, ids[i]);
        if (i == 7) {
            EXPECT_FALSE(copy);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(CalEntityGetType(copy), kCalEntityTypeEvent);
        EXPECT_EQ(CalCalendarItemCopySummary(copy), "summary e" + std::to_string(i));
    }
    auto copiedTask = CalDatabaseCopyEntityWithRecordID(b, ids[300]);
    ASSERT_TRUE(copiedTask);
    EXPECT_EQ(CalEntityGetType(copiedTask), kCalEntityTypeTask);
    EXPECT_EQ(CalCalendarItemCopyUniqueIdentifier(copiedTask), "t");
    EXPECT_TRUE(CalDatabaseCopyEntityWithRecordID(b, ids[301]));
}

// In a snapshot a handle reads an item's participants and alarms once, or a batch of items' at
// once; what it reads follows its own saves, and another handle's write shows once the
// snapshot is over.
TEST_F(CalDatabaseTest, ParticipantsAndAlarmsReadInASnapshotFollowTheHandlesOwnSaves) {
    auto invite = addEvent(db_, "invite");
    auto attendee = CalDatabaseCreateAttendee(db_);
    CalCalendarItemAddAttendee(invite, attendee);
    auto organizer = CalDatabaseCreateOrganizer(db_);
    CalCalendarItemSetOrganizer(invite, organizer);
    CalCalendarItemAddAlarm(invite, CalDatabaseCreateAlarm(db_));
    save(db_);
    // An event without participants or alarms, so that an empty answer read in the snapshot is
    // also shown to be replaced after the handle saves.
    auto plain = addEvent(db_, "plain");
    auto b = open("B");
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "read as a batch" : "read one by one");
        const std::vector<CalRecordIDRef> ids{CalEntityCopyRecordID(invite),
                                              CalEntityCopyRecordID(plain)};
        // Drops what the previous pass loaded into b, so each way of reading starts from the file.
        CalDatabaseReset(b);
        CalDatabaseReadSnapshot snapshot(b);
        if (batch)
            CalDatabaseLoadCalendarItemsWithRecordIDs(b, ids);
        auto bInvite = CalDatabaseCopyEntityWithRecordID(b, ids[0]);
        auto bPlain = CalDatabaseCopyEntityWithRecordID(b, ids[1]);
        ASSERT_TRUE(bInvite && bPlain);
        EXPECT_EQ(CalCalendarItemCopyAttendees(bInvite).size(), 1u);
        EXPECT_TRUE(CalCalendarItemCopyOrganizer(bInvite));
        EXPECT_EQ(CalCalendarItemCopyAlarms(bInvite).size(), 1u);
        EXPECT_TRUE(CalCalendarItemCopyAttendees(bPlain).empty());
        EXPECT_TRUE(CalCalendarItemCopyAlarms(bPlain).empty());

        addEvent(db_, batch ? "other2" : "other1");
        CalCalendarItemAddAlarm(plain, CalDatabaseCreateAlarm(db_));
        save(db_); // another handle's: not in this snapshot
        EXPECT_TRUE(CalCalendarItemCopyAlarms(bPlain).empty());

        CalCalendarItemAddAttendee(bPlain, CalDatabaseCreateAttendee(b));
        save(b); // its own: read again after it
        EXPECT_EQ(CalCalendarItemCopyAttendees(bPlain).size(), 1u);
        // The alarm was saved by db_ and hidden a few lines above; b's own save moves the snapshot
        // on and brings it in together with b's attendee.
        EXPECT_EQ(CalCalendarItemCopyAlarms(bPlain).size(), 1u);
        CalRemoveEvent(b, bPlain);
        save(b);
        // The event now has an attendee and an alarm, so it is removed and replaced by a bare one
        // under a new identifier. The ID list at the top of the loop is built from this variable
        // for the next pass.
        plain = addEvent(db_, batch ? "plain3" : "plain2");
    }
}

// A snapshot looks a calendar up by UUID once; the handle's own save shows what it added, and
// the end of the snapshot what another handle did.
TEST_F(CalDatabaseTest, ACalendarLookedUpInASnapshotFollowsTheHandlesOwnSaves) {
    auto b = open("B");
    CalDatabaseReadSnapshot snapshot(b);
    // Both names are asked for before either calendar exists, so the snapshot starts with two
    // misses that later answers have to overturn.
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(b, "mine"));
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(b, "theirs"));
    auto theirs = CalDatabaseCreateCalendar(db_);
    CalEntitySetProperty(db_, theirs, "UUID", platform::Value(std::string("theirs")));
    CalStoreAddCalendar(CalDatabaseCopyLocalStore(db_), theirs);
    save(db_);
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(b, "theirs"));
    auto mine = CalDatabaseCreateCalendar(b);
    CalEntitySetProperty(b, mine, "UUID", platform::Value(std::string("mine")));
    CalStoreAddCalendar(CalDatabaseCopyLocalStore(b), mine);
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(b, "mine")) << "saved calendars only";
    save(b);
    EXPECT_EQ(CalDatabaseCopyCalendarWithUUID(b, "mine"), mine);
    // The snapshot is still open here: b's own save is enough to make visible what db_ had written
    // before it.
    EXPECT_TRUE(CalDatabaseCopyCalendarWithUUID(b, "theirs"));
}

// An identifier is looked up everywhere once a snapshot, and one found nowhere is taken to be in
// no calendar: what the handle saves, or a snapshot after its save sees, is found again.
TEST_F(CalDatabaseTest, AnItemLookedUpInASnapshotFollowsTheHandlesOwnSaves) {
    auto b = open("B");
    auto home = CalDatabaseCopyDefaultLocalCalendar(b);
    auto other = CalDatabaseCreateCalendar(b);
    CalStoreAddCalendar(CalDatabaseCopyLocalStore(b), other);
    save(b);
    addEvent(b, "elsewhere");
    // An event is in one calendar at a time, so adding it to other takes it out of the default
    // one. That is why the checks expect "elsewhere" in other and not in home.
    CalCalendarAddEvent(other,
                        CalDatabaseCopyEventWithUniqueIdentifierInStore(b, "elsewhere", nullptr));
    save(b);
    // With a null calendar as well as a null store, the search covers the whole file; the lambda
    // below uses it that way.
    auto inCalendar = [&](const std::string& uid, const CalCalendarRef& cal) {
        return CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
            b, uid, kCalEntityTypeEvent, cal, nullptr);
    };
    auto anywhere = [&](const std::string& uid) { return inCalendar(uid, nullptr); };
    CalDatabaseReadSnapshot snapshot(b);
    struct Case {
        const char* uid;
        bool anywhere, inHome, inOther;
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.uid);
            // The search everywhere runs first, so for an identifier that is nowhere the two
            // calendar lookups are asked after a miss is already known and must agree with it.
            EXPECT_EQ(bool(anywhere(c.uid)), c.anywhere);
            EXPECT_EQ(bool(inCalendar(c.uid, home)), c.inHome);
            EXPECT_EQ(bool(inCalendar(c.uid, other)), c.inOther);
        }
    };
    // Besides checking the starting state, this asks for "mine" and "theirs" while they do not
    // exist, so a remembered miss would be in place for the steps that follow.
    check({{"elsewhere", true, false, true},
           {"mine", false, false, false},
           {"theirs", false, false, false}});
    addEvent(db_, "theirs");
    auto mine = CalDatabaseCreateEvent(b);
    CalCalendarItemSetUniqueIdentifier(mine, "mine");
    CalCalendarAddEvent(home, mine);
    check({{"theirs", false, false, false}, {"mine", false, false, false}}); // saved items only
    save(b);
    // The save brings in b's own event and also the one db_ wrote earlier. "theirs" appears in
    // home because both handles share the file's default local calendar.
    check({{"elsewhere", true, false, true},
           {"mine", true, true, false},
           {"theirs", true, true, false}});
}

// Rows other clients wrote are outside input.
TEST_F(CalDatabaseTest, BadRowsGiveNullHandlesAndLoseNothingElse) {
    addEvent(db_, "good");
    // The statements run in order and stop at the first error, which writeSql reports. Calendar 1
    // is the default local calendar here: the item without an identifier turns up among its events
    // below.
    writeSql("INSERT INTO Calendar (store_id, UUID, title) VALUES (9999, 'orphan', NULL);"
             "INSERT INTO Calendar (store_id, UUID, title) VALUES (NULL, NULL, NULL);"
             "INSERT INTO Store (type, account_persistent_id) VALUES (42, 'weird');"
             "INSERT INTO Store (type, account_persistent_id) VALUES (NULL, 'untyped');"
             "INSERT INTO CalendarItem (entity_type, unique_identifier, calendar_id) "
             "  VALUES (77, 'strange', 1);"
             "INSERT INTO CalendarItem (entity_type, unique_identifier, calendar_id, summary) "
             "  VALUES (2, NULL, 1, x'00ff');"
             "INSERT INTO Participant (item_id, role, email) VALUES (424242, 1, NULL);");
    // The rows were written past db_, so it has to forget what it loaded before it can meet them.
    CalDatabaseReset(db_);
    auto orphan = CalDatabaseCopyCalendarWithUUID(db_, "orphan");
    // A calendar whose store cannot be found is still returned. Its store reads as null and its
    // NULL title as an empty value, so callers must check both.
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(CalCalendarCopyStore(orphan));
    EXPECT_FALSE(CalCalendarCopyUnlocalizedTitle(orphan));
    EXPECT_FALSE(CalDatabaseCopyStoreWithPersistentID(db_, "weird"));
    EXPECT_FALSE(CalDatabaseCopyStoreWithPersistentID(db_, "untyped"));
    // The two odd stores are left out of the list as well as of the lookup by ID, which leaves the
    // local store.
    EXPECT_EQ(CalDatabaseCopyOfAllStores(db_).size(), 1u);
    EXPECT_FALSE(CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        db_, "strange", kCalEntityTypeCalendarItem, nullptr, nullptr));
    auto events = CalCalendarCopyEvents(CalDatabaseCopyDefaultLocalCalendar(db_));
    // "good" and the item without an identifier. The blob in its summary column does not cost the
    // latter its place, while "strange", written to the same calendar, is not listed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(CalCalendarItemCopyUniqueIdentifier(events[1]));
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "good", nullptr));
    // Still writable.
    addEvent(db_, "after");
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(open("B"), "after", nullptr));
}

TEST_F(CalDatabaseTest, AFileThatIsNotADatabaseGivesNoHandleAndStaysAsItWas) {
    // Releases the fixture's own handle, as this test works on other paths.
    db_.reset();
    std::string path = root_.file("garbage.sqlitedb");
    {
        // The inner block closes the stream, which flushes all 8192 bytes before the path is
        // opened as a database and the size is compared.
        std::ofstream out(path);
        out << std::string(8192, 'g');
    }
    EXPECT_FALSE(CalDatabaseCreateWithOptionsAndPath(6, path));
    // The failed open must not truncate or recreate the file; the unchanged size is the evidence.
    EXPECT_EQ(std::filesystem::file_size(path), 8192u);
    EXPECT_FALSE(CalDatabaseCreateWithOptionsAndPath(4, root_.file("missing.sqlitedb")));
}

} // namespace
