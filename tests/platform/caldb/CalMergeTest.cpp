// Moving one kind of item between stores, emptying stores of one kind, the counts, the
// file's named properties and the lookups the accounts' owners use.
#include "platform/foundation/DevicePath.h"
#include "tests/platform/caldb/CalDatabaseTestSupport.h"

#include <filesystem>
#include <map>
#include <sqlite3.h>

using namespace caldbtest;

namespace {

// Events and tasks are compared as a pair, so a failed check shows both kinds at once.
struct Counts {
    int64_t events;
    int64_t tasks;
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this through the namespace of Counts, so it has to stay in the same one;
// otherwise a failure would print raw bytes in place of {3, 0}.
void PrintTo(const Counts& c, std::ostream* os) {
    *os << "{" << c.events << ", " << c.tasks << "}";
}

// Asks the store for its own totals and lists nothing, so it can be used before the calendars'
// rows are loaded.
Counts countsOf(const CalStoreRef& store) {
    return {CalStoreCountCalendarItemsWithEntityType(store, kCalEntityTypeEvent),
            CalStoreCountCalendarItemsWithEntityType(store, kCalEntityTypeTask)};
}

// The local store with three calendars: "Events" (two events), "Tasks" (one task) and "Both"
// (an event and two tasks); and an empty account store "account".
class CalMergeTest : public CalDatabaseFixture {
protected:
    // The local store ends up with 2 + 0 + 1 = 3 events and 0 + 1 + 2 = 3 tasks, the {3, 3} that
    // the tests start from.
    void SetUp() override {
        CalDatabaseFixture::SetUp();
        local_ = CalDatabaseCopyLocalStore(db_);
        // Without its default calendar the local store holds just the three made here, which the
        // layout checks and the calendar count rely on.
        CalRemoveCalendar(db_, CalDatabaseCopyDefaultLocalCalendar(db_));
        calendar("Events", kCalEntityTypeEvent, 2, 0);
        calendar("Tasks", kCalEntityTypeTask, 0, 1);
        calendar("Both", 0, 1, 2);
        account_ = CalDatabaseCreateStore(db_);
        CalStoreSetExternalID(account_, std::string("account"));
        // A store can be looked up by external ID only after a save, and other handles read the
        // file, so the setup has to end with one.
        save(db_);
    }

    // `type` 0 for both kinds.
    void calendar(const std::string& title, int type, int events, int tasks) {
        auto cal = type ? CalDatabaseCreateCalendarForEntityType(db_, type)
                        : CalDatabaseCreateCalendar(db_);
        CalCalendarSetTitle(cal, title);
        // The title doubles as the colour, so a copied calendar can be recognised by its look:
        // "Both" gets "#Both".
        CalCalendarSetColorString(cal, "#" + title);
        CalStoreAddCalendar(local_, cal);
        for (int i = 0; i < events; ++i) {
            auto ev = CalDatabaseCreateEvent(db_);
            // The title and an index make the UIDs unique across the calendars, and an item such
            // as "Both-event-0" still tells where it began after a move.
            CalCalendarItemSetUniqueIdentifier(ev, title + "-event-" + std::to_string(i));
            CalCalendarAddEvent(cal, ev);
        }
        for (int i = 0; i < tasks; ++i) {
            auto task = CalDatabaseCreateTask(db_);
            CalCalendarItemSetUniqueIdentifier(task, title + "-task-" + std::to_string(i));
            CalCalendarAddTask(cal, task);
        }
        calendars_[title] = cal;
    }

    // Titles of the store's calendars with the kinds each may hold ("E", "T", "ET").
    static std::map<std::string, std::string> layout(const CalStoreRef& store) {
        std::map<std::string, std::string> out;
        // Keyed by title, so the result doesn't depend on the order of the calendars. Two
        // calendars with one title in the same store would merge into one entry.
        for (const auto& cal : CalStoreCopyCalendars(store))
            out[CalCalendarCopyUnlocalizedTitle(cal).value_or("?")] =
                std::string(CalCalendarCanContainEntityType(cal, kCalEntityTypeEvent) ? "E" : "") +
                (CalCalendarCanContainEntityType(cal, kCalEntityTypeTask) ? "T" : "");
        return out;
    }

