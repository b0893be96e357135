// The event store: update sessions, idle blocks, saves, removal of synced data, the row mapping
// and which entities take part in sync.
#include "calendarsync/JAVEventStore.h"

#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "platform/tube/Transaction.h"
#include "tests/calendarsync/StoreTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <future>
#include <sqlite3.h>

namespace storetest {
namespace {

using platform::tracepoints::recordedTracePoints;

// Fixture for the store tests. db_ is the same handle the store works on, so rows added through
// the helpers stay pending, with temporary record IDs, until save() or a session's save writes
// them. environment_ carries the record map that links record IDs to sync identifiers, and tests
// look into it through map().
class JAVEventStoreTest : public NoPairingTest {
protected:
    void SetUp() override {
        NoPairingTest::SetUp();
        environment_ = std::make_shared<JAVEnvironment>();
        // The map has a file of its own, apart from the calendar database. map()->reset() goes
        // back to what was committed there, which is how tests tell a committed mapping from one
        // held in memory.
        environment_->setRecordMap(JAVRecordMap::initWithPath(root_.file("RecordMap.db")));
        db_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_);
        store_ = JAVEventStore::initWithDatabase(db_, environment_);
        // Cleared as the last step, so that saves() and the trace point counts start from zero
        // whatever opening the database and the store recorded.
        platform::tracepoints::clearRecordedTracePoints();
    }
    void TearDown() override {
        // The store goes before the base class takes down what it set up.
        store_.reset();
        NoPairingTest::TearDown();
    }

    // Writes db_ directly and not through the store, so it adds nothing to saves(). The ASSERT
    // only leaves this helper: on an error the failure is recorded, but the calling test runs on.
    void save() {
        auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            db_, kCalDatabaseConflictPolicyOverwrite);
        ASSERT_FALSE(error) << error->description();
    }
    // Counts begin marks alone, because one complete save records two trace points, a begin and an
    // end.
    size_t saves() const {
        size_t n = 0;
        for (const auto& t : recordedTracePoints())
            n += t.code == kJAVTraceSaveBegin;
        return n;
    }
    // The type decides whether the store takes part in sync: a native store is left out, CalDAV
    // and Exchange stores are in.
    CalStoreRef addStore(int type, const std::string& id) {
        auto s = CalDatabaseCreateStore(db_);
        CalStoreSetType(s, type);
        CalStoreSetAccountPersistentID(s, id);
        return s;
    }
    // The UUID given here becomes the second half of the identifiers of the calendar's items, as
    // in "COMPOUND::CAL", and is the whole identifier in the calendar's own mapping.
    CalCalendarRef addCalendar(const CalStoreRef& s, const std::string& uuid) {
        auto c = CalDatabaseCreateCalendar(db_);
        CalEntitySetProperty(db_, c, "UUID", platform::Value(uuid));
        CalStoreAddCalendar(s, c);
        return c;
    }
    // The uid is not checked for duplicates, so a master and its detached occurrence can share
    // one. The fixed start of 1000 is also what RowMappingForms counts from when it dates a
    // detached occurrence.
    CalEventRef addEvent(const CalCalendarRef& c, const std::string& uid) {
        auto e = CalDatabaseCreateEvent(db_);
        CalCalendarItemSetUniqueIdentifier(e, uid);
        CalEventSetStartDate(e, 1000);
        CalEventSetEndDate(e, 2000);
        CalCalendarAddEvent(c, e);
        return e;
    }
    // Takes the database as an argument so that a second client's handle can be used in place of
    // db_. No dates are set, since the test using it looks events up by uid alone.
    static CalEventRef addEventTo(const CalDatabaseRef& db, const CalCalendarRef& c,
                                  const std::string& uid) {
        auto e = CalDatabaseCreateEvent(db);
        CalCalendarItemSetUniqueIdentifier(e, uid);
        CalCalendarAddEvent(c, e);
        return e;
    }
    CalTaskRef addTask(const CalCalendarRef& c, const std::string& uid) {
        auto t = CalDatabaseCreateTask(db_);
        CalCalendarItemSetUniqueIdentifier(t, uid);
        CalCalendarAddTask(c, t);
        return t;
    }
    std::shared_ptr<JAVRecordMap> map() { return environment_->recordMap(); }

