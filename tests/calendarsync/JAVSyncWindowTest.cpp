// The sync window at a manual time: bounds, what it saves, overrides, and which items it holds.
#include "calendarsync/JAVSyncWindow.h"

#include "calendarsync/JAVTinyStore.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <chrono>
#include <unicode/timezone.h>

namespace storetest {
namespace {

// Times here count seconds from 2001-01-01 UTC. Adding 978307200 gives Unix time: 795697200 +
// 978307200 = 1774004400.
constexpr double kT = 795697200; // 2026-03-20 11:00 UTC, nine days before a DST change in Berlin
constexpr double kDay = 86400;

class JAVSyncWindowTest : public NoPairingTest {
protected:
    // The manual clock stands at kT before a window is made, so the tests can compare bounds with
    // exact numbers instead of allowing for elapsed time.
    void SetUp() override {
        NoPairingTest::SetUp();
        clock_ = platform::Clock::installManual();
        setNow(kT);
        store_ = JAVTinyStore::initWithPath(root_.file("tinyStore.plist"));
        db_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_);
    }

    // Converts from seconds since 2001 to the system clock's 1970 epoch. The cast cuts off what is
    // finer than a clock tick, which whole seconds never notice.
    void setNow(double absolute) {
        auto unix = std::chrono::duration<double>(absolute + 978307200.0);
        clock_->setWallNow(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(unix)));
    }

    // The event joins no calendar and is not saved: the window is asked about the object itself,
    // so dates and rule are enough. Without a rule it is a single event.
    CalEventRef event(double start, double end, const char* rule = nullptr) {
        auto ev = CalDatabaseCreateEvent(db_);
        CalEventSetStartDate(ev, start);
        CalEventSetEndDate(ev, end);
        if (rule)
            CalEventSetRecurrenceRule(ev, std::string(rule));
        return ev;
    }

    // Passing nullopt makes an open task, one with no completion date.
    CalTaskRef task(std::optional<double> completed) {
        auto t = CalDatabaseCreateTask(db_);
        CalTaskSetCompletionDate(t, completed);
        return t;
    }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<JAVTinyStore> store_;
    CalDatabaseRef db_;
};

TEST_F(JAVSyncWindowTest, AFullWindowIsSetToNowAndSavedAndALaterDeltaWindowEqualsIt) {
    auto full = JAVSyncWindow::initForFullSync(true, store_);
    EXPECT_EQ(full->spanStart(), kT - kDay);
    EXPECT_EQ(full->spanEnd(), kT + 1209600);
    // The cut-off is 14 days before now, which is 13 days (1123200 seconds) before the window
    // start: (kT - 86400) - 1123200 = kT - 1209600.
    EXPECT_EQ(full->taskCutoff(), kT - 1209600);
    EXPECT_EQ(store_->getDoubleValueForKey("windowStart", 0), kT - kDay);
    EXPECT_EQ(store_->getDoubleValueForKey("windowEnd", 0), kT + 1209600);

    // Three days later a freshly computed window would start at kT + 2 days. Getting the old
    // bounds back shows that the delta window came from the store and not from the clock.
    setNow(kT + 3 * kDay);
    auto delta = JAVSyncWindow::initForFullSync(false, store_);
    EXPECT_EQ(delta->spanStart(), full->spanStart());
    EXPECT_EQ(delta->spanEnd(), full->spanEnd());
    EXPECT_EQ(delta->taskCutoff(), full->taskCutoff());
    EXPECT_EQ(log_.count("Asked for incremental sync window"), 0u);
}

// With nothing saved, a delta request falls back to the bounds a full sync would get, and saves
// windowStart so that the next delta has something to read.
TEST_F(JAVSyncWindowTest, ADeltaWindowOnAFreshStoreLogsOnceAndIsSetToNowAndSaved) {
    auto delta = JAVSyncWindow::initForFullSync(false, store_);
    EXPECT_EQ(log_.countAtLevel("Asked for incremental sync window when there was no previous "
                                "sync window data",
                                platform::log::kLevelError),
              1u);
    EXPECT_EQ(delta->spanStart(), kT - kDay);
    EXPECT_EQ(delta->spanEnd(), kT + 1209600);
    EXPECT_EQ(delta->taskCutoff(), kT - 1209600);
    EXPECT_EQ(store_->getDoubleValueForKey("windowStart", 0), kT - kDay);
}

TEST_F(JAVSyncWindowTest, ATestWindowOverridesBothKindsAndNothingIsSaved) {
    // The override lives under keys of its own, apart from windowStart and windowEnd. The task
    // cut-off still follows the start: 1000 - 1123200 = -1122200.
    store_->setDoubleValue(1000, "testWindowStart");
    store_->setDoubleValue(2000, "testWindowEnd");
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "delta");
        auto w = JAVSyncWindow::initForFullSync(full, store_);
        EXPECT_EQ(w->spanStart(), 1000);
        EXPECT_EQ(w->spanEnd(), 2000);
        EXPECT_EQ(w->taskCutoff(), 1000 - 1123200);
    }
    // Reading 0, the default passed in, means the key was never written, so a test window leaves
    // no bounds behind for a later delta sync.
    EXPECT_EQ(store_->getDoubleValueForKey("windowStart", 0), 0);
    EXPECT_EQ(store_->getDoubleValueForKey("windowEnd", 0), 0);
}

