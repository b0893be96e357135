// The change observer over a real calendar database that another client writes: registration
// and cursor, delta fetches and their completion, the multi-save pause and the fetch time-out.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/calendarsync/OutgoingTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <future>
#include <sqlite3.h>

namespace storetest {
namespace {

// Drives a change observer through its notifications and fetches while a second database
// connection, other_, supplies changes. A change is announced by a notification or
// databaseDidChange(), the observer tells its delegate, and a fetch returns an array whose
// completion moves the cursor on. The delegate just counts calls, in atomics, because a callback
// may come from another thread than the test's. Work can finish later, so tests call settle(),
// waitUntil() or pumpUntil() before reading such results. The tests move the clock by hand, so
// long pauses take no real time.
struct RecordingDelegate : JAVChangeObserverDelegate {
    std::atomic<int> changes{0}, nightly{0}, reset{0}, migration{0};
    void changeObserverDidObserveChanges(JAVChangeObserver&) override { ++changes; }
    void changeObserverDidObserveNightlySync(JAVChangeObserver&) override { ++nightly; }
    void changeObserverDidObserveResetSync(JAVChangeObserver&) override { ++reset; }
    void changeObserverDidObserveMigration(JAVChangeObserver&) override { ++migration; }
};

class JAVChangeObserverTest : public OutgoingTest {
protected:
    void SetUp() override {
        OutgoingTest::SetUp();
        observer_ = store_->changeObserver();
        observer_->setDelegate(delegate_);
        // Delta requests are ignored until this value says the phone has been heard from. The test
        // for that refusal puts it back to 0.
        environment_->tinyStore()->setIntegerValue(1, JAVSyncCoordinator::kHeardFromPhoneKey);
    }
    // Runs the main queue (where the pause timer lives) until `pred` holds.
    bool pumpUntil(const std::function<bool()>& pred) {
        auto main = platform::dispatch::MainQueue::shared();
        return testsupport::waitUntil([&] {
            // The time is read again on every try, so a timer that has come due gets its turn. The
            // predicate is asked after the queue has run, so one that returns true makes a single
            // pass.
            main->run(nullptr, platform::Clock::now());
            return pred();
        });
    }
    // Waits until everything queued on the observer's queue and in idle blocks has run.
    void settle() {
        // The queue is flushed first, then a marker block is added and awaited, which also keeps
        // the promise on the stack alive until it is set. While beginUpdates() holds idle blocks
        // back this would wait forever.
        store_->_flushQueue();
        std::promise<void> idle;
        store_->performBlockWhenDatabaseNotInUse([&](double) { idle.set_value(); });
        idle.get_future().wait();
    }
    // Reads the database file through SQLite instead of the calendar functions, so it sees what
    // was really saved for this client.
    int64_t clearedUpTo() {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(platform::DevicePath(kCalDatabaseDevicePath).c_str(), &raw,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT cleared_upto FROM ChangeClient WHERE name = ?", -1, &st,
                           nullptr);
        sqlite3_bind_text(st, 1, client_.c_str(), -1, SQLITE_TRANSIENT);
        // A client without a row gives -100, so a missing registration can't pass for a cleared
        // number such as 0.
        int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -100;
        // sqlite3_close refuses a connection that still has unfinalized statements, so the
        // statement goes first.
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return value;
    }
    // Passes null for all four outputs and keeps just the returned number, the log's present
    // position.
    int64_t currentSequence() {
        return CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
            db_, client_, 0, nullptr, nullptr, nullptr, nullptr);
    }

    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<JAVChangeObserver> observer_;
};

TEST_F(JAVChangeObserverTest, AFirstStartRegistersAndStoresTheNumberALaterStartKeepsTheCursor) {
    EXPECT_EQ(log_.count("Registered for change tracking, seqNo: "), 1u);
    int registered = observer_->lastSequenceNumber();
    EXPECT_GE(registered, 0);
    auto clients = CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(db_);
    EXPECT_NE(std::find(clients.begin(), clients.end(), client_), clients.end());

    // This change moves the log past the registered number, so a second start that took the
    // current number instead of the stored one would show a different cursor.
    addEvent(addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL"), "ev");
    saveOther();
    auto again = JAVEventStore::initWithDatabase(CalDatabaseCreateWithOptions(6), environment_);
    EXPECT_EQ(again->changeObserver()->lastSequenceNumber(), registered);
    EXPECT_EQ(log_.count("Registered for change tracking, seqNo: "), 1u);
}

TEST_F(JAVChangeObserverTest, AnotherClientsChangeIsSignalledFetchedAndItsCompletionMovesOn) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    auto e = addEvent(c, "ev");
    saveOther();
    platform::notify::NotificationCenter::defaultCenter().post(
        JAVDatabaseChangedExternallyNotification);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->changes == 1; }));
    EXPECT_TRUE(observer_->databaseHasPendingChanges());

    auto array = observer_->fetchChanges();
    EXPECT_FALSE(observer_->databaseHasPendingChanges());
    EXPECT_EQ(log_.count("fetchChanges granted access after "), 1u);
    EXPECT_EQ(only<JAVCalendarWrapper>(*array).size(), 1u);
    ASSERT_EQ(only<JAVICSWrapper>(*array).size(), 1u);
    // Taken between fetch and completion: the inequality below shows that fetching alone leaves
    // the cursor short of the log's position.
    int before = observer_->lastSequenceNumber();
    int64_t current = currentSequence();
    ASSERT_TRUE(array->completion);
    array->completion();
    settle();
    EXPECT_EQ(observer_->lastSequenceNumber(), current);
    EXPECT_NE(before, current);
    EXPECT_EQ(clearedUpTo(), current) << "the change log is cleared up to the sent number";

    // A deletion: its mapping goes with the completion.
    auto recordID = CalEntityCopyRecordID(e);
    ASSERT_TRUE(environment_->recordMap()->identifierForRecordID(recordID));
    CalRemoveEvent(other_, CalDatabaseCopyEntityWithRecordID(other_, recordID));
    saveOther();
    auto deletion = observer_->fetchChanges();
    ASSERT_EQ(only<JAVDeletionWrapper>(*deletion).size(), 1u);
    EXPECT_TRUE(environment_->recordMap()->identifierForRecordID(recordID));
    deletion->completion();
    settle();
    EXPECT_FALSE(environment_->recordMap()->identifierForRecordID(recordID));
}

