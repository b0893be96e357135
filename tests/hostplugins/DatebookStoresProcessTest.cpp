// The stores the calendar owner sets up, empties, disables and removes, the local store it
// switches on and off, and the client identifier its saves carry, read back from the file.
#include "platform/accounts/AccountConstants.h"
#include "tests/hostplugins/DatebookFixture.h"

namespace {

using namespace hostpluginstest;
using namespace platform::accounts;
using platform::Array;
using platform::Value;

constexpr const char* kCal = kAccountDataclassCalendars;
constexpr const char* kRem = kAccountDataclassReminders;

class DatebookStoresProcessTest : public DatebookFixture {
protected:
    // Opens the database anew at each call, so the answer comes from what has been saved by then
    // and not from a handle taken before an action ran. A type other than the event type is
    // answered for tasks.
    static bool localAllows(int type) {
        auto db = open();
        auto local = CalDatabaseCopyLocalStore(db);
        return type == kCalEntityTypeEvent ? CalStoreAllowsEvents(local)
                                           : CalStoreAllowsTasks(local);
    }
};

TEST_F(DatebookStoresProcessTest, SettingUpMakesOrUpdatesTheStoreOfTheSyncingAccount) {
    ASSERT_TRUE(perform(4, "exchange", {}, kCal));
    ASSERT_TRUE(perform(4, "caldav", {}, kRem));
    // The child is what syncs here, so the store is looked up below by the child's identifier
    // although the action names the parent.
    ASSERT_TRUE(perform(4, "yahoo", {"yahoo-sub"}, kCal));
    ASSERT_TRUE(perform(1, "fb", {"fb-caldav"}, kCal));

    struct Expected {
        const char* externalID;
        int type;
        bool events, tasks, calendarChanges, facebook;
        const char* name;
    };
    const Expected stores[] = {
        {"exchange", kCalStoreTypeExchange, true, false, false, false, "The exchange account"},
        {"caldav", kCalStoreTypeCalDAV, false, true, true, false, "The caldav account"},
        // The syncing account is the child; the name is the parent's.
        {"yahoo-sub", kCalStoreTypeSubscribed, true, false, false, false, "The yahoo account"},
        {"fb-caldav", kCalStoreTypeCalDAV, true, false, false, true, "The fb account"},
    };
    auto db = open();
    for (const auto& e : stores) {
        SCOPED_TRACE(e.externalID);
        // The rows share one handle, opened after the four actions. A missing store ends the whole
        // test, since the checks below would have nothing to read.
        auto s = store(db, e.externalID);
        ASSERT_TRUE(s);
        EXPECT_EQ(CalStoreGetType(s), e.type);
        EXPECT_EQ(CalStoreAllowsEvents(s), e.events);
        EXPECT_EQ(CalStoreAllowsTasks(s), e.tasks);
        EXPECT_EQ(CalStoreAllowsCalendarAddDeleteModify(s), e.calendarChanges);
        EXPECT_EQ(CalStoreIsFacebook(s), e.facebook);
        EXPECT_EQ(CalStoreCopyName(s), std::optional<std::string>(e.name));
        // The persistent identifier is compared for three of the four rows; the Facebook row is
        // found by its external identifier alone.
        if (!e.facebook) {
            EXPECT_EQ(CalStoreCopyAccountPersistentID(s), std::optional<std::string>(e.externalID));
        }
    }

    // The second data class finds the store the first made.
    size_t before = CalDatabaseCopyOfAllStores(db).size();
    // The exchange store was made for events only. An unchanged store count shows that no twin was
    // added, and the two flags show that tasks were added to events and did not replace them.
    ASSERT_TRUE(perform(4, "exchange", {}, kRem));
    db = open();
    EXPECT_EQ(CalDatabaseCopyOfAllStores(db).size(), before);
    EXPECT_TRUE(CalStoreAllowsEvents(store(db, "exchange")));
    EXPECT_TRUE(CalStoreAllowsTasks(store(db, "exchange")));
}

TEST_F(DatebookStoresProcessTest, DisablingOneKindKeepsAStoreThatHoldsTheOtherAndRemovesItLast) {
    ASSERT_TRUE(perform(4, "exchange", {}, kCal));
    ASSERT_TRUE(perform(4, "exchange", {}, kRem));
    {
        auto db = open();
        auto s = store(db, "exchange");
        // The last two numbers are the events and tasks put into the calendar. The store starts
        // with 2 + 1 = 3 events and 1 + 2 = 3 tasks, and "Mixed" is tied to neither kind.
        addCalendar(db, s, "Meetings", kCalEntityTypeEvent, 2, 0);
        addCalendar(db, s, "Mixed", 0, 1, 1);
        addCalendar(db, s, "Chores", kCalEntityTypeTask, 0, 2);
        ASSERT_TRUE(CalDatabaseSetProperty(db, "Meetings-CalDAVInfo", Value("server details")));
        // Saved before the action, which works from the file and would not see additions held only
        // by this handle.
        save(db);
    }

    ASSERT_TRUE(perform(3, "exchange", {}, kCal, true));
    auto db = open();
    auto s = store(db, "exchange");
    ASSERT_TRUE(s);
    EXPECT_FALSE(CalStoreAllowsEvents(s));
    EXPECT_TRUE(CalStoreAllowsTasks(s));
    // The calendar for events alone is gone, while "Mixed" stays for its task. It loses its one
    // event, so the event count falls from 3 to 0 and the task count stays at 3.
    EXPECT_EQ(titles(s), (std::vector<std::string>{"Chores", "Mixed"}));
    EXPECT_EQ(count(s, kCalEntityTypeEvent), 0);
    EXPECT_EQ(count(s, kCalEntityTypeTask), 3);
    // The property is keyed by the calendar's title and has to go with the calendar.
    EXPECT_FALSE(CalDatabaseCopyProperty(db, "Meetings-CalDAVInfo"));

    // Reminders were the last kind the store allowed, so this time the store itself is removed.
    ASSERT_TRUE(perform(3, "exchange", {}, kRem, true));
    EXPECT_FALSE(store(open(), "exchange"));
}

TEST_F(DatebookStoresProcessTest, TheLocalStoreComesBackOnlyOnceNoTopLevelAccountSyncs) {
    ASSERT_TRUE(perform(1, "exchange", {}, kCal));
    ASSERT_TRUE(perform(1, "cloud", {}, kCal));
    EXPECT_FALSE(localAllows(kCalEntityTypeEvent));
    // Only calendars were set up, so the local store gives up events and keeps tasks.
    EXPECT_TRUE(localAllows(kCalEntityTypeTask));

    setEnabled("exchange", kCal, true);
    setEnabled("cloud", kCal, true);
    ASSERT_TRUE(perform(3, "cloud", {}, kCal, true));
    EXPECT_FALSE(localAllows(kCalEntityTypeEvent)) << "exchange still syncs";

    // What is left syncing: the account going away, a child and a read-only account.
    setEnabled("cloud", kCal, false);
    setEnabled("fb-caldav", kCal, true);
    setEnabled("fb", kCal, true);
    // Exchange is still marked as enabled while this runs, so local events return only if the
    // action leaves its own account out when it looks for others that sync.
    ASSERT_TRUE(perform(3, "exchange", {}, kCal, true));
    EXPECT_TRUE(localAllows(kCalEntityTypeEvent));
}

TEST_F(DatebookStoresProcessTest, AnActionReplacingTheLocalStoreEmptiesItOfItsKindOnly) {
    {
        auto db = open();
        // Two events and one task in a calendar of no single kind: the calendar action must take
        // the two and leave the one.
        addCalendar(db, CalDatabaseCopyLocalStore(db), "Home", 0, 2, 1);
        save(db);
    }
    ASSERT_TRUE(perform(6, "caldav", {}, kCal, true));
    auto db = open();
    auto local = CalDatabaseCopyLocalStore(db);
    EXPECT_EQ(count(local, kCalEntityTypeEvent), 0);
    EXPECT_EQ(count(local, kCalEntityTypeTask), 1);
    EXPECT_FALSE(CalStoreAllowsEvents(local));
    EXPECT_TRUE(store(db, "caldav"));
}

TEST_F(DatebookStoresProcessTest, SavesCarryTheAccountsClientIdentifierOrItsCalDAVChilds) {
    struct Case {
        const char* account;
        Array children;
        const char* client;
    };
    // A CalDAV child lends its identifier, as in the second row; the subscribed child in the third
    // does not, and the parent's is used.
    const Case cases[] = {
        {"exchange", {}, "com.velbin.roamkeepd-exchange"},
        {"fb", {"fb-caldav"}, "com.velbin.roamkeepd-fb-caldav"},
        {"yahoo", {"yahoo-sub"}, "com.velbin.roamkeepd-yahoo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        auto db = open();
        // Both clients register before the action, so its changes fall after this sequence number.
        // Each case takes a new number, which keeps the saves of earlier cases out of its result.
        int64_t since = CalDatabaseRegisterClientForPersistentChangeTracking(db, c.client);
        CalDatabaseRegisterClientForPersistentChangeTracking(db, "watcher");
        ASSERT_TRUE(perform(1, c.account, c.children, kCal));
        db = open();
        std::vector<CalRecordIDRef> byOthers, byAnyone;
        // A client is not told of changes saved under its own identifier, so an empty list means
        // that the saves carried exactly this one. The watcher's list must hold something, or a
        // run that saved nothing would pass too.
        CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db, c.client, since, nullptr,
                                                                   &byOthers, nullptr, nullptr);
        CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db, "watcher", since, nullptr,
                                                                   &byAnyone, nullptr, nullptr);
        EXPECT_TRUE(byOthers.empty());
        EXPECT_FALSE(byAnyone.empty());
    }
}

} // namespace