    std::shared_ptr<JAVEnvironment> environment_;
    CalDatabaseRef db_;
    std::shared_ptr<JAVEventStore> store_;
};

// The request to save comes from the inner session but is honoured by the outer end. The depth
// goes 1, 2, 1, 0, and the save happens at 0 because one of the nested sessions passed true.
TEST_F(JAVEventStoreTest, OnlyTheOutermostEndSavesAndOnlyWhenASessionAskedForIt) {
    int saving = 0, posted = 0;
    ASSERT_EQ(notify_register_check(JAVAgendakitSyncIsSaving, &saving), NOTIFY_STATUS_OK);
    // The first notify_check after a registration reports a post even if there was none. This call
    // uses that up, so the later check can only show a post made by the save.
    notify_check(saving, &posted);
    store_->beginUpdates(false);
    store_->beginUpdates(true);
    store_->endUpdates();
    EXPECT_EQ(saves(), 0u) << "an inner end";
    store_->endUpdates();
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(log_.count("Database changes saved"), 1u);
    EXPECT_EQ(log_.count("Database save time: "), 1u);
    // Two points mean one begin and one end, so the inner end left no trace of a save.
    ASSERT_EQ(recordedTracePoints().size(), 2u);
    EXPECT_EQ(recordedTracePoints()[1].code, kJAVTraceSaveEnd);
    notify_check(saving, &posted);
    EXPECT_EQ(posted, 1) << "posted before the save";

    // The request made by the first pair was used up by its save. Two sessions that pass false do
    // not bring it back, and neither does the direct call to saveDatabaseIfNeeded below.
    store_->beginUpdates(false);
    store_->beginUpdates(false);
    store_->endUpdates();
    store_->endUpdates();
    EXPECT_EQ(saves(), 1u) << "no session asked";
    store_->saveDatabaseIfNeeded();
    EXPECT_EQ(saves(), 1u);
}

// A session's lookups read one snapshot of the calendar file (from its first read), which its
// saves renew; once the session is over the file is not held and another client's writes show.
TEST_F(JAVEventStoreTest, ASessionReadsOneSnapshotThatItsSavesRenewAndItsEndLetsGo) {
    // A second handle on the same calendar file plays the other client. The default local calendar
    // is used because it exists without any setup.
    auto other = CalDatabaseCreateWithOptions(6);
    auto local = CalDatabaseCopyDefaultLocalCalendar(other);
    auto written = [&](const std::string& uid) {
        addEventTo(other, local, uid);
        auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other, kCalDatabaseConflictPolicyOverwrite);
        ASSERT_FALSE(error);
    };
    // Asks through db_, the store's own handle, so the answer depends on the snapshot the session
    // holds at that moment.
    auto seen = [&](const std::string& uid) {
        return bool(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, uid, nullptr));
    };
    store_->beginUpdates(true);
    EXPECT_FALSE(seen("during")); // the snapshot is taken at the first read
    written("during");
    // The event is already in the file, but the lookup made before it was written fixed the
    // snapshot. Without that earlier lookup the snapshot would start here and the event would
    // show.
    EXPECT_FALSE(seen("during"));
    store_->saveDatabaseIfNeeded();
    EXPECT_TRUE(seen("during"));
    // Written after the save renewed the snapshot, so it is hidden again until the session ends.
    written("later");
    EXPECT_FALSE(seen("later"));
    store_->endUpdates();
    EXPECT_TRUE(seen("later"));

    // A separate SQLite connection with no busy timeout. A truncating checkpoint cannot finish
    // while a reader still depends on the write-ahead log and would then return SQLITE_BUSY, so
    // SQLITE_OK shows that the ended session left no read transaction open.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(platform::DevicePath(kCalDatabaseDevicePath).c_str(), &raw), SQLITE_OK);
    int log = -1, checkpointed = -1;
    EXPECT_EQ(
        sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &checkpointed),
        SQLITE_OK)
        << "no reader holds the file";
    sqlite3_close(raw);
}

