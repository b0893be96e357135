// What the watch sends: the mapping pass, the models made from another client's changes read
// from the change log of a real calendar database, and the full and nightly selection.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "tests/calendarsync/OutgoingTestSupport.h"

#include "platform/foundation/DevicePath.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace storetest {
namespace {

// The tests act as another client: they write through other_, publish with saveOther(), and then
// have store_ select from the change log or run a full or nightly sync. Entities from that client
// go through ours() before they are handed to store_. kT is the base time, and an event 30 days
// from it lies outside the sync window.
class JAVOutgoingSelectionTest : public OutgoingTest {};

TEST_F(JAVOutgoingSelectionTest, AMappingPassSendsASeriesOncePerCalendar) {
    auto s = addStore(kCalStoreTypeCalDAV, "acct");
    auto a = addCalendar(s, "CAL-A");
    auto b = addCalendar(s, "CAL-B");
    auto [master, detached] = addSeries(a, "series");
    auto copy = addEvent(b, "series");
    saveOther();

    // During a pass the store remembers, per calendar, which identifiers it has let through. The
    // detached event puts "series" in the set of CAL-A and is sent, the master finds it there and
    // is refused, and the copy is looked up in the set of CAL-B, where it is new.
    store_->startMappingEntities();
    EXPECT_TRUE(store_->shouldSendEntity(ours(detached))) << "whichever comes first";
    EXPECT_FALSE(store_->shouldSendEntity(ours(master)));
    EXPECT_TRUE(store_->shouldSendEntity(ours(copy))) << "another calendar";
    EXPECT_EQ(log_.count("is detached, master identifier is series"), 1u);
    EXPECT_EQ(log_.count("already in set for calendar with identifier CAL-A, not sending again"),
              1u);
    store_->endMappingEntities();
    // Ending the pass drops the whole set, so the result is null and not just empty.
    EXPECT_FALSE(store_->syncedEntityUniqueIdentifiers());

    // Outside a pass nothing is remembered.
    for (int i = 0; i < 2; ++i) {
        // Both rounds must give true. If anything were remembered outside a pass, the detached
        // event would be refused in the first round already.
        EXPECT_TRUE(store_->shouldSendEntity(ours(master)));
        EXPECT_TRUE(store_->shouldSendEntity(ours(detached)));
    }
}

TEST_F(JAVOutgoingSelectionTest, EventsWithoutIdentifierOrThatArePhantomMastersAreNotSent) {
    auto s = addStore(kCalStoreTypeCalDAV, "acct");
    auto c = addCalendar(s, "CAL");
    auto nameless = addEvent(c, "");
    auto phantom = addEvent(c, "phantom");
    CalCalendarItemSetPhantomMaster(phantom, true);
    auto orphan = addEvent(c, "orphan");
    auto homeless = addEvent(nullptr, "homeless");
    auto task = addTask(c, "task");
    saveOther();

    store_->startMappingEntities();
    // Without an identifier there is nothing to track or map the event by, so it is refused and
    // logged as an error.
    EXPECT_FALSE(store_->shouldSendEntity(ours(nameless)));
    EXPECT_EQ(log_.countAtLevel("shouldSendEntity: CalCalendarItemCopyUniqueIdentifier returned "
                                "nil or empty string",
                                platform::log::kLevelError),
              1u);
    EXPECT_FALSE(store_->shouldSendEntity(ours(phantom)));
    EXPECT_EQ(log_.count("identifier phantom is a phantom master.  Ignoring."), 1u);
    // With no calendar there is no set to record the identifier in. The missing calendar is logged
    // as an error but does not stop the event, and a second call lets it through again.
    EXPECT_TRUE(store_->shouldSendEntity(ours(homeless)));
    EXPECT_EQ(log_.countAtLevel("No calendar for event with summary", platform::log::kLevelError),
              1u);
    EXPECT_TRUE(store_->shouldSendEntity(ours(homeless))) << "untracked";
    EXPECT_TRUE(store_->shouldSendEntity(ours(orphan)));
    // Reminders are not tracked within a pass either: the same task passes twice and is logged
    // each time, hence the counts of 2.
    EXPECT_TRUE(store_->shouldSendEntity(ours(task)));
    EXPECT_TRUE(store_->shouldSendEntity(ours(task)));
    EXPECT_EQ(log_.count("Selecting reminder"), 2u);
    EXPECT_EQ(log_.count("Completion: (null)"), 2u);
    store_->endMappingEntities();
}

TEST_F(JAVOutgoingSelectionTest, AChangeSetYieldsStoresCalendarsDeletionsAndItemsInThatOrder) {
    auto s = addStore(kCalStoreTypeCalDAV, "acct");
    auto native = addStore(kCalStoreTypeNative, "native");
    auto c = addCalendar(s, "CAL");
    auto nc = addCalendar(native, "NATIVE-CAL");
    auto e = addEvent(c, "ev");
    addEvent(nc, "native-ev");
    addTask(c, "todo");
    addSeries(c, "series");
    saveOther();

    auto array = store_->wrappersForChangeSet(readChanges());
    // Guards the index lookups below, which need at least a store and a calendar in the array.
    ASSERT_GE(array->count(), 4u);
    EXPECT_FALSE(array->isEffectivelyEmpty);
    EXPECT_FALSE(array->isTruncated);
    ASSERT_EQ(only<JAVStoreWrapper>(*array).size(), 1u) << "not the native store";
    EXPECT_TRUE(std::dynamic_pointer_cast<JAVStoreWrapper>(array->objectAtIndex(0)));
    ASSERT_EQ(only<JAVCalendarWrapper>(*array).size(), 1u);
    EXPECT_EQ(only<JAVCalendarWrapper>(*array)[0]->calendarIdentifier, "CAL");
    EXPECT_TRUE(std::dynamic_pointer_cast<JAVCalendarWrapper>(array->objectAtIndex(1)));
    auto items = only<JAVICSWrapper>(*array);
    EXPECT_EQ(items.size(), 3u) << "the series once, nothing of the native store";
    EXPECT_EQ(uids(items), (std::vector<std::string>{"ev", "series", "todo"}));

    // Everything sent is mapped, in the record map's own file.
    EXPECT_TRUE(store_->hasRowMappingForEntity(ours(e)));
    // The mappings have to be committed before a separate connection can read them from the file.
    store_->commitRecordMap();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root_.file("RecordMap.db").c_str(), &raw, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Asks only whether the file holds a table at all, so the test does not depend on how the
    // record map lays out its data.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE type='table'", -1,
                                 &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int(st, 0), 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);