TEST_F(JAVSyncWindowTest, AnInfiniteWindowHoldsEveryEventAndTask) {
    store_->setIntegerValue(1, "enableInfiniteWindow");
    auto w = JAVSyncWindow::initForFullSync(true, store_);
    EXPECT_EQ(w->spanStart(), kCalDistantPast);
    EXPECT_EQ(w->spanEnd(), kCalDistantFuture);
    // Unlike the test window, the infinite one is saved.
    EXPECT_EQ(store_->getDoubleValueForKey("windowStart", 0), kCalDistantPast);
    // Negative times lie before 2001; -900000000 falls in 1972. The event below starts 3000 days
    // after now, far beyond the normal 14-day end.
    EXPECT_TRUE(w->eventInWindow(event(-900000000, -899990000)));
    EXPECT_TRUE(w->eventInWindow(event(kT + 3000 * kDay, kT + 3001 * kDay)));
    EXPECT_TRUE(w->eventInWindow(task(-900000000.0)));
    EXPECT_TRUE(w->eventInWindow(task(std::nullopt)));
}

TEST_F(JAVSyncWindowTest, ItemsInTheWindow) {
    auto w = JAVSyncWindow::initForFullSync(true, store_);
    const double s = w->spanStart();
    const double e = w->spanEnd();
    struct Case {
        const char* name;
        CalCalendarItemRef item;
        bool in;
    };
    // Both edges are exclusive for single events: one that merely touches the start or the end is
    // out. A repeating event is not judged by its first occurrence alone, since later ones can
    // fall inside. Completed tasks are held against the cut-off, 13 days before the start, and
    // that edge is inclusive: 13 days 23 hours is 23 hours too early, 12 days is a day within. An
    // item that is neither event nor task, such as a calendar, is in.
    const Case cases[] = {
        {"overlapping the start by a second", event(s - 3600, s + 1), true},
        {"ending exactly at the start", event(s - 3600, s), false},
        {"a weekly series whose first ends at the start", event(s - 3600, s, "FREQ=WEEKLY"), true},
        {"starting exactly at the end", event(e, e + 3600), false},
        {"inside", event(kT, kT + 3600), true},
        {"long before", event(s - 30 * kDay, s - 29 * kDay), false},
        {"an open task", task(std::nullopt), true},
        {"a task completed 13 days 23 hours before the start", task(s - 13 * kDay - 23 * 3600),
         false},
        {"a task completed 12 days before the start", task(s - 12 * kDay), true},
        {"a task completed at the cut-off", task(w->taskCutoff()), true},
        {"a calendar", CalDatabaseCopyDefaultLocalCalendar(db_), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->eventInWindow(c.item), c.in);
    }
}

// Here the measure for events is now, not the window start. The event that ended an hour before kT
// lies inside the window, which reaches back a day, and still counts as past. An endless weekly
// series has occurrences ahead even though its first one is a week old.
TEST_F(JAVSyncWindowTest, ItemsThatStillMatter) {
    auto w = JAVSyncWindow::initForFullSync(true, store_);
    EXPECT_TRUE(w->eventInFuture(event(kT - 3600, kT + 1)));
    EXPECT_FALSE(w->eventInFuture(event(kT - 7200, kT - 3600)));
    EXPECT_TRUE(w->eventInFuture(event(kT - 7 * kDay, kT - 7 * kDay + 3600, "FREQ=WEEKLY")));
    EXPECT_FALSE(w->eventInFuture(task(kT - 20 * kDay)));
}

// No sync is due from the start up to and including two days after it. As the start is a day
// before the window was made, that means one day either side of kT; one second beyond either bound
// makes a sync due.
TEST_F(JAVSyncWindowTest, ShouldSyncAtAndJustPastBothBounds) {
    auto w = JAVSyncWindow::initForFullSync(true, store_);
    const double s = w->spanStart();
    struct Case {
        double t;
        bool due;
    };
    const Case cases[] = {
        {s, false}, {s + 172800, false}, {s - 1, true}, {s + 172801, true}, {kT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t - s);
        EXPECT_EQ(w->shouldSyncBasedOnTime(c.t), c.due);
    }
}

// The window runs from 19 March 11:00 UTC to 3 April 11:00 UTC, exactly 1296000 seconds. Berlin
// changes its offset from +1 to +2 hours on 29 March, so the same UTC hour reads as 12 at the
// start and 13 at the end.
TEST_F(JAVSyncWindowTest, AcrossADaylightSavingChangeSecondsStayExactAndDatesFollowTheZone) {
    std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    auto w = JAVSyncWindow::initForFullSync(true, store_);
    // The default zone is shared by the whole process, so it is put back before the checks. They
    // also show that the window keeps the zone it was made in.
    icu::TimeZone::setDefault(*previous);

    EXPECT_EQ(w->timeZone(), "Europe/Berlin");
    EXPECT_EQ(w->spanEnd() - w->spanStart(), kDay + 1209600);
    const auto& start = w->spanStartGregorian();
    const auto& end = w->spanEndGregorian();
    EXPECT_EQ(start.month, 3);
    EXPECT_EQ(start.day, 19);
    EXPECT_EQ(start.hour, 12) << "CET";
    EXPECT_EQ(end.month, 4);
    EXPECT_EQ(end.day, 3);
    EXPECT_EQ(end.hour, 13) << "CEST: the same instant offset reads an hour later";
}

} // namespace
} // namespace storetest