TEST_F(JAVEventStoreTest, AnIdleBlockQueuedDuringASessionRunsAfterItWithTheSecondsItWaited) {
    // Installed before the block is queued, so that both ends of the wait are read from the manual
    // clock. Advancing it by 42 seconds gives exactly 42.0 with no real delay.
    auto clock = platform::Clock::installManual();
    // Atomic because the block may run on a thread other than the one that sets the flag.
    std::atomic<bool> ended{false};
    std::promise<std::pair<bool, double>> ran;
    store_->beginUpdates(false);
    store_->performBlockWhenDatabaseNotInUse([&](double waited) {
        ran.set_value({ended.load(), waited});
    });
    clock->advance(std::chrono::seconds(42));
    // Set before endUpdates and not after it: the block may run before endUpdates returns and must
    // then already read true. A block that ran during the session would have read false.
    ended = true;
    store_->endUpdates();
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [afterEnd, waited] = future.get();
    EXPECT_TRUE(afterEnd);
    EXPECT_DOUBLE_EQ(waited, 42.0);
    // The "idleBlock" transaction may outlive the block's body for a moment, so its name can still
    // be listed when the future is ready. Hence the polling instead of a single check.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            auto names = platform::tube::activeTransactionNames();
            return std::find(names.begin(), names.end(), "idleBlock") == names.end();
        },
        std::chrono::seconds(10)));
}

// An end without a begin must leave the count at 0. If it fell to -1, the next begin would bring
// it back to 0, the database would look unused and the idle block would run inside that session.
TEST_F(JAVEventStoreTest, AnUnbalancedEndIsLoggedAndLaterSessionsStillHoldIdleBlocks) {
    store_->endUpdates();
    EXPECT_EQ(log_.countAtLevel("Unbalanced calls to begin/endUpdates", platform::log::kLevelError),
              1u);
    EXPECT_EQ(store_->updateCount(), 0);
    EXPECT_EQ(saves(), 0u);

    std::atomic<bool> ended{false};
    std::promise<bool> ran;
    store_->beginUpdates(false);
    store_->performBlockWhenDatabaseNotInUse([&](double) { ran.set_value(ended.load()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a wrongly free block
    // Raised only after the pause, so a block let go too early has already stored false in the
    // promise.
    ended = true;
    store_->endUpdates();
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get()) << "the idle block ran inside the session";
}

// First a good mapping, "KEPT::CAL", is committed, so that the reset after the failure has a known
// state to return to.
TEST_F(JAVEventStoreTest, AFailedSaveResetsTheRecordMapAndRevertsTheDatabase) {
    auto calendar = addCalendar(addStore(kCalStoreTypeCalDAV, "ACC"), "CAL");
    auto kept = addEvent(calendar, "KEPT");
    save();
    store_->_updateRowMappingForEntity(kept);
    store_->commitRecordMap();

    // Arms a failure for the next save only, which is the one the outermost endUpdates makes. The
    // fixture's save() has to be finished by then, or it would take the error instead.
    CalDatabaseFailNextSaveWithError(db_, platform::Error("CalDatabase", 11));
    store_->beginUpdates(true);
    // Work on the entities is done on the store's queue. Since sync waits for the block, capturing
    // locals by reference is fine.
    store_->queue()->sync([&] {
        auto fresh = addEvent(calendar, "LOST");
        store_->_didCreateEntity(fresh);
        // Overwrites the committed mapping in memory only. If the reset did not happen, the lookup
        // below would return "LOST::CAL" for the kept event.
        map()->setIdentifier("LOST::CAL", CalEntityCopyRecordID(kept));
    });
    store_->endUpdates();

    EXPECT_EQ(log_.countAtLevel("Error saving CalDatabase: ", platform::log::kLevelError), 1u);
    EXPECT_EQ(map()->identifierForRecordID(CalEntityCopyRecordID(kept)), "KEPT::CAL");
    // One entry is left, the committed one: the event that was never saved added none.
    EXPECT_EQ(map()->count(), 1u);
    // The pending insert has to leave db_ as well, otherwise a later save through the same handle
    // would still write it.
    EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "LOST", nullptr));
}

