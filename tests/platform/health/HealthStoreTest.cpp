/*
 * Tests the health store through the code that reads it: the model's summary, cache and chart
 * queries, the weekly goals and the workout provider. A test fills a store under a temporary
 * device root, starts a query and waits for its handler, which may run on another thread. Time
 * comes from a manual clock that moves only when a test moves it, so day indexes and chart lengths
 * are fixed numbers. Two tests also write rows straight into the SQLite file, to show that reading
 * skips what it cannot use. The last test needs no store and checks workout names.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VGUIWorkoutDataProvider.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <tuple>

namespace {

using Date = VTActivitySummary::Date;
// 2027-03-01 10:00 UTC.
const Date kMorning = Date(std::chrono::seconds(1'803'895'200));

// GoogleTest builds a new fixture object for each test, so every test gets its own device root,
// clock and store, and no sample or goal passes from one to the next.
class HealthStoreTest : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the store object already exists when
    // the device root is set. The check is an EXPECT because a fatal ASSERT returns from its
    // function, which a constructor does not allow.
    HealthStoreTest() {
        // Day indexes count local days, so the zone is pinned: in UTC kMorning is 10:00 of its day
        // on any machine. tzset() makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        clock_->setWallNow(kMorning);
    }
    // Also undoes the New York zone that one of the tests sets, so that later tests in the same
    // process do not inherit it.
    ~HealthStoreTest() override {
        unsetenv("TZ");
        tzset();
    }

    // What a query delivered, and whether each came off the test's thread.
    struct Deliveries {
        // Guards the summaries, because the handler appends to them while the test polls count().
        std::mutex mutex;
        std::vector<VTActivitySummary> summaries;
        // Starts true and is and-ed with each delivery, so a single one on the test's own thread
        // turns it false for good.
        bool offTestThread = true;
        size_t count() {
            std::lock_guard lock(mutex);
            return summaries.size();
        }
        // Returns a copy, since a later push_back may move the elements. An index not delivered
        // yet throws, so wait on count() first.
        VTActivitySummary at(size_t i) {
            std::lock_guard lock(mutex);
            return summaries.at(i);
        }
    };
    // The handler owns a share of the deliveries, so one that comes late still has somewhere to
    // write. The thread id is taken here, because inside the handler get_id() names the delivering
    // thread.
    VGUIClientToken start(VGUIModel& model, const std::shared_ptr<Deliveries>& into) {
        auto testThread = std::this_thread::get_id();
        return model.startCurrentActivitySummaryQueryWithHandler(
            [into, testThread](const VTActivitySummary& summary) {
                std::lock_guard lock(into->mutex);
                into->summaries.push_back(summary);
                into->offTestThread &= std::this_thread::get_id() != testThread;
            });
    }

    // Declared first because root_ is made from it, and so destroyed last: members go in reverse
    // order, the store and the clock before the directory.
    testsupport::TempDir dir_{"health"};
    std::string root_ = dir_.file("root");
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

// Follows one query through its life: placeholder, loaded day, a change, then silence after the
// stop.
TEST_F(HealthStoreTest, ASummaryQueryGivesThePlaceholderThenTheDayAgainOnEachChangeUntilStopped) {
    ASSERT_TRUE(HealthFixture::loadWalker(*store_, kMorning));
    VGUIModel model(store_);
    auto got = std::make_shared<Deliveries>();
    auto token = start(model, got);
    // The second delivery is the loaded day. Asserted rather than expected, since at(1) would
    // throw without it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return got->count() >= 2; }));
    VTActivitySummary placeholder = got->at(0), walker = got->at(1);
    EXPECT_TRUE(placeholder._isDataLoading());
    // The placeholder holds no data yet but already names its day, so a view can tell which day is
    // loading.
    EXPECT_EQ(placeholder._activitySummaryIndex(), VTActivitySummaryIndexForDate(kMorning));
    EXPECT_FALSE(walker._isDataLoading());
    EXPECT_EQ(walker._activitySummaryIndex(), placeholder._activitySummaryIndex());
    EXPECT_DOUBLE_EQ(walker.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                     220);
    // 220 kcal burned of a goal of 400 is 220 / 400 = 0.55.
    EXPECT_DOUBLE_EQ(walker._activeEnergyCompletionPercentage(), 0.55);
    EXPECT_DOUBLE_EQ(walker.velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit()), 18);
    EXPECT_DOUBLE_EQ(walker.velbinStandHoursGoal().doubleValueForUnit(VTUnit::countUnit()), 12);
    EXPECT_DOUBLE_EQ(walker.stepCount().doubleValueForUnit(VTUnit::countUnit()), 6120);
    EXPECT_DOUBLE_EQ(walker.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit()), 4300);
    EXPECT_DOUBLE_EQ(walker._flightsClimbed().doubleValueForUnit(VTUnit::countUnit()), 4);
    EXPECT_TRUE(got->offTestThread);

    // A sample given in kJ counts in kcal.
    ASSERT_TRUE(store_->addSample(VTQuantityKind::ActiveEnergyBurned,
                                  VTQuantity::quantityWithUnit(VTUnit::kilojouleUnit(), 418.4),
                                  kMorning));
    ASSERT_TRUE(testsupport::waitUntil([&] { return got->count() >= 3; }));
    // 418.4 kJ at 4.184 kJ to the kcal is 100 kcal, and 220 + 100 = 320. The small tolerance
    // allows for rounding in the conversion.
    EXPECT_NEAR(got->at(2).activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()), 320,
                1e-9);

    model.stopCurrentActivitySummaryQueryForClientToken(token);
    // Counted after the stop, so a delivery that came in just before it is not taken for one that
    // came after.
    size_t before = got->count();
    ASSERT_TRUE(store_->addSample(VTQuantityKind::StepCount,
                                  VTQuantity::quantityWithUnit(VTUnit::countUnit(), 10), kMorning));
    // Passing midnight is a second cause for a running query to deliver, as the next test shows.
    // The stopped query must stay silent through both the new sample and the new day.
    clock_->advance(std::chrono::hours(24));
    // A second query sees the step; by then the stopped one would have had it too.
    auto later = std::make_shared<Deliveries>();
    start(model, later);
    ASSERT_TRUE(testsupport::waitUntil([&] { return later->count() >= 2; }));
    EXPECT_EQ(got->count(), before);
}

// No sample is written after the query starts, so the third delivery can come only from the clock
// passing midnight.
TEST_F(HealthStoreTest, MidnightGivesTheNewDaysIndexWithTheGoalCarriedAndNothingDone) {
    ASSERT_TRUE(HealthFixture::loadWalker(*store_, kMorning));
    VGUIModel model(store_);
    auto got = std::make_shared<Deliveries>();
    start(model, got);
    ASSERT_TRUE(testsupport::waitUntil([&] { return got->count() >= 2; }));
    clock_->advance(std::chrono::hours(13)); // 23:00
    // 10:00 plus 13 hours is 23:00, still the same day, so the placeholder and the loaded day
    // remain the only deliveries.
    EXPECT_EQ(got->count(), 2u);
    clock_->advance(std::chrono::hours(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return got->count() >= 3; }));
    VTActivitySummary tomorrow = got->at(2);
    // Indexes are consecutive day numbers, so the day after is exactly one more.
    EXPECT_EQ(tomorrow._activitySummaryIndex(), got->at(1)._activitySummaryIndex() + 1);
    EXPECT_DOUBLE_EQ(tomorrow.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                     0);
    // The goal of 400 kcal stays in force on a day with no goal of its own, while the energy
    // burned starts again at 0.
    EXPECT_DOUBLE_EQ(
        tomorrow.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()), 400);
}

TEST_F(HealthStoreTest, TheLatestSavedGoalIsTodaysAndANilGoalSavesNothing) {
    VGUIModel model(store_);
    auto goals = model.weeklyGoalModel();
    // Starts with a value no goal would have, so finding it empty afterwards proves that the
    // completion ran and delivered no goal. The checks follow the calls without a wait, so the
    // completion has to run before the fetch returns.
    std::optional<VTQuantity> fetched = VTQuantity::quantityWithUnit(VTUnit::countUnit(), -1);
    goals->fetchMostRecentWeeklyGoalWithCompletion([&](auto goal) { fetched = goal; });
    EXPECT_FALSE(fetched);

    goals->saveNewWeeklyGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 350),
                             kMorning);
    // 2092 kJ / 4.184 is 500 kcal. It shares its date with the 350 kcal goal, so of two goals for
    // one day the one saved last counts.
    goals->saveNewWeeklyGoal(VTQuantity::quantityWithUnit(VTUnit::kilojouleUnit(), 2092), kMorning);
    goals->saveNewWeeklyGoal(std::nullopt, kMorning);
    // Minutes are not energy, so this must not replace the 500 kcal goal although it is saved
    // later.
    goals->saveNewWeeklyGoal(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30), kMorning);
    // One saved for tomorrow is not today's.
    goals->saveNewWeeklyGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 900),
                             kMorning + std::chrono::hours(24));
    goals->fetchMostRecentWeeklyGoalWithCompletion([&](auto goal) { fetched = goal; });
    ASSERT_TRUE(fetched);
    EXPECT_NEAR(fetched->doubleValueForUnit(VTUnit::kilocalorieUnit()), 500, 1e-9);
}

// The store has to check rows when it reads them, because another process can write to the same
// database without going through addSample.
TEST_F(HealthStoreTest, RowsOtherProcessesWroteBadlyAreSkippedAndTheRestStillCount) {
    ASSERT_TRUE(store_->addSample(VTQuantityKind::StepCount,
                                  VTQuantity::quantityWithUnit(VTUnit::countUnit(), 100),
                                  kMorning));
    sqlite3* db = nullptr;
    // sqlite3_open creates an empty database when the file does not exist, so a wrong path would
    // show up only as a failing INSERT below.
    ASSERT_EQ(sqlite3_open(store_->databasePath().c_str(), &db), SQLITE_OK);
    const char* stepType = "'VTQuantityTypeIdentifierStepCount'";
    const std::string now = std::to_string(1'803'895'200);
    // Each row has one thing wrong. The first five have NULL or text where a value is needed, then
    // come a negative count and 1e999, which SQLite reads as infinity. 1e308 miles is finite, but
    // times 1609.344 it overflows a double once turned into metres. The rest have an unknown unit,
    // a unit of the wrong dimension, an unknown type and a blob for a unit.
    const std::vector<std::string> bad = {
        std::string("(NULL, 'count', 5, ") + now + ")",
        std::string("(") + stepType + ", NULL, 5, " + now + ")",
        std::string("(") + stepType + ", 'count', NULL, " + now + ")",
        std::string("(") + stepType + ", 'count', 'five', " + now + ")",
        std::string("(") + stepType + ", 'count', 5, 'ten')",
        std::string("(") + stepType + ", 'count', -5, " + now + ")",
        std::string("(") + stepType + ", 'count', 1e999, " + now + ")",
        std::string("('VTQuantityTypeIdentifierDistanceWalkingRunning', 'mi', 1e308, ") + now + ")",
        std::string("(") + stepType + ", 'furlong', 5, " + now + ")",
        std::string("(") + stepType + ", 'kcal', 5, " + now + ")",
        std::string("('VTQuantityTypeIdentifierHeartbeat', 'count', 5, ") + now + ")",
        std::string("(") + stepType + ", x'00', 5, " + now + ")",
    };
    // The inserts must succeed: SQLite accepts these rows, so only the reading side can keep them
    // out.
    for (const std::string& row : bad)
        ASSERT_EQ(sqlite3_exec(db, ("INSERT INTO samples VALUES " + row).c_str(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK)
            << row;
    // 9555 is the day index of kMorning, counted from 2001-01-01, so this negative goal would
    // apply to the very day read below if it were not skipped.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "INSERT INTO goals VALUES ('VTQuantityTypeIdentifierActiveEnergyBurned', "
                     "'kcal', -400, 9555)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // A good row written after all the bad ones, so reading that gave up at the first bad row
    // would not count it.
    ASSERT_EQ(sqlite3_exec(db,
                           ("INSERT INTO samples VALUES (" + std::string(stepType) +
                            ", 'count', 7, " + now + ")")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto summary = store_->summaryForDayIndex(VTActivitySummaryIndexForDate(kMorning));
    // 100 from the store plus 7 from the raw row. Any bad step row that slipped through would
    // change the sum.
    EXPECT_DOUBLE_EQ(summary.stepCount().doubleValueForUnit(VTUnit::countUnit()), 107);
    EXPECT_DOUBLE_EQ(summary.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit()), 0);
    EXPECT_DOUBLE_EQ(summary.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                     0);
}

// Each delivery brings the day's summary together with its move, exercise and stand charts.
TEST_F(HealthStoreTest, TheCacheQueryGivesTheDayWithItsThreeStatistics) {
    ASSERT_TRUE(HealthFixture::loadWalker(*store_, kMorning));
    VGUIModel model(store_);
    std::mutex mutex;
    std::vector<std::tuple<VTActivityCache, VGUIChartData, VGUIChartData, VGUIChartData>> got;
    // The handler refers to the test's own mutex and vector, so the query is stopped at the end
    // while both still exist.
    auto token = model.startCurrentActivityCacheWithChartsQueryWithHandler(
        [&](const VTActivityCache& cache, const VGUIChartData& move, const VGUIChartData& exercise,
            const VGUIChartData& stand) {
            std::lock_guard lock(mutex);
            got.emplace_back(cache, move, exercise, stand);
        });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return got.size();
    };
    // There is no placeholder here: the first delivery already holds the loaded day.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count() == 1; }));
    auto [cache, move, exercise, stand] = got[0];
    EXPECT_DOUBLE_EQ(
        cache.summary.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()), 220);
    // 24 hours of half hours make 48 points, so point i starts i * 30 minutes after midnight.
    ASSERT_EQ(move.size(), 48u);
    ASSERT_EQ(exercise.size(), 48u);
    Date midnight = VTStartOfDayForIndex(VTActivitySummaryIndexForDate(kMorning));
    // Point 12 starts at 12 * 30 minutes, which is 06:00.
    EXPECT_EQ(move[12], (VGUIChartPointNumeric{midnight + std::chrono::hours(6), 40}));
    EXPECT_EQ(move[13].y, 0);
    // Point 22 is 11:00, an hour after the clock's 10:00, so this chart covers the whole day and
    // not just the part that has passed.
    EXPECT_EQ(exercise[22].y, 3);
    // Hours up to now (10:00): stood from 05:00 on.
    ASSERT_EQ(stand.size(), 11u);
    double stood = 0;
    for (const auto& point : stand)
        stood += point.y;
    // The hours 05:00 to 10:00 are six, each counting 1, and point 4, at 04:00, is still 0.
    EXPECT_EQ(stood, 6);
    EXPECT_EQ(stand[4].y, 0);

    ASSERT_TRUE(store_->addSample(VTQuantityKind::ActiveEnergyBurned,
                                  VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 5),
                                  midnight + std::chrono::minutes(45)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count() == 2; }));
    {
        std::lock_guard lock(mutex);
        // 00:45 falls in the second half hour, 00:30 to 01:00, which is point 1. Element 1 of the
        // tuple is the move chart.
        EXPECT_EQ(std::get<1>(got[1])[1].y, 5);
    }
    model.stopCurrentActivityCacheWithGraphsQueryForClientToken(token);
}

// Uses a day of 23 hours, where charts built on a fixed 24 would have the wrong length.
TEST_F(HealthStoreTest, TheClassChartQueryGivesFourArraysOfHalfHoursOnceExecuted) {
    // Set before any index is worked out, since both the index and the start of a day depend on
    // the local zone.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 14 March 2027 loses an hour to summer time in New York.
    Date dstDay = Date(std::chrono::seconds(1'805'025'600)); // 2027-03-14 08:00 local
    int64_t index = VTActivitySummaryIndexForDate(dstDay);
    Date start = VTStartOfDayForIndex(index), end = VTStartOfDayForIndex(index + 1);
    clock_->setWallNow(end + std::chrono::hours(1)); // the day is over: a stand point an hour
    // One minute before the day ends, so the steps belong in the last half hour and must come out
    // at the back of the chart.
    ASSERT_TRUE(store_->addSample(VTQuantityKind::StepCount,
                                  VTQuantity::quantityWithUnit(VTUnit::countUnit(), 500),
                                  end - std::chrono::minutes(1)));
    VGUIModel model(store_);
    std::atomic<int> answers = 0;
    std::vector<size_t> sizes;
    double lastSteps = 0;
    auto query = VGUIModel::activityChartQueryForStartDate(
        start, end, 1800, 1800,
        [&](const VGUIChartData& move, const VGUIChartData& exercise, const VGUIChartData& stand,
            const VGUIChartData& steps) {
            sizes = {move.size(), exercise.size(), stand.size(), steps.size()};
            lastSteps = steps.back().y;
            // Raised last: the test reads sizes and lastSteps as soon as it sees the count, so
            // both must be written by then.
            ++answers;
        });
    // Adds 100 where the live query adds 1, so an answer from it could not be mistaken for the
    // right one.
    auto stopped = VGUIModel::activityChartQueryForStartDate(
        start, end, 1800, 1800, [&](auto&, auto&, auto&, auto&) { answers += 100; });
    // Stopped before it is executed, and executed ahead of the live query. Executing a stopped
    // query must give no answer.
    model.stopQuery(stopped);
    model.executeQuery(stopped);
    model.executeQuery(query);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers > 0; }));
    EXPECT_EQ(answers, 1);
    // 23 hours make 46 half hours. Stand goes by the hour even though 1800 seconds was asked for,
    // hence 23.
    EXPECT_EQ(sizes, (std::vector<size_t>{46, 46, 23, 46}));
    EXPECT_EQ(lastSteps, 500);
}

// Covers the first fetch, the repeat after a change, and raw rows that must not appear as
// workouts.
TEST_F(HealthStoreTest, WorkoutsAreFetchedByDayAgainOnChangesAndBadRowsAreSkipped) {
    ASSERT_TRUE(HealthFixture::load(*store_, "workouts", kMorning));
    auto provider = VGUIWorkoutDataProvider::create(store_);
    std::atomic<int> updates = 0;
    // Added before fetching starts, so the first update cannot be missed.
    provider->addUpdateHandler([&] { ++updates; });
    int64_t today = VTActivitySummaryIndexForDate(kMorning);
    provider->startFetchingFromDate(VTStartOfDayForIndex(today));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates >= 1; }));
    auto workouts = provider->workoutsForDay(today);
    ASSERT_EQ(workouts.size(), 2u);
    EXPECT_EQ(workouts[0].workoutActivityType, uint32_t(VTWorkoutActivityTypeRunning));
    EXPECT_TRUE(workouts[0].indoorWorkout);
    EXPECT_EQ(workouts[0]._goalType(), VTWorkoutGoalTypeTime);
    EXPECT_NEAR(workouts[0].goal->doubleValueForUnit(VTUnit::minuteUnit()), 30, 1e-9);
    EXPECT_EQ(workouts[1].vgui_swimmingLocationType(), VTWorkoutSwimmingLocationTypePool);
    EXPECT_TRUE(provider->workoutsForDay(today + 1).empty());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_->databasePath().c_str(), &db), SQLITE_OK);
    const std::string start = std::to_string(1'803'895'200 + 3600);
    // Each row spoils one thing, such as text in a column that is NULL elsewhere, a type that is
    // not known, a third column of 0 beside a start at 11:00, or a NULL type. 46 is the swimming
    // type, here with a 7 that is not a known value for its column.
    for (const std::string& row : {"(37, " + start + ", " + start + ", 'lots', 0, 0, 0, NULL)",
                                   "(9999, " + start + ", " + start + ", NULL, 0, 0, 0, NULL)",
                                   "(37, " + start + ", 0, NULL, 0, 0, 0, NULL)",
                                   "(46, " + start + ", " + start + ", NULL, 0, 7, 0, NULL)",
                                   "(37, " + start + ", " + start + ", NULL, 0, 0, 2, -5)",
                                   "(NULL, " + start + ", " + start + ", NULL, 0, 0, 0, NULL)"})
        ASSERT_EQ(sqlite3_exec(db, ("INSERT INTO workouts VALUES " + row).c_str(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK)
            << row;
    sqlite3_close(db);
    VTWorkout walk;
    walk.workoutActivityType = VTWorkout::_workoutActivityTypeFromString("walking");
    // A workout that starts and ends at the same moment is accepted.
    walk.startDate = walk.endDate = kMorning + std::chrono::hours(2);
    // Read before saving, so the wait below can end only on an update that came after this point.
    int before = updates;
    ASSERT_TRUE(VGUIWorkoutDataProvider::saveWorkout(*store_, walk));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates > before; }));
    workouts = provider->workoutsForDay(today);
    // The two from the fixture and the walk; none of the six raw rows is among them.
    ASSERT_EQ(workouts.size(), 3u);
    EXPECT_EQ(workouts[2].workoutActivityType, uint32_t(VTWorkoutActivityTypeWalking));
}

// Running is named by whether it is indoors, swimming by its water. A pool swim with indoor false
// is still a "Pool Swim". A type without a name falls back to "Workout", which differs from the
// real type called "Other".
TEST(HealthWorkoutNamesTest, NamesFollowTheTypeThePlaceAndTheWater) {
    struct Case {
        uint32_t type;
        VTWorkoutSwimmingLocationType water;
        bool indoor;
        const char* name;
    };
    const Case cases[] = {
        {VTWorkoutActivityTypeRunning, VTWorkoutSwimmingLocationTypeUnknown, false, "Outdoor Run"},
        {VTWorkoutActivityTypeRunning, VTWorkoutSwimmingLocationTypeUnknown, true, "Indoor Run"},
        {VTWorkoutActivityTypeSwimming, VTWorkoutSwimmingLocationTypePool, false, "Pool Swim"},
        {VTWorkoutActivityTypeSwimming, VTWorkoutSwimmingLocationTypeOpenWater, false,
         "Open Water Swim"},
        {VTWorkoutActivityTypeSwimming, VTWorkoutSwimmingLocationTypeUnknown, false, "Swim"},
        {VTWorkoutActivityTypeOther, VTWorkoutSwimmingLocationTypeUnknown, false, "Other"},
        {4242, VTWorkoutSwimmingLocationTypeUnknown, false, "Workout"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VGUILocalizedNameForActivityType(c.type, c.water, c.indoor), c.name) << c.type;
    EXPECT_EQ(VTWorkout::_workoutActivityTypeFromString("swimming"), 46u);
    // The lookup is case-sensitive and gives 0 when nothing matches. 0 is not a valid type, so a
    // caller can tell a failed lookup from a real one.
    EXPECT_EQ(VTWorkout::_workoutActivityTypeFromString("Swimming"), 0u);
    EXPECT_TRUE(_VTWorkoutActivityTypeIsValid(3000));
    EXPECT_FALSE(_VTWorkoutActivityTypeIsValid(0));
}

} // namespace
