// Merges between the local store and the cloud account's store: the aggregate statistics they
// count and the calendars they keep away from the server, which stay where they were.
#include "platform/accounts/AccountConstants.h"
#include "platform/stats/TYClient.h"
#include "tests/hostplugins/DatebookFixture.h"

#include <map>

namespace {

using namespace hostpluginstest;
using namespace platform::accounts;
using platform::Array;

constexpr const char* kCal = kAccountDataclassCalendars;
constexpr const char* kRem = kAccountDataclassReminders;

const char* const kKeys[] = {"mergeattempt",
                             "premerge.source",
                             "premerge.dest",
                             "postmerge.source",
                             "postmerge.dest",
                             "countmismatch",
                             "mergeerror.CalDatabaseMigrateCalendarsWithEntityTypeError"};

std::map<std::string, int64_t> stats() {
    std::map<std::string, int64_t> out;
    for (const char* key : kKeys)
        out[key] = TYClientCopyValueForScalarKey(
            std::string("com.velbin.tallysync.datasource.calendars.") + key);
    return out;
}

std::map<std::string, int64_t> added(const std::map<std::string, int64_t>& before) {
    auto out = stats();
    for (auto& [key, value] : out)
        value -= before.at(key);
    return out;
}

class DatebookMergeProcessTest : public DatebookFixture {};

TEST_F(DatebookMergeProcessTest, EachDirectionCountsItsItemsAndSyncToLocalTwoAttempts) {
    {
        auto db = open();
        auto local = CalDatabaseCopyLocalStore(db);
        addCalendar(db, local, "Home", kCalEntityTypeEvent, 3, 0);
        addCalendar(db, local, "Errands", kCalEntityTypeTask, 0, 2);
        save(db);
    }
    auto before = stats();
    ASSERT_TRUE(perform(5, "cloud", {}, kCal));
    EXPECT_EQ(added(before), (std::map<std::string, int64_t>{{kKeys[0], 1},
                                                             {kKeys[1], 3},
                                                             {kKeys[2], 0},
                                                             {kKeys[3], 0},
                                                             {kKeys[4], 3},
                                                             {kKeys[5], 0},
                                                             {kKeys[6], 0}}));
    auto db = open();
    EXPECT_EQ(count(store(db, "cloud"), kCalEntityTypeEvent), 3);
    EXPECT_FALSE(CalStoreAllowsEvents(CalDatabaseCopyLocalStore(db)));

    before = stats();
    ASSERT_TRUE(perform(2, "cloud", {}, kCal));
    EXPECT_EQ(added(before), (std::map<std::string, int64_t>{{kKeys[0], 2},
                                                             {kKeys[1], 3},
                                                             {kKeys[2], 0},
                                                             {kKeys[3], 0},
                                                             {kKeys[4], 3},
                                                             {kKeys[5], 0},
                                                             {kKeys[6], 0}}));
    db = open();
    auto local = CalDatabaseCopyLocalStore(db);
    EXPECT_EQ(count(local, kCalEntityTypeEvent), 3);
    EXPECT_EQ(count(local, kCalEntityTypeTask), 2);
    EXPECT_TRUE(CalStoreAllowsEvents(local));
    EXPECT_FALSE(store(db, "cloud")) << "held events only, so it goes";
}

TEST_F(DatebookMergeProcessTest, KeptAwayCalendarsStayInTheirStoreAndAreCountedAsAMismatch) {
    struct Calendar {
        const char* title;
        bool keptAway;
        void (*mark)(const CalCalendarRef&);
    };
    const Calendar calendars[] = {
        {"Plain", false, [](const CalCalendarRef&) {}},
        {"Subscribed", true, [](const CalCalendarRef& c) { CalCalendarSetSubscribed(c, true); }},
        {"Inbox", true, [](const CalCalendarRef& c) { CalCalendarSetIsInbox(c, true); }},
        {"Notifications", true,
         [](const CalCalendarRef& c) { CalCalendarSetIsNotificationsCollection(c, true); }},
        {"Shared by me", true, [](const CalCalendarRef& c) { CalCalendarSetSharingStatus(c, 2); }},
        {"Shared with me", true,
         [](const CalCalendarRef& c) { CalCalendarSetSharingStatus(c, 3); }},
        {"Sharing 1", false, [](const CalCalendarRef& c) { CalCalendarSetSharingStatus(c, 1); }},
        {"Server", true,
         [](const CalCalendarRef& c) { CalCalendarSetType(c, std::string("caldav")); }},
        {"Server upper", false,
         [](const CalCalendarRef& c) { CalCalendarSetType(c, std::string("CalDAV")); }},
        {"Web", true,
         [](const CalCalendarRef& c) { CalCalendarSetType(c, std::string("urlsubscribe")); }},
        {"Read-only", true, [](const CalCalendarRef& c) { CalCalendarSetReadOnly(c, true); }},
    };
    {
        auto db = open();
        auto local = CalDatabaseCopyLocalStore(db);
        CalRemoveCalendar(db, CalDatabaseCopyDefaultLocalCalendar(db));
        for (const auto& c : calendars)
            c.mark(addCalendar(db, local, c.title, kCalEntityTypeEvent, 1, 0));
        // Reminders keep nothing away.
        CalCalendarSetSubscribed(
            addCalendar(db, local, "Subscribed chores", kCalEntityTypeTask, 0, 1), true);
        save(db);
    }
    std::vector<std::string> moved, stayed;
    for (const auto& c : calendars)
        (c.keptAway ? stayed : moved).push_back(c.title);
    std::sort(moved.begin(), moved.end());
    std::sort(stayed.begin(), stayed.end());

    auto before = stats();
    ASSERT_TRUE(perform(5, "cloud", {}, kCal));
    auto counted = added(before);
    EXPECT_EQ(counted[kKeys[1]], int64_t(std::size(calendars)));
    EXPECT_EQ(counted[kKeys[4]], int64_t(moved.size()));
    EXPECT_EQ(counted[kKeys[5]], 1);

    auto db = open();
    EXPECT_EQ(titles(store(db, "cloud")), moved);
    auto local = CalDatabaseCopyLocalStore(db);
    auto left = titles(local);
    left.erase(std::remove(left.begin(), left.end(), "Subscribed chores"), left.end());
    EXPECT_EQ(left, stayed);
    EXPECT_EQ(count(local, kCalEntityTypeEvent), int64_t(stayed.size()));

    ASSERT_TRUE(perform(5, "cloud", {}, kRem));
    EXPECT_EQ(count(store(open(), "cloud"), kCalEntityTypeTask), 1);

    std::string log = device_.serviceLog("com.velbin.accountshost");
    size_t lines = 0;
    for (size_t at = log.find("Dropping calendar"); at != std::string::npos;
         at = log.find("Dropping calendar", at + 1))
        ++lines;
    // The subscribed reminders calendar is named too: the walk takes every calendar.
    EXPECT_EQ(lines, stayed.size() + 1) << log;
    EXPECT_NE(log.find("from merge since we don't want it going up to the server"),
              std::string::npos);
}

TEST_F(DatebookMergeProcessTest, MovingTheCloudStoreHomeWithoutAStoreFailsAndKeepsWhatWasSaved) {
    ASSERT_TRUE(perform(1, "cloud", {}, kCal));
    EXPECT_FALSE(CalStoreAllowsEvents(CalDatabaseCopyLocalStore(open())));
    {
        auto db = open();
        CalRemoveStore(db, store(db, "cloud"));
        save(db);
    }
    // The local store was enabled before the store was looked for; nothing undoes it.
    EXPECT_FALSE(perform(2, "cloud", {}, kCal));
    EXPECT_TRUE(CalStoreAllowsEvents(CalDatabaseCopyLocalStore(open())));
}

} // namespace