TEST_F(JAVEventStoreTest, ASavedNewEntityIsMappedAndCommitted) {
    auto calendar = addCalendar(addStore(kCalStoreTypeCalDAV, "ACC"), "CAL");
    save();
    CalEventRef fresh;
    store_->beginUpdates(true);
    store_->queue()->sync([&] {
        fresh = addEvent(calendar, "NEW");
        // The event has only a temporary record ID here, and such an entity gets no mapping, as
        // RowMappingForms shows. The mapping therefore has to wait until the session's save has
        // given it a lasting ID.
        store_->_didCreateEntity(fresh);
    });
    store_->endUpdates();
    // Fetched again by uid, so that the mapping is checked against the record ID of the saved row.
    auto saved = CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "NEW", nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(map()->identifierForRecordID(CalEntityCopyRecordID(saved)), "NEW::CAL");
    // Drops whatever was not committed. That the entry survives shows the store committed the map
    // itself, since this test never calls commitRecordMap.
    map()->reset();
    EXPECT_EQ(map()->count(), 1u) << "committed with the save";
}

TEST_F(JAVEventStoreTest, RemoveAllItemsKeepsNativeStoresAndEmptiesTheDefaultLocalCalendar) {
    auto native = addStore(kCalStoreTypeNative, "NATIVE");
    auto nativeCalendar = addCalendar(native, "NATIVE-CAL");
    addEvent(nativeCalendar, "NATIVE-EVENT");
    auto synced = addStore(kCalStoreTypeCalDAV, "SYNCED");
    auto syncedCalendar = addCalendar(synced, "SYNCED-CAL");
    addEvent(syncedCalendar, "SYNCED-EVENT");
    auto local = CalDatabaseCopyDefaultLocalCalendar(db_);
    ASSERT_TRUE(local);
    addEvent(local, "LOCAL-EVENT");
    addTask(local, "LOCAL-TASK");
    save();
    // Mapped after save(), because only saved rows have lasting record IDs. The two events and the
    // synced calendar make the 3 entries expected below; the native event and the local task are
    // left unmapped.
    for (const char* uid : {"SYNCED-EVENT", "LOCAL-EVENT"})
        store_->_updateRowMappingForEntity(
            CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, uid, nullptr));
    store_->_updateRowMappingForEntity(CalDatabaseCopyCalendarWithUUID(db_, "SYNCED-CAL"));
    store_->commitRecordMap();
    ASSERT_EQ(map()->count(), 3u);

    store_->removeAllItems();
    // The queue is drained and the handle reset before the checks, so they see the finished
    // removal and not a state halfway through.
    store_->_flushQueue();
    CalDatabaseReset(db_);

    EXPECT_TRUE(CalDatabaseCopyStoreWithPersistentID(db_, "NATIVE"));
    EXPECT_TRUE(CalDatabaseCopyCalendarWithUUID(db_, "NATIVE-CAL"));
    EXPECT_TRUE(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "NATIVE-EVENT", nullptr));
    EXPECT_FALSE(CalDatabaseCopyStoreWithPersistentID(db_, "SYNCED"));
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(db_, "SYNCED-CAL"));
    EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "SYNCED-EVENT", nullptr));
    // The default local calendar must itself survive; only its contents go, tasks as well as
    // events.
    auto localAfter = CalDatabaseCopyDefaultLocalCalendar(db_);
    ASSERT_TRUE(localAfter);
    EXPECT_TRUE(CalCalendarCopyEvents(localAfter).empty());
    EXPECT_TRUE(CalCalendarCopyTasks(localAfter).empty());
    EXPECT_EQ(map()->count(), 0u);
    // The whole removal is one save. The fixture's save() above is not counted, as it does not go
    // through the store.
    EXPECT_EQ(saves(), 1u);
}

