/*
 * Sets up both sides of an outgoing sync: db_ belongs to our event store, other_ plays a foreign
 * client. A test adds items through other_, commits them with saveOther(), and then either takes
 * them as a change set from readChanges() or asks for everything with fullSync(). since_ carries
 * the position in the change history from one read to the next. The clock stands at kT throughout
 * SetUp, and a full window is saved there.
 */
#pragma once

// Our event store on a real calendar database, another client's handle on the same file, a
// manual clock, and helpers that write as that client.
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVIsRunningOnWatch.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeSet.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <algorithm>

namespace storetest {

constexpr double kT = 795697200; // 2026-03-20 11:00 UTC
constexpr double kHour = 3600;
constexpr double kDay = 86400;

using Models = std::vector<std::shared_ptr<platform::kz::KZChange>>;

// Picks out the models of type T, or derived from it, in their original order. The results share
// ownership with the input, and null entries are dropped.
template <class T> inline std::vector<std::shared_ptr<T>> only(const Models& models) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& m : models)
        if (auto t = std::dynamic_pointer_cast<T>(m))
            out.push_back(t);
    return out;
}

template <class T> inline std::vector<std::shared_ptr<T>> only(const JAVChangeArray& array) {
    return only<T>(array.array());
}

// Our event store on the calendar database, and another client writing to the same file.
class OutgoingTest : public NoPairingTest {
protected:
    // The record map and the tiny store are put into the environment before the event store is
    // created with it, and the clock is set before the window is computed and saved.
    void SetUp() override {
        NoPairingTest::SetUp();
        clock_ = platform::Clock::installManual();
        auto unix = std::chrono::duration<double>(kT + 978307200.0);
        clock_->setWallNow(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(unix)));
        JAVSetRunningOnWatchForTesting(false);
        environment_ = std::make_shared<JAVEnvironment>();
        environment_->setRecordMap(JAVRecordMap::initWithPath(root_.file("RecordMap.db")));
        environment_->setTinyStore(JAVTinyStore::initWithPath(root_.file("tinyStore.plist")));
        db_ = CalDatabaseCreateWithOptions(6);
        other_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_ && other_);
        // A separate client identifier keeps the changes written through other_ distinct from our
        // own.
        CalDatabaseSetClientIdentifier(other_, "com.velbin.test.otherclient");
        store_ = JAVEventStore::initWithDatabase(db_, environment_);
        // The name is taken from the store's own change observer, so readChanges() asks as the
        // same client. since_ starts at the number returned by the registration, which makes the
        // first read cover what comes after it.
        client_ = store_->changeObserver()->clientName();
        since_ = CalDatabaseRegisterClientForPersistentChangeTracking(db_, client_);
        // A delta window judges against the saved full one.
        JAVSyncWindow::initForFullSync(true, environment_->tinyStore());
    }
    // The event store goes first, while the rest of the environment is still there. The watch
    // override is cleared so that it does not carry over into later tests.
    void TearDown() override {
        store_.reset();
        JAVSetRunningOnWatchForTesting(std::nullopt);
        NoPairingTest::TearDown();
    }

    // What the add helpers create stays pending in other_ until this runs. A failed assertion
    // leaves only this helper, so the calling test goes on, marked as failed.
    void saveOther() {
        auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other_, kCalDatabaseConflictPolicyOverwrite);
        ASSERT_FALSE(error) << error->description();
    }
    CalStoreRef addStore(int type, const std::string& id) {
        auto s = CalDatabaseCreateStore(other_);
        CalStoreSetType(s, type);
        CalStoreSetAccountPersistentID(s, id);
        return s;
    }
    CalCalendarRef addCalendar(const CalStoreRef& s, const std::string& uuid) {
        auto c = CalDatabaseCreateCalendar(other_);
        CalEntitySetProperty(other_, c, "UUID", platform::Value(uuid));
        CalCalendarSetTitle(c, uuid + " title");
        CalStoreAddCalendar(s, c);
        return c;
    }
    // An empty uid leaves the identifier unset here, and a null calendar leaves the event outside
    // any calendar. The default start, an hour after kT, lies inside the saved window.
    CalEventRef addEvent(const CalCalendarRef& c, const std::string& uid, double start = kT + kHour) {
        auto e = CalDatabaseCreateEvent(other_);
        if (!uid.empty())
            CalCalendarItemSetUniqueIdentifier(e, uid);
        CalCalendarItemSetSummary(e, uid + " summary");
        CalEventSetStartDate(e, start);
        CalEventSetEndDate(e, start + kHour);
        if (c)
            CalCalendarAddEvent(c, e);
        return e;
    }
    CalTaskRef addTask(const CalCalendarRef& c, const std::string& uid) {
        auto t = CalDatabaseCreateTask(other_);
        CalCalendarItemSetUniqueIdentifier(t, uid);
        CalCalendarAddTask(c, t);
        return t;
    }
    // The series `uid` in `c`: a weekly master and its detached second occurrence.
    std::pair<CalEventRef, CalEventRef> addSeries(const CalCalendarRef& c, const std::string& uid) {
        auto master = addEvent(c, uid);
        CalEventSetRecurrenceRule(master, std::string("FREQ=WEEKLY;COUNT=3"));
        // The master starts at kT + 1 hour, so its second occurrence is due at kT + 7 days + 1
        // hour. The detached event carries the same uid but is moved an hour later.
        auto detached = addEvent(c, uid, kT + 7 * kDay + 2 * kHour);
        // The date passed here is the slot the occurrence had in the series, not its new start.
        CalEventSetOriginalEvent(detached, master, kT + 7 * kDay + kHour);
        return {master, detached};
    }

    // Everything other clients changed since the last read, as our event store reads it.
    JAVChangeSet readChanges() {
        CalDatabaseRevert(db_);
        bool truncated = false;
        std::vector<CalRecordIDRef> ins, upd, del;
        int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
            db_, client_, since_, &truncated, &ins, &upd, &del);
        JAVChangeSet set(ins, upd, del, db_, current);
        set.truncated = truncated;
        since_ = current;
        CalDatabaseReset(db_); // as the observer leaves it after a read
        return set;
    }
    // The record ID links the two handles: the result is db_'s own object for the same record, not
    // the one other_ holds.
    CalEntityRef ours(const CalEntityRef& theirs) {
        return CalDatabaseCopyEntityWithRecordID(db_, CalEntityCopyRecordID(theirs));
    }
    // Sorting makes the result independent of the order of the wrappers; duplicates stay. A series
    // with a detached occurrence contributes its plain uid, while the identifier containing
    // "/RID=" is skipped.
    static std::vector<std::string> uids(const std::vector<std::shared_ptr<JAVICSWrapper>>& w) {
        std::vector<std::string> out;
        for (const auto& one : w)
            one->enumerateCalendarItemIdentifiersUsingBlock(
                [&](const std::string& id) {
                    if (id.find("/RID=") == std::string::npos) // a detached occurrence
                        out.push_back(id);
                });
        std::sort(out.begin(), out.end());
        return out;
    }
    std::shared_ptr<JAVChangeArray> fullSync(int filter) {
        // The item query runs between the start and end of mapping, and both calls must stay
        // paired around it. The window is a full one, so each call also saves its bounds anew.
        store_->startMappingEntities();
        auto window = JAVSyncWindow::initForFullSync(true, environment_->tinyStore());
        auto array = store_->allItemsWithEventFilter(filter, window);
        store_->endMappingEntities();
        return array;
    }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<JAVEnvironment> environment_;
    CalDatabaseRef db_, other_;
    std::shared_ptr<JAVEventStore> store_;
    std::string client_;
    // Sequence number up to which changes have been read; SetUp and readChanges() advance it.
    int64_t since_ = 0;
};

} // namespace storetest