TEST_F(JAVChangeObserverTest, AnEmptyReadIsEffectivelyEmptyAndItsCompletionStillMovesTheCursor) {
    addEvent(addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL"), "ev");
    saveOther();
    // Completing this fetch moves the cursor past the other client's additions, leaving just the
    // own write for the next read.
    observer_->fetchChanges()->completion();
    settle();
    // Our own writes are not in our change log, but they move its number.
    auto own = CalDatabaseCreateEvent(db_);
    CalCalendarItemSetUniqueIdentifier(own, "own");
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db_), own);
    ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
        db_, kCalDatabaseConflictPolicyOverwrite));
    int64_t current = currentSequence();
    auto array = observer_->fetchChanges();
    EXPECT_TRUE(array->isEffectivelyEmpty);
    EXPECT_EQ(array->count(), 0u);
    EXPECT_EQ(log_.count("ChangeSet is empty."), 1u);
    array->completion();
    settle();
    EXPECT_EQ(observer_->lastSequenceNumber(), current);
}

TEST_F(JAVChangeObserverTest, ADefaultCalendarCountsAsChangedUnlessItsStoredUUIDMatches) {
    auto s = addStore(kCalStoreTypeCalDAV, "acct");
    auto tasks = addCalendar(s, "TASKS");
    auto events = addCalendar(s, "EVENTS");
    CalDatabaseSetDefaultCalendarForNewTasks(other_, tasks, 0);
    CalDatabaseSetDefaultCalendarForNewEvents(other_, events, 0);
    saveOther();
    // The stored event calendar already matches the new default, while the task calendar is not
    // set here, so only the task default is logged as changed.
    observer_->setPreviousDefaultEventCalendar(std::string("EVENTS"));
    observer_->fetchChanges()->completion(); // both calendars are new: both sent
    settle();
    EXPECT_EQ(observer_->previousDefaultTaskCalendar(), "TASKS");
    EXPECT_EQ(log_.count("Changed default task calendar"), 1u);
    EXPECT_EQ(log_.count("Changed default event calendar"), 0u);

    // A read with nothing else: neither counts now.
    addEvent(tasks, "ev");
    saveOther();
    auto array = observer_->fetchChanges();
    EXPECT_TRUE(only<JAVCalendarWrapper>(*array).empty());

    // Removing the stored value makes the default task calendar count as changed again. It is sent
    // although only an event inside it is new, while EVENTS still matches and stays out.
    environment_->tinyStore()->setStringValue(std::nullopt, JAVChangeObserver::kTaskCalendarKey);
    addEvent(tasks, "ev2");
    saveOther();
    auto calendars = only<JAVCalendarWrapper>(*observer_->fetchChanges());
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0]->calendarIdentifier, "TASKS");
}