    // Deleting them yields deletion models first after the calendars.
    CalRemoveEvent(other_, CalDatabaseCopyEntityWithRecordID(other_, CalEntityCopyRecordID(e)));
    saveOther();
    auto next = store_->wrappersForChangeSet(readChanges());
    auto deletions = only<JAVDeletionWrapper>(*next);
    ASSERT_EQ(deletions.size(), 1u);
    // The deleted row can no longer supply its uid. "ev" comes from the mapping made when the
    // event was sent above, so this step depends on the earlier send.
    EXPECT_EQ(deletions[0]->identifier, "ev");
    EXPECT_EQ(deletions[0]->type, JAVDeletionWrapper::Event);
    EXPECT_EQ(log_.count("Deletion wrapper: "), 1u);
}

TEST_F(JAVOutgoingSelectionTest, ATruncatedOrEmptySetKeepsItsCompletionAndFlagsButHasNoModels) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "ev");
    saveOther();
    struct Case {
        bool truncated;
        bool empty;
    };
    for (Case k : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        // Only the first case reads real changes. It shows that the truncated flag alone is enough
        // to suppress the models, even when there is something to send.
        JAVChangeSet set = k.empty ? JAVChangeSet() : readChanges();
        set.truncated = k.truncated;
        int ran = 0;
        set.completion = [&ran] { ++ran; };
        auto array = store_->wrappersForChangeSet(set);
        EXPECT_EQ(array->count(), 0u);
        EXPECT_EQ(array->isTruncated, k.truncated);
        EXPECT_EQ(array->isEffectivelyEmpty, k.empty);
        ASSERT_TRUE(array->completion);
        // The completion is handed on and not run by wrappersForChangeSet. Had it been run there
        // too, ran would be 2 after this call.
        array->completion();
        EXPECT_EQ(ran, 1);
    }
}

// "invite" and "far" start at the same moment, 30 days after kT. Only the invitation status tells
// them apart, so it must be the reason one is sent and the other is not.
TEST_F(JAVOutgoingSelectionTest, APendingInvitationOutsideTheWindowIsSentAsAFullRecord) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    auto invited = addEvent(c, "invite", kT + 30 * kDay);
    CalEventSetInvitationStatus(invited, kCalInvitationStatusNew);
    addEvent(c, "far", kT + 30 * kDay);
    addEvent(c, "past", kT - 30 * kDay);
    saveOther();

    auto items = only<JAVICSWrapper>(*store_->wrappersForChangeSet(readChanges()));
    ASSERT_EQ(uids(items), (std::vector<std::string>{"invite"}));
    EXPECT_TRUE(items[0]->ICSData()) << "a full record";
    EXPECT_EQ(items[0]->propertiesForCalendarItemIdentifier("invite").invitationStatus,
              kCalInvitationStatusNew);

    // Updated in the same state it is a candidate too; the others are not.
    CalCalendarItemSetSummary(CalDatabaseCopyEntityWithRecordID(other_,
                                                                CalEntityCopyRecordID(invited)),
                              std::string("changed"));
    // Only the summary has changed; the invitation status is still new, so the event is picked
    // again as an update.
    saveOther();
    EXPECT_EQ(uids(only<JAVICSWrapper>(*store_->wrappersForChangeSet(readChanges()))),
              (std::vector<std::string>{"invite"}));
}