TEST_F(JAVEventStoreTest, RowMappingForms) {
    auto calendar = addCalendar(addStore(kCalStoreTypeCalDAV, "ACC"), "CAL");
    auto plain = addEvent(calendar, "PLAIN");
    auto compound = addEvent(calendar, "COMPOUND");
    auto task = addTask(calendar, "TASK");
    auto master = addEvent(calendar, "MASTER");
    CalEventSetRecurrenceRule(master, std::string("FREQ=DAILY"));
    // Shares its master's uid. The original date is 1000 + 86400 = 87400, one day after the
    // master's start and so the second occurrence of the daily rule.
    auto detached = addEvent(calendar, "MASTER");
    CalEventSetOriginalEvent(detached, master, 1000 + 86400);
    save();
    // Added after save(), so this is the one entity in the test whose record ID is still
    // temporary.
    auto unsaved = addEvent(calendar, "UNSAVED");

    map()->setIdentifier("PLAIN", CalEntityCopyRecordID(plain)); // the older form
    store_->_updateRowMappingForEntity(compound);
    store_->_updateRowMappingForEntity(task);
    // Passing the detached occurrence maps its master. That is why the table expects an entry for
    // the master, which is never passed itself, and none for the occurrence.
    store_->_updateRowMappingForEntity(detached);
    store_->_updateRowMappingForEntity(unsaved);
    // A calendar is mapped under its bare UUID, so it has no calendar half when read back.
    store_->_updateRowMappingForEntity(calendar);

    // The identifiers are optional so that a missing mapping, or a mapping without a calendar
    // half, differs from an empty string.
    struct Case {
        const char* name;
        CalEntityRef entity;
        bool mapped;
        std::optional<std::string> identifier;
        std::optional<std::string> calendarIdentifier;
    };
    const Case cases[] = {
        {"older plain form", plain, true, "PLAIN", std::nullopt},
        {"compound", compound, true, "COMPOUND", "CAL"},
        {"task", task, true, "TASK", "CAL"},
        {"master of a detached occurrence", master, true, "MASTER", "CAL"},
        {"the detached occurrence itself", detached, false, std::nullopt, std::nullopt},
        {"without a record ID", unsaved, false, std::nullopt, std::nullopt},
        {"calendar", calendar, true, "CAL", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store_->hasRowMappingForEntity(c.entity), c.mapped);
        EXPECT_EQ(store_->identifierInRowMappingForEventOrTask(c.entity), c.identifier);
        EXPECT_EQ(store_->calendarIdentifierInRowMappingForEventOrTask(c.entity),
                  c.calendarIdentifier);
        auto id = CalEntityCopyRecordID(c.entity);
        // The lookups by record ID must agree with those by entity. They are tried for lasting IDs
        // only, which leaves out the unsaved event.
        if (!CalRecordIDIsTemporary(id)) {
            EXPECT_EQ(store_->identifierInRowMappingForRecordIDRef(id), c.identifier);
            EXPECT_EQ(store_->calendarIdentifierInRowMappingForRecordIDRef(id),
                      c.calendarIdentifier);
        }
    }
    EXPECT_EQ(store_->_compoundIdentifierForEntity(compound), "COMPOUND::CAL");
    EXPECT_EQ(log_.count("is detached, master identifier is"), 1u);

    // Five entries exist by now: plain, compound, task, master and calendar. This call removes
    // just the two it is given, and the purge further down clears the remaining three.
    store_->removeIdentifiersForDeletedRecordIDs(
        {CalEntityCopyRecordID(compound), CalEntityCopyRecordID(task)});
    EXPECT_FALSE(store_->hasRowMappingForEntity(compound));
    EXPECT_FALSE(store_->hasRowMappingForEntity(task));
    EXPECT_TRUE(store_->hasRowMappingForEntity(plain));
    store_->purgeRecordMap();
    EXPECT_EQ(map()->count(), 0u);
}

TEST_F(JAVEventStoreTest, RemovalOperationsDropTheRowMappingFirst) {
    auto calendar = addCalendar(addStore(kCalStoreTypeCalDAV, "ACC"), "CAL");
    auto event = addEvent(calendar, "E");
    save();
    store_->_updateRowMappingForEntity(event);
    store_->beginUpdates(true);
    // Mappings are keyed by record ID, so one left behind would point at a row that no longer
    // exists. The event and its entry must therefore both be gone after the session.
    store_->queue()->sync([&] { store_->deleteEvent(event); });
    store_->endUpdates();
    EXPECT_EQ(map()->count(), 0u);
    EXPECT_FALSE(CalDatabaseCopyEventWithUniqueIdentifierInStore(db_, "E", nullptr));
}