TEST_F(JAVChangeObserverTest, AMultiSaveDefersAChangeFor240SecondsOrUntilItFinishes) {
    // The first pass lets the pause run out, the second ends it with the finishing notification.
    // Both share one log, so the second has to wait for one more line than it found.
    for (bool finishes : {false, true}) {
        SCOPED_TRACE(finishes);
        delegate_->changes = 0;
        const size_t paused = log_.count("SYNCING IS NOW VERBOTEN");
        CalDatabasePostSyncClientBeginningMultiSave();
        // The pause's timer is armed on the main queue after the state changes: let it be
        // armed before the clock moves, or the pause would end 240 s after a later time.
        ASSERT_TRUE(pumpUntil([&] { return log_.count("SYNCING IS NOW VERBOTEN") > paused; }));
        pumpUntil([] { return true; });
        ASSERT_TRUE(observer_->isWaitingOnSync());
        observer_->databaseDidChange();
        settle();
        EXPECT_EQ(delegate_->changes, 0);
        EXPECT_GE(log_.count("Sync attempt deferred"), 1u);
        // Ten seconds must not end the pause. In the pass without a finish, the later 230 bring
        // the total to 240.
        clock_->advance(std::chrono::seconds(10));
        pumpUntil([] { return true; });
        settle();
        EXPECT_TRUE(observer_->isWaitingOnSync());
        if (finishes)
            CalDatabasePostSyncClientFinishedMultiSave();
        else
            clock_->advance(std::chrono::seconds(230));
        // The pause timer fires on the main queue and the deferred change still has to pass the
        // observer's queue, so each try runs one and drains the other.
        ASSERT_TRUE(pumpUntil([&] {
            settle();
            return delegate_->changes == 1;
        }));
        EXPECT_FALSE(observer_->isWaitingOnSync());
    }
    EXPECT_EQ(log_.count("SYNCING IS NOW fine. Just fine."), 2u);
}

TEST_F(JAVChangeObserverTest, AFetchKeptWaitingPast1200SecondsGivesTheTimeoutMarker) {
    store_->beginUpdates(false); // holds idle blocks back
    auto result = std::async(std::launch::async, [&] { return observer_->fetchChanges(); });
    // The fetch blocks on its own thread and has to be in its timed wait before the clock moves; a
    // wait begun after the jump would count its 1200 seconds from the later time.
    clock_->waitForTimedWaiters(1);
    clock_->advance(std::chrono::seconds(1199));
    // At 1199 seconds the fetch must still be blocked; the 50 milliseconds are real time. Two more
    // seconds make 1201, just past the limit.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock_->advance(std::chrono::seconds(2));
    auto array = result.get();
    EXPECT_EQ(array, JAVChangeArray::timeoutNull());
    EXPECT_EQ(log_.countAtLevel("fetchChanges: Timeout out waiting for database to respond.",
                                platform::log::kLevelError),
              1u);
    // Releases the idle block the timed-out fetch left behind. It has to come before settle(),
    // whose own block would otherwise be held back too.
    store_->endUpdates();
    settle();
    EXPECT_EQ(log_.count("granted access"), 0u) << "the late block does nothing";
}