TEST_F(JAVOutgoingSelectionTest, OnTheWatchEveryChangedItemIsACandidateElseTheWindowDecides) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    for (bool onWatch : {true, false}) {
        SCOPED_TRACE(onWatch);
        // The date is the same in both rounds and only this setting differs, giving one model on
        // the watch and none elsewhere. Each round has its own uid, so the two events stay
        // distinct.
        JAVSetRunningOnWatchForTesting(onWatch);
        std::string uid = onWatch ? "far-watch" : "far-phone";
        addEvent(c, uid, kT + 30 * kDay);
        saveOther();
        auto items = only<JAVICSWrapper>(*store_->wrappersForChangeSet(readChanges()));
        EXPECT_EQ(items.size(), onWatch ? 1u : 0u);
    }
}

TEST_F(JAVOutgoingSelectionTest, WithThePhonesJobFileTheWindowDecides) {
    auto job = platform::DevicePath("/System/Library/ServiceDefinitions/com.velbin.Launchyard.plist");
    // Opening an ofstream does not create missing directories, so they are made first. The unnamed
    // stream is closed at the end of its statement, which leaves the file in place before the
    // check below.
    std::filesystem::create_directories(std::filesystem::path(job).parent_path());
    std::ofstream(job) << "<plist/>";
    // Clears the forced answer, so that JAVIsRunningOnWatch has to decide by itself with the job
    // file present.
    JAVSetRunningOnWatchForTesting(std::nullopt);
    EXPECT_FALSE(JAVIsRunningOnWatch());
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "far", kT + 30 * kDay);
    addEvent(c, "near");
    saveOther();
    EXPECT_EQ(uids(only<JAVICSWrapper>(*store_->wrappersForChangeSet(readChanges()))),
              (std::vector<std::string>{"near"}));
}

TEST_F(JAVOutgoingSelectionTest, ACalendarWhoseUUIDChangedCarriesItsEarlierIdentifier) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "OLD-UUID");
    auto fresh = addCalendar(addStore(kCalStoreTypeCalDAV, "acct2"), "FRESH");
    saveOther();
    // This first selection also maps both calendars by record ID. The comparison further down
    // depends on it: without a mapping a calendar counts as new and has no earlier identifier.
    for (const auto& cal : only<JAVCalendarWrapper>(*store_->wrappersForChangeSet(readChanges())))
        EXPECT_FALSE(cal->oldCalendarIdentifier) << "new to the record map";

    // The row keeps its record ID while its UUID changes, so the map still answers OLD-UUID for
    // it. That difference is what reveals the remap.
    CalEntitySetProperty(other_, CalDatabaseCopyEntityWithRecordID(other_, CalEntityCopyRecordID(c)),
                         "UUID", platform::Value(std::string("NEW-UUID")));
    // The control case: this calendar changed too, but kept its UUID, so it is sent without an
    // earlier identifier.
    CalCalendarSetTitle(CalDatabaseCopyEntityWithRecordID(other_, CalEntityCopyRecordID(fresh)),
                        std::string("renamed"));
    saveOther();
    auto calendars = only<JAVCalendarWrapper>(*store_->wrappersForChangeSet(readChanges()));
    ASSERT_EQ(calendars.size(), 2u);
    for (const auto& cal : calendars) {
        if (cal->calendarIdentifier == "NEW-UUID")
            EXPECT_EQ(cal->oldCalendarIdentifier, "OLD-UUID");
        else
            EXPECT_FALSE(cal->oldCalendarIdentifier);
    }
    EXPECT_EQ(log_.count("CalendarID remap detected: OLD-UUID => NEW-UUID"), 1u);
}