    CalStoreRef local_;
    CalStoreRef account_;
    std::map<std::string, CalCalendarRef> calendars_;
};

TEST_F(CalMergeTest, MigratingOneKindMovesItsCalendarsAndItemsAndLeavesTheOtherKind) {
    // The parentheses around Counts{3, 3} are needed: the preprocessor doesn't treat braces as
    // grouping and would split the macro's arguments at the comma.
    EXPECT_EQ(countsOf(local_), (Counts{3, 3}));
    EXPECT_EQ(countsOf(account_), (Counts{0, 0}));

    ASSERT_TRUE(
        CalDatabaseMigrateCalendarsWithEntityType(db_, kCalEntityTypeEvent, local_, account_));
    // Before the save the counts already tell where the items went.
    EXPECT_EQ(countsOf(local_), (Counts{0, 3}));
    EXPECT_EQ(countsOf(account_), (Counts{3, 0}));
    save(db_);

    auto other = open("B");
    auto local = CalDatabaseCopyLocalStore(other);
    auto account = CalDatabaseCopyStoreWithExternalID(other, "account");
    ASSERT_TRUE(account);
    EXPECT_EQ(countsOf(local), (Counts{0, 3}));
    EXPECT_EQ(countsOf(account), (Counts{3, 0}));
    using Layout = std::map<std::string, std::string>;
    // "Events" held one kind and moved as a whole. "Both" was split, so it appears in each store,
    // restricted to the kind that is left there.
    EXPECT_EQ(layout(local), (Layout{{"Tasks", "T"}, {"Both", "T"}}));
    EXPECT_EQ(layout(account), (Layout{{"Events", "E"}, {"Both", "E"}}));
    // The calendar that held both kinds keeps its identity for the tasks; the copy that took
    // the event has the same look and a new identity.
    CalCalendarRef copy;
    for (const auto& cal : CalStoreCopyCalendars(account))
        if (CalCalendarCopyUnlocalizedTitle(cal) == "Both")
            copy = cal;
    ASSERT_TRUE(copy);
    EXPECT_EQ(CalCalendarGetColorString(copy), "#Both");
    EXPECT_NE(CalCalendarCopyUUID(copy), CalCalendarCopyUUID(calendars_["Both"]));
    ASSERT_EQ(CalCalendarCopyEvents(copy).size(), 1u);
    EXPECT_EQ(CalCalendarItemCopyUniqueIdentifier(CalCalendarCopyEvents(copy)[0]), "Both-event-0");

    // The other kind follows on its own migration.
    ASSERT_TRUE(
        CalDatabaseMigrateCalendarsWithEntityType(other, kCalEntityTypeTask, local, account));
    // This migration runs through the second handle, on what the first one saved. The three tasks
    // join the three events, and the local store has nothing left.
    EXPECT_EQ(countsOf(local), (Counts{0, 0}));
    EXPECT_EQ(countsOf(account), (Counts{3, 3}));
    save(other);
    EXPECT_EQ(countsOf(CalDatabaseCopyStoreWithExternalID(open("C"), "account")), (Counts{3, 3}));
}

// The counts, which read rows not loaded yet without loading them, agree with the listings
// through every mix: rows not loaded, loaded ones moved or removed, new ones, a calendar
// given a loaded item while its own rows are not loaded; another writer's row of an unknown
// kind counts nowhere.
TEST_F(CalMergeTest, CountsAgreeWithTheListingsLoadedOrNot) {
    // The account store starts without calendars; this one gives it a place for the event that is
    // moved there below.
    auto cal = CalDatabaseCreateCalendarForEntityType(db_, kCalEntityTypeEvent);
    CalCalendarSetTitle(cal, "Account");
    CalStoreAddCalendar(account_, cal);
    save(db_);
    // A direct SQLite connection plays the other writer and puts a row of kind 99 into "Both". It
    // must not raise any total, so the expected counts stay at {3, 3}.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw,
                           "INSERT INTO CalendarItem (entity_type, calendar_id) SELECT 99, ROWID "
                           "FROM Calendar WHERE title = 'Both'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    // Opened after the foreign row was written, so this handle starts with no items loaded.
    auto db = open("B");
    auto local = CalDatabaseCopyLocalStore(db);
    auto account = CalDatabaseCopyStoreWithExternalID(db, "account");
    std::map<std::string, CalCalendarRef> cals;
    for (const auto& store : {local, account})
        for (const auto& c : CalStoreCopyCalendars(store))
            cals[CalCalendarCopyUnlocalizedTitle(c).value_or("?")] = c;
    // Counts by listing each calendar, which loads its rows. Calling it changes the state under
    // test, so the counts of rows not yet loaded have to be checked first.
    auto listed = [](const CalStoreRef& store) {
        Counts c{0, 0};
        for (const auto& cal : CalStoreCopyCalendars(store)) {
            c.events += int64_t(CalCalendarCopyEvents(cal).size());
            c.tasks += int64_t(CalCalendarCopyTasks(cal).size());
        }
        return c;
    };
    EXPECT_EQ(countsOf(local), (Counts{3, 3}));

    // Only "Events" loaded: one of its events goes to "Both", whose rows are not.
    auto events = CalCalendarCopyEvents(cals["Events"]);
    ASSERT_EQ(events.size(), 2u);
    // "Both" now has one loaded event in memory and one in the file that isn't loaded. The total
    // must count each of them once and no longer count the moved one under "Events".
    CalCalendarAddEvent(cals["Both"], events[0]);
    EXPECT_EQ(countsOf(local), (Counts{3, 3}));
    // One stored event plus the one moved in gives 2. This listing also loads the events of
    // "Both".
    EXPECT_EQ(CalCalendarCopyEvents(cals["Both"]).size(), 2u);

    // Everything loaded: one removed, one to the other store, one new, a new calendar's task.
    EXPECT_EQ(listed(local), (Counts{3, 3}));
    CalRemoveEvent(db, events[0]);
    CalCalendarAddEvent(cals["Account"], events[1]);
    CalCalendarAddEvent(cals["Events"], CalDatabaseCreateEvent(db));
    auto made = CalDatabaseCreateCalendar(db);
    CalStoreAddCalendar(local, made);
    CalCalendarAddTask(made, CalDatabaseCreateTask(db));
    // Events: 3, less one removed, less one moved away, plus one new, is 2. Tasks: 3 plus the one
    // in the new calendar is 4.
    EXPECT_EQ(countsOf(local), (Counts{2, 4}));
    EXPECT_EQ(countsOf(local), listed(local));
    EXPECT_EQ(countsOf(account), (Counts{1, 0}));
    EXPECT_EQ(countsOf(account), listed(account));
}

TEST_F(CalMergeTest, TheVariantLeavesTheNamedCalendarsWhereTheyAre) {
    // Both calendars that hold events are to be left, so nothing can move, yet the call still
    // reports success.
    ASSERT_TRUE(CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(
        db_, kCalEntityTypeEvent, local_, account_, {calendars_["Events"], calendars_["Both"]}));
    EXPECT_EQ(countsOf(local_), (Counts{3, 3}));
    EXPECT_EQ(countsOf(account_), (Counts{0, 0}));

    // Named through another handle's entity: the same row.
    auto other = open("B");
    // The calendar comes from handle B while the migration runs on db_. The exception must be
    // matched by row, since the two handles have different objects for it.
    std::vector<CalCalendarRef> leave{
        CalDatabaseCopyCalendarWithUUID(other, *CalCalendarCopyUUID(calendars_["Events"]))};
    ASSERT_TRUE(CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(db_, kCalEntityTypeEvent,
                                                                          local_, account_, leave));
    save(db_);
    auto reread = open("C");
    // The two events in "Events" stay and only the one in "Both" moves, so the local store keeps
    // {2, 3} and the account gets {1, 0}.
    EXPECT_EQ(countsOf(CalDatabaseCopyLocalStore(reread)), (Counts{2, 3}));
    EXPECT_EQ(countsOf(CalDatabaseCopyStoreWithExternalID(reread, "account")), (Counts{1, 0}));
    EXPECT_EQ(layout(CalDatabaseCopyLocalStore(reread)),
              (std::map<std::string, std::string>{{"Events", "E"}, {"Tasks", "T"}, {"Both", "T"}}));
}

TEST_F(CalMergeTest, AMigrationThatCannotBeDoneChangesNothing) {
    // A separate database in memory, whose local store has no place in db_'s file. The variable
    // keeps that handle open while the cases use its store.
    auto elsewhere = CalDatabaseCreateWithOptionsAndPath(6, ":memory:");
    auto foreign = CalDatabaseCopyLocalStore(elsewhere);
    auto removed = CalDatabaseCreateStore(db_);
    // Saved before it is removed, so this case is about a store that once had a row and not about
    // one that was never written.
    save(db_);
    CalRemoveStore(db_, removed);
    struct Case {
        const char* name;
        int type;
        CalStoreRef from, to;
    };
    const Case cases[] = {
        {"no source", kCalEntityTypeEvent, nullptr, account_},
        {"no destination", kCalEntityTypeEvent, local_, nullptr},
        {"the same store", kCalEntityTypeEvent, local_, local_},
        {"a store of another file", kCalEntityTypeEvent, local_, foreign},
        {"a removed store", kCalEntityTypeEvent, local_, removed},
        {"calendars are no item kind", kCalEntityTypeCalendar, local_, account_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must return false and leave both totals as they were, which also lets the
        // cases run one after another on the same data.
        EXPECT_FALSE(CalDatabaseMigrateCalendarsWithEntityType(db_, c.type, c.from, c.to));
        EXPECT_EQ(countsOf(local_), (Counts{3, 3}));
        EXPECT_EQ(countsOf(account_), (Counts{0, 0}));
    }
    EXPECT_FALSE(
        CalDatabaseMigrateCalendarsWithEntityType(nullptr, kCalEntityTypeEvent, local_, account_));
}

TEST_F(CalMergeTest, EmptyingOneKindKeepsTheOtherAndItsCalendars) {
    CalStoreRemoveAllCalendarItemsWithEntityType(db_, local_, kCalEntityTypeTask);
    EXPECT_EQ(countsOf(local_), (Counts{3, 0}));
    save(db_);
    auto other = open("B");
    EXPECT_EQ(countsOf(CalDatabaseCopyLocalStore(other)), (Counts{3, 0}));
    // The calendars stay although their tasks are gone, even "Tasks", which is now empty.
    EXPECT_EQ(CalStoreCopyCalendars(CalDatabaseCopyLocalStore(other)).size(), 3u);

    // One calendar of both kinds emptied of its events and restricted to tasks.
    auto both = CalDatabaseCopyCalendarWithUUID(other, *CalCalendarCopyUUID(calendars_["Both"]));
    // The tasks of "Both" were removed above, so it needs a new one to show that removing the
    // events leaves tasks alone.
    auto task = CalDatabaseCreateTask(other);
    CalCalendarAddTask(both, task);
    // The events go before the calendar is restricted to tasks, so it never holds a kind it no
    // longer allows.
    CalCalendarRemoveAllCalendarItemsWithEntityType(other, both, kCalEntityTypeEvent);
    CalCalendarSetAllowedEntityType(both, kCalEntityTypeTask);
    save(other);
    auto third = open("C");
    auto reread = CalDatabaseCopyCalendarWithUUID(third, *CalCalendarCopyUUID(both));
    EXPECT_TRUE(CalCalendarCopyEvents(reread).empty());
    EXPECT_EQ(CalCalendarCopyTasks(reread).size(), 1u);
    EXPECT_FALSE(CalCalendarCanContainEntityType(reread, kCalEntityTypeEvent));
    EXPECT_TRUE(CalCalendarCanContainEntityType(reread, kCalEntityTypeTask));
}

TEST_F(CalMergeTest, AStoreIsFoundByExternalIDOnceSaved) {
    auto store = CalDatabaseCreateStore(db_);
    CalStoreSetExternalID(store, std::string("new-account"));
    // Even the handle that created the store doesn't find it by external ID while it is unsaved.
    EXPECT_FALSE(CalDatabaseCopyStoreWithExternalID(db_, "new-account"));
    save(db_);
    // After the save the lookup gives a reference equal to the one already held, not a second
    // object for the same row.
    EXPECT_EQ(CalDatabaseCopyStoreWithExternalID(db_, "new-account"), store);
    EXPECT_TRUE(CalDatabaseCopyStoreWithExternalID(open("B"), "new-account"));
    EXPECT_FALSE(CalDatabaseCopyStoreWithExternalID(db_, "nobody"));
    // Nothing is checked after these two calls; the test only needs them to return, also without a
    // database.
    CalDatabaseWaitForGlimra(db_);
    CalDatabaseWaitForGlimra(nullptr);
}

TEST_F(CalMergeTest, OptionsWithoutTheCreateBitOpenOnlyAFileThatIsThere) {
    // 20 asks for writing (4) and nothing known beside it; the fixture made the file.
    EXPECT_TRUE(CalDatabaseCreateWithOptions(20));
    testsupport::TempDir empty("caldb-none");
    platform::setDeviceRoot(empty.path());
    EXPECT_FALSE(CalDatabaseCreateWithOptions(20));
    // The failed open must leave no trace, not even the directory the file would have been in.
    EXPECT_FALSE(std::filesystem::exists(empty.file("private")));
    EXPECT_TRUE(CalDatabaseCreateWithOptions(20 | kCalDatabaseOptionCreate));
    // The same options failed above; now they succeed because the call before this one created the
    // file.
    EXPECT_TRUE(CalDatabaseCreateWithOptions(20));
    // The root applies to the whole process, so it is pointed back to the fixture's directory
    // before `empty` goes out of scope.
    platform::setDeviceRoot(root_.path());
}

TEST_F(CalMergeTest, PropertiesWaitForTheSaveAndAClearRemovesThem) {
    const std::string name = "Work-CalDAVInfo";
    platform::Value info(platform::Dictionary{{"url", "https://cal.example/work/"}, {"depth", 1}});
    ASSERT_TRUE(CalDatabaseSetProperty(db_, name, info));
    EXPECT_EQ(CalDatabaseCopyProperty(db_, name), info);
    // The handle that set the property reads it back at once, but a new handle sees only what was
    // saved.
    EXPECT_FALSE(CalDatabaseCopyProperty(open("B"), name));
    save(db_);
    EXPECT_EQ(CalDatabaseCopyProperty(open("B"), name), info);

    // An empty optional clears the property. Until the save this is a pending change like any
    // other, so the revert brings back the saved value.
    ASSERT_TRUE(CalDatabaseSetProperty(db_, name, std::nullopt));
    CalDatabaseRevert(db_);
    EXPECT_EQ(CalDatabaseCopyProperty(db_, name), info);
    // Cleared once more, this time to be saved: the handle itself reads none at once, and a new
    // handle does after the save.
    ASSERT_TRUE(CalDatabaseSetProperty(db_, name, std::nullopt));
    EXPECT_FALSE(CalDatabaseCopyProperty(db_, name));
    save(db_);
    EXPECT_FALSE(CalDatabaseCopyProperty(open("C"), name));
}

TEST_F(CalMergeTest, AnUnreadablePropertyReadsAsNoneAndAFileWithoutTheTypeColumnGainsIt) {
    // The fixture's handle is released first, so that the direct connection can change the table
    // without another connection holding the file open.
    db_.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &raw), SQLITE_OK);
    // Writes two values that can't be read as a property, one binary and one text, and drops the
    // column that holds a calendar's type.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO Property VALUES ('bad', x'0102');"
                           "INSERT INTO Property VALUES ('text', 'not a list');"
                           "ALTER TABLE Calendar DROP COLUMN type;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    auto db = open("B");
    ASSERT_TRUE(db);
    // An unreadable value reads like a missing one; it does not keep the database from opening.
    EXPECT_FALSE(CalDatabaseCopyProperty(db, "bad"));
    EXPECT_FALSE(CalDatabaseCopyProperty(db, "text"));
    auto cal = CalStoreCopyCalendars(CalDatabaseCopyLocalStore(db)).at(0);
    // Setting a type needs the dropped column. That a third handle reads it back shows the column
    // was there again by the time of the save.
    CalCalendarSetType(cal, std::string("urlsubscribe"));
    save(db);
    auto third = open("C");
    auto reread = CalDatabaseCopyCalendarWithUUID(third, *CalCalendarCopyUUID(cal));
    EXPECT_EQ(CalCalendarCopyType(reread), "urlsubscribe");
}

} // namespace