TEST_F(JAVEventStoreTest, WhatTakesPartInSync) {
    auto native = addStore(kCalStoreTypeNative, "N");
    auto nativeCalendar = addCalendar(native, "NC");
    auto synced = addStore(kCalStoreTypeExchange, "S");
    auto syncedCalendar = addCalendar(synced, "SC");
    // Created but never added to a store, unlike the calendars made by addCalendar.
    auto loose = CalDatabaseCreateCalendar(db_);
    save();
    auto local = CalDatabaseCopyDefaultLocalCalendar(db_);
    auto localEvent = addEvent(local, "L");
    auto nativeEvent = addEvent(nativeCalendar, "NE");
    auto syncedTask = addTask(syncedCalendar, "ST");
    // Created directly and never put in a calendar, for the case of an item that belongs nowhere.
    auto homeless = CalDatabaseCreateEvent(db_);

    struct Case {
        const char* name;
        bool got;
        bool want;
    };
    // Two results are easy to get wrong. The default local calendar is not synced itself, yet its
    // store and its items are. And a calendar without a store counts as syncable, while an item
    // without a calendar does not.
    const Case cases[] = {
        {"native store", JAVStoreIsSyncable(native), false},
        {"exchange store", JAVStoreIsSyncable(synced), true},
        {"no store", JAVStoreIsSyncable(nullptr), false},
        {"store predicate", JAVSyncableStorePredicate()(synced), true},
        {"calendar of a native store", JAVCalendarIsSyncable(nativeCalendar), false},
        {"calendar of a synced store", JAVCalendarIsSyncable(syncedCalendar), true},
        {"default local calendar", JAVCalendarIsSyncable(local), false},
        {"calendar without a store", JAVCalendarIsSyncable(loose), true},
        {"no calendar", JAVCalendarIsSyncable(nullptr), false},
        {"should sync", JAVShouldSyncCalendar(local), false},
        {"calendar predicate", JAVSyncableCalendarPredicate()(syncedCalendar), true},
        {"store of the default local calendar", JAVCalendarStoreIsSyncable(local), true},
        {"store of a native calendar", JAVCalendarStoreIsSyncable(nativeCalendar), false},
        {"store of no calendar", JAVCalendarStoreIsSyncable(nullptr), false},
        {"item in the default local calendar", JAVCalendarItemIsSyncable(localEvent), true},
        {"item in a native calendar", JAVCalendarItemIsSyncable(nativeEvent), false},
        {"task in a synced calendar", JAVCalendarItemIsSyncable(syncedTask), true},
        {"item without a calendar", JAVCalendarItemIsSyncable(homeless), false},
        {"no item", JAVCalendarItemIsSyncable(nullptr), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST_F(JAVEventStoreTest, DefaultCalendarsOtherThanTheDefaultLocalOne) {
    auto calendar = addCalendar(addStore(kCalStoreTypeCalDAV, "ACC"), "CAL");
    save();
    // The default for tasks is the default local calendar, which the store does not report, so the
    // task result below is null although a default is set.
    CalDatabaseSetDefaultCalendarForNewTasks(db_, CalDatabaseCopyDefaultLocalCalendar(db_), 0);
    CalDatabaseSetDefaultCalendarForNewEvents(db_, calendar, 0);
    save();
    // task starts out non-null on purpose: the check then proves that the call clears it and does
    // not merely leave it alone.
    CalCalendarRef task = calendar, event;
    store_->_getDefaultTaskCalendar(&task, &event);
    EXPECT_FALSE(task);
    ASSERT_TRUE(event);
    EXPECT_EQ(CalCalendarCopyUUID(event), "CAL");
    // A caller that wants only the event calendar may pass null for the other result.
    store_->_getDefaultTaskCalendar(nullptr, &event);
}

// Nothing in this test registers a client. The registration found here comes from building the
// store in SetUp.
TEST_F(JAVEventStoreTest, TheObserverRegistersThePairingsClientForChangeTracking) {
    auto clients = CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(db_);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0], store_->changeObserver()->clientName());
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is left open.
    EXPECT_EQ(clients[0].rfind("com.velbin.agendakitsync.changeobserver.", 0), 0u);
    EXPECT_EQ(store_->changeObserver()->databaseController(), store_);

    bool truncated = true;
    std::vector<CalRecordIDRef> inserted;
    // Starts from sequence number 0 and asks for the inserted IDs only; the other two lists are
    // passed as null.
    int64_t current = JAVGetChangedRecordIDsSinceSequenceNumber(db_, clients[0], 0, &truncated,
                                                                &inserted, nullptr, nullptr);
    EXPECT_GE(current, 0);
    EXPECT_EQ(log_.count("Reading changelog: "), 1u);
}

} // namespace
} // namespace storetest