TEST_F(JAVChangeObserverTest, APurgeRegistersTheClientAgain) {
    CalDatabasePurgeIdleChangeTrackingClients(other_);
    // One line comes from the fixture's start, the second from registering after the purge.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return log_.count("Registered for change tracking, seqNo: ") == 2; }));
    auto clients = CalDatabaseCopyAllRegisteredClientIdentifiersForPersistentChangeTracking(db_);
    EXPECT_NE(std::find(clients.begin(), clients.end(), client_), clients.end());
}

TEST_F(JAVChangeObserverTest, ATruncatedOrRegressedLogMovesTheCursorAndAsksForAResetSync) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "ev");
    saveOther();
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // In the first case currentSequence() is evaluated when damage runs, after the save, so the
    // log is cleared beyond the cursor. The second puts the cursor at 1 << 30, or 1073741824, far
    // ahead of the log.
    const Case cases[] = {
        {"cleared past the cursor",
         [&] { CalDatabaseClearChangedObjectIDsUpToSequenceNumberForClient(db_, client_,
                                                                           currentSequence()); }},
        {"went backward", [&] { observer_->setLastSequenceNumber(1 << 30); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The first pass ends with the cursor at the log's position, so each pass saves a new
        // event to put something after it.
        addEvent(c, k.name);
        saveOther();
        k.damage();
        int resets = delegate_->reset;
        auto array = observer_->fetchChanges();
        EXPECT_EQ(array->count(), 0u);
        EXPECT_FALSE(array->isTruncated);
        EXPECT_EQ(observer_->lastSequenceNumber(), currentSequence());
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->reset == resets + 1; }));
    }
    // Both cases are treated as a truncation, hence two lines; only the second also reports
    // numbers going backward.
    EXPECT_EQ(log_.count("Watch truncation. Moving up cursor and moving along."), 2u);
    EXPECT_EQ(log_.count("Change log numbers went backward, forcing full sync"), 1u);
}

TEST_F(JAVChangeObserverTest, BeforeThePhoneIsHeardFromADeltaRequestIsIgnored) {
    environment_->tinyStore()->setIntegerValue(0, JAVSyncCoordinator::kHeardFromPhoneKey);
    observer_->databaseDidChange();
    // No callback is expected, so queued work runs first; otherwise a late one could slip past the
    // check.
    settle();
    EXPECT_EQ(delegate_->changes, 0);
    EXPECT_FALSE(observer_->databaseHasPendingChanges());
    EXPECT_EQ(log_.count("Ignoring delta sync request as sync coordinator says it is not time."),
              1u);
    EXPECT_EQ(log_.count("Sync request supressed as we haven't heard from the phone"), 1u);
}

TEST_F(JAVChangeObserverTest, TheTestingNotificationsReachTheDelegate) {
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    centre.post(JAVTriggerFullSyncTestingNotification);
    centre.post(JAVTriggerIncrementalSyncNotification);
    centre.post(JAVTriggerMigrationSyncCheckNotificaiton);
    // The counters are read without waiting, so the delegate has to be called before post()
    // returns. The full-sync notification arrives as reset and the incremental one as nightly.
    EXPECT_EQ(delegate_->reset, 1);
    EXPECT_EQ(delegate_->nightly, 1);
    EXPECT_EQ(delegate_->migration, 1);
}

TEST_F(JAVChangeObserverTest, FullAndNightlyFetchesSendTheWindowAndMoveTheCursorOnSuccess) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "ev");
    saveOther();
    auto full = observer_->fetchEverything();
    EXPECT_EQ(only<JAVCalendarWrapper>(*full).size(), 1u);
    EXPECT_EQ(only<JAVICSWrapper>(*full).size(), 1u);
    full->completion();
    // There is no settle() here: the completion of a full fetch must have moved the cursor by the
    // time it returns.
    EXPECT_EQ(observer_->lastSequenceNumber(), currentSequence());

    addEvent(c, "later");
    saveOther();
    auto nightly = observer_->fetchNightly();
    auto items = only<JAVICSWrapper>(*nightly);
    ASSERT_EQ(items.size(), 1u) << "only what is not mapped yet";
    EXPECT_EQ(log_.count("fetchNightly granted access after "), 1u);
}

} // namespace
} // namespace storetest