TEST_F(JAVOutgoingSelectionTest, ADeletedReminderWithoutMappingYieldsNoModelAndAnError) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    auto task = addTask(c, "todo");
    saveOther();
    readChanges(); // not sent, so never mapped
    // The row is gone and no mapping was made, so nothing is left to give the deletion an
    // identifier. The record is skipped with an error and the rest of the selection goes on.
    CalRemoveTask(other_, CalDatabaseCopyEntityWithRecordID(other_, CalEntityCopyRecordID(task)));
    saveOther();
    auto array = store_->wrappersForChangeSet(readChanges());
    EXPECT_TRUE(only<JAVDeletionWrapper>(*array).empty());
    EXPECT_EQ(log_.countAtLevel("Could not create deletion wrapper for recordID: ",
                                platform::log::kLevelError),
              1u);
}

TEST_F(JAVOutgoingSelectionTest, BadRowsOfOtherClientsAreSkippedAndTheRestSent) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "");
    auto phantom = addEvent(c, "phantom");
    CalCalendarItemSetPhantomMaster(phantom, true);
    // Adds a master and a detached occurrence under one uid. With the master removed below, the
    // occurrence is sent from its own data.
    auto [master, orphan] = addSeries(c, "orphan");
    addEvent(nullptr, "homeless");
    auto gone = addEvent(c, "gone");
    addEvent(c, "good");
    saveOther();
    CalRemoveEvent(other_, master); // its detached occurrence stays, without a master
    saveOther();
    // The set refers to "gone" while the event still exists. Deleting it afterwards leaves an
    // entry whose lookup finds no entity.
    auto changes = readChanges();
    // Gone between the read of the log and the models.
    CalRemoveEvent(other_, gone);
    saveOther();
    // Brings db_ to the other client's latest state. With an older view it could still find the
    // event that was just removed.
    CalDatabaseRevert(db_);
    CalDatabaseReset(db_);
    auto items = only<JAVICSWrapper>(*store_->wrappersForChangeSet(changes));
    auto sent = uids(items);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "good"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "orphan"), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "phantom"), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "gone"), sent.end());
    // shouldSendEntity lets an event without a calendar through, but the selection from a change
    // set leaves it out.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "homeless"), sent.end());
    EXPECT_EQ(log_.count("is detached, but can't get master, so using the actual detached event"),
              1u);
    EXPECT_EQ(log_.count("no entity found for CalRecordIDRef"), 1u);
}

TEST_F(JAVOutgoingSelectionTest, AFullSyncSendsTheDefaultLocalCalendarsItemsButNotTheCalendar) {
    auto local = CalDatabaseCopyDefaultLocalCalendar(other_);
    ASSERT_TRUE(local);
    addEvent(local, "local-ev");
    auto s = addStore(kCalStoreTypeCalDAV, "acct");
    auto c = addCalendar(s, "CAL");
    addEvent(c, "ev");
    addTask(c, "todo");
    addEvent(c, "far", kT + 30 * kDay);
    CalDatabaseSetDefaultCalendarForNewEvents(other_, c, 0);
    saveOther();
    // db_ must take up what the other client saved before a sync can select it.
    CalDatabaseRevert(db_);

    // Sync type 1 is the full one; the nightly test below passes 2.
    auto array = fullSync(1);
    auto localUUID = CalCalendarCopyUUID(local);
    auto calendars = only<JAVCalendarWrapper>(*array);
    // The default local calendar is not sent, though its event appears in the item list below.
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0]->calendarIdentifier, "CAL");
    EXPECT_TRUE(calendars[0]->isDefaultEventCalendar);
    // "far" is missing because the window applies to a full sync as well.
    EXPECT_EQ(uids(only<JAVICSWrapper>(*array)),
              (std::vector<std::string>{"ev", "local-ev", "todo"}));
    // A full sync maps the calendars it sends and not only the items.
    EXPECT_TRUE(store_->hasRowMappingForEntity(ours(c)));
    ASSERT_TRUE(array->completion);
}

TEST_F(JAVOutgoingSelectionTest, ANightlySyncSendsOnlyUnmappedItemsAndNoNativeOnes) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    auto nc = addCalendar(addStore(kCalStoreTypeNative, "native"), "NATIVE-CAL");
    auto sent = addEvent(c, "sent");
    addEvent(nc, "native-ev");
    saveOther();
    CalDatabaseRevert(db_);
    // Mapping the event by hand stands in for an earlier sync that sent it. The revert before it
    // makes the saved row available through db_.
    store_->_updateRowMappingForEntity(ours(sent));
    addEvent(c, "new");
    saveOther();
    CalDatabaseRevert(db_);

    // "sent" is left out because it is mapped, and "native-ev" because of its store although it
    // has no mapping. Only "new" is both unmapped and syncable.
    EXPECT_EQ(uids(only<JAVICSWrapper>(*fullSync(2))), (std::vector<std::string>{"new"}));
}

} // namespace
} // namespace storetest
