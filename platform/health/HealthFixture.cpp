/*
 * Fills a health store with fixed sets of goals, samples, workouts, friends and characteristics.
 * load() picks a loader by name, and the loader builds its records in memory before handing them
 * to the store. Activity goals go through saveGoals(), and hourOf() or the fitness week's start
 * ties sample times to the start of a day, whatever time of day the caller passes. The first write
 * that fails stops those after it and makes the result false; nothing here takes back the earlier
 * ones.
 */
#include "platform/health/HealthFixture.h"

#include "platform/health/RQClient.h"
#include "platform/health/RQFriendStore.h"
#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTFitnessWeek.h"

namespace {

using Kind = VTQuantityKind;

// Going through the day's index drops the time within the day: 00:10 and 15:40 of one day give the
// same moment for hour 7, seven hours past the day's start.
VTHealthStore::Date hourOf(VTHealthStore::Date day, int hour) {
    return VTStartOfDayForIndex(VTActivitySummaryIndexForDate(day)) + std::chrono::hours(hour);
}

// Writes energy, exercise and standing in that order; a failed save leaves the later goals
// unwritten.
bool saveGoals(VTHealthStore& store, VTHealthStore::Date day, double kcal, double minutes,
               double hours) {
    return store.saveGoal(Kind::ActiveEnergyBurned,
                          VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal), day) &&
           store.saveGoal(Kind::VelbinExerciseTime,
                          VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), minutes), day) &&
           store.saveGoal(Kind::VelbinStandHours,
                          VTQuantity::quantityWithUnit(VTUnit::countUnit(), hours), day);
}

} // namespace

bool HealthFixture::loadWalker(VTHealthStore& store, VTHealthStore::Date day) {
    std::vector<VTHealthStore::Sample> samples;
    // Spread over the morning, as a day in progress.
    for (int hour = 6; hour < 12; ++hour) {
        auto at = hourOf(day, hour);
        // The last of the six hours differs so that the sums come out: 5 x 40 + 20 = 220 kcal and
        // 5 x 700 + 800 = 4300 m. The even ones give 6 x 3 = 18 minutes and 6 x 1020 = 6120 steps.
        bool lastHour = hour == 11;
        samples.push_back(
            {Kind::ActiveEnergyBurned,
             VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), lastHour ? 20 : 40), at});
        samples.push_back(
            {Kind::VelbinExerciseTime, VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 3), at});
        samples.push_back(
            {Kind::StepCount, VTQuantity::quantityWithUnit(VTUnit::countUnit(), 1020), at});
        samples.push_back({Kind::DistanceWalkingRunning,
                           VTQuantity::quantityWithUnit(VTUnit::meterUnit(), lastHour ? 800 : 700),
                           at});
    }
    // Starts an hour earlier than the loop above: hours 5 to 11 make seven samples of 1.
    for (int hour = 5; hour < 12; ++hour)
        samples.push_back({Kind::VelbinStandHours,
                           VTQuantity::quantityWithUnit(VTUnit::countUnit(), 1),
                           hourOf(day, hour)});
    samples.push_back({Kind::FlightsClimbed, VTQuantity::quantityWithUnit(VTUnit::countUnit(), 4),
                       hourOf(day, 9)});
    return saveGoals(store, day, 400, 30, 12) && store.addSamples(samples);
}

// Hands the store three goals of 0 rather than leaving the goals out, and adds no samples.
bool HealthFixture::loadNewWearer(VTHealthStore& store, VTHealthStore::Date day) {
    return saveGoals(store, day, 0, 0, 0);
}

bool HealthFixture::loadWorkouts(VTHealthStore& store, VTHealthStore::Date day) {
    VTWorkout run;
    run.workoutActivityType = VTWorkoutActivityTypeRunning;
    run.startDate = hourOf(day, 7);
    // Ends at 07:32, two minutes past the 30-minute goal set below.
    run.endDate = run.startDate + std::chrono::minutes(32);
    run.totalEnergyBurned = VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 310);
    run.indoorWorkout = true;
    run.goalType = VTWorkoutGoalTypeTime;
    run.goal = VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30);
    VTWorkout swim;
    swim.workoutActivityType = VTWorkoutActivityTypeSwimming;
    swim.startDate = hourOf(day, 9);
    swim.endDate = swim.startDate + std::chrono::minutes(40);
    swim.swimmingLocationType = VTWorkoutSwimmingLocationTypePool;
    swim.goalType = VTWorkoutGoalTypeDistance;
    swim.goal = VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 1000);
    return store.addWorkout(run) && store.addWorkout(swim);
}

namespace {

// A goal of 0 clears the brisk and active-hour goals too, which makes a day without goals, the
// kind RQFriend fills in from an earlier day. Steps, pushes and active hours are not set here;
// callers override them where needed.
RQFriendSnapshot day(int64_t index, double kcal, double goal, double brisk) {
    RQFriendSnapshot s;
    s.snapshotIndex = index;
    s.energyBurned = kcal;
    s.energyBurnedGoal = goal;
    s.briskMinutes = brisk;
    s.briskMinutesGoal = goal > 0 ? 30 : 0;
    s.activeHoursGoal = goal > 0 ? 12 : 0;
    s.wheelchairUse = VTWheelchairUseNo;
    return s;
}

} // namespace

// The parameter is called date because one named day would hide the helper day() used below.
bool HealthFixture::loadSharing(VTHealthStore& store, VTHealthStore::Date date) {
    int64_t today = VTActivitySummaryIndexForDate(date);
    RQFriend me{"00000000-0000-4000-8000-000000000000", "Me", true, std::nullopt, {}, {}};
    // The same 220 of 400 kcal and 18 minutes that loadWalker()'s samples add up to.
    me.snapshots[today] = day(today, 220, 400, 18);
    RQFriend ana{"11111111-1111-4111-8111-111111111111", "Ana", false, "ana@example.com", {}, {}};
    ana.snapshots[today] = day(today, 300, 300, 10);
    ana.snapshots[today].pushCount = 900;
    ana.snapshots[today].wheelchairUse = VTWheelchairUseYes;
    RQFriend ben{"22222222-2222-4222-8222-222222222222", "Ben", false, "ben@example.com", {}, {}};
    // Needed for the carry-forward: today's entry has goal 0, so a lookup for today takes 500
    // kcal, 30 minutes and 12 hours from this one, and 100 / 500 gives 0.2 of the energy goal.
    ben.snapshots[today - 1] = day(today - 1, 610, 500, 31);
    ben.snapshots[today] = day(today, 100, 0, 40);
    ben.snapshots[today].stepCount = 12000;
    RQFriend cleo{"33333333-3333-4333-8333-333333333333", "Cleo", false, std::nullopt, {}, {}};
    cleo.snapshots[today] = day(today, 450, 400, 20);
    cleo.snapshots[today].stepCount = 3000;
    // Both workouts go under today's index; together they make 275 of the day's 450 kcal.
    for (double kcal : {180.0, 95.0}) {
        VTWorkout workout;
        workout.workoutActivityType = VTWorkoutActivityTypeRunning;
        workout.totalEnergyBurned = VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal);
        cleo.friendWorkouts[today].push_back(workout);
    }
    return RQWriteFriends(store, {me, ana, ben, cleo});
}

bool HealthFixture::loadCharacteristics(VTHealthStore& store) {
    VTCharacteristics c;
    c.biologicalSex = VTBiologicalSexFemale;
    c.dateOfBirth = std::chrono::system_clock::from_time_t(644'198'400); // 1990-06-01 UTC
    c.weight = VTQuantity::quantityWithUnit(VTUnit::kilogramUnit(), 60);
    c.leanBodyMass = VTQuantity::quantityWithUnit(VTUnit::kilogramUnit(), 45);
    c.height = VTQuantity::quantityWithUnit(
        *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixCenti), 168);
    c.wheelchairUse = VTWheelchairUseNo;
    return c.write(store);
}

// Touches no store: only the loading flag and the day's index are set, so its amounts are not a
// day's results.
VTActivitySummary HealthFixture::loadingPlaceholder(VTHealthStore::Date day) {
    VTActivitySummary placeholder;
    placeholder._setDataLoading(true);
    placeholder._setActivitySummaryIndex(VTActivitySummaryIndexForDate(day));
    return placeholder;
}

bool HealthFixture::loadWheelchairUser(VTHealthStore& store, VTHealthStore::Date day) {
    // Read first so that writing back changes the wheelchair use alone; a fresh object would not
    // carry the stored date of birth, weight and the rest.
    VTCharacteristics characteristics = VTCharacteristics::read(store);
    characteristics.wheelchairUse = VTWheelchairUseYes;
    std::vector<VTHealthStore::Sample> samples;
    // Hours 8 to 11 give 4 x 45 = 180 kcal, 4 x 350 = 1400 pushes and 4 stand hours.
    for (int hour = 8; hour < 12; ++hour) {
        samples.push_back({Kind::ActiveEnergyBurned,
                           VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 45),
                           hourOf(day, hour)});
        samples.push_back({Kind::PushCount, VTQuantity::quantityWithUnit(VTUnit::countUnit(), 350),
                           hourOf(day, hour)});
        samples.push_back({Kind::VelbinStandHours,
                           VTQuantity::quantityWithUnit(VTUnit::countUnit(), 1),
                           hourOf(day, hour)});
    }
    return characteristics.write(store) && saveGoals(store, day, 300, 30, 12) &&
           store.addSamples(samples);
}

// activeDays counts from the week's first day, not from day: 3 fills the first three days of the
// week wherever day falls in it.
bool HealthFixture::loadWeek(VTHealthStore& store, VTHealthStore::Date day, int activeDays) {
    auto first = vt_startOfFitnessWeekBeforeDate(day);
    std::vector<VTHealthStore::Sample> samples;
    for (int i = 0; i < activeDays; ++i) {
        auto at = vt_startOfDateByAddingDays(i, first) + std::chrono::hours(10);
        samples.push_back({Kind::ActiveEnergyBurned,
                           VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 450), at});
        samples.push_back(
            {Kind::StepCount, VTQuantity::quantityWithUnit(VTUnit::countUnit(), 9000), at});
        samples.push_back({Kind::DistanceWalkingRunning,
                           VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 6000), at});
        samples.push_back(
            {Kind::VelbinExerciseTime, VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 35), at});
        samples.push_back(
            {Kind::FlightsClimbed, VTQuantity::quantityWithUnit(VTUnit::countUnit(), 10), at});
    }
    // Goals are saved once, for the first day. With activeDays 0 there is nothing to add, and the
    // result rests on the goals alone.
    return saveGoals(store, first, 400, 30, 12) && (samples.empty() || store.addSamples(samples));
}

// Names must match exactly. False means an unknown name or a failed write, which the result does
// not tell apart.
bool HealthFixture::load(VTHealthStore& store, const std::string& name, VTHealthStore::Date day) {
    if (name == "walker")
        return loadWalker(store, day);
    if (name == "new-wearer")
        return loadNewWearer(store, day);
    if (name == "characteristics")
        return loadCharacteristics(store);
    if (name == "sharing")
        return loadSharing(store, day);
    if (name == "sharing-inactive")
        return loadSharing(store, day) &&
               RQClient::setAccountStatusForFixture(store, RQAccountStatus::Inactive);
    if (name == "demo")
        return store.setSetting("VTShouldGenerateDemoData", "1");
    if (name == "workouts")
        return loadWorkouts(store, day);
    if (name == "wheelchair-user")
        return loadWheelchairUser(store, day);
    // Compares with "week-0", "week-3" and "week-7" only, so "week-5" falls through to false.
    for (int days : {0, 3, 7})
        if (name == "week-" + std::to_string(days))
            return loadWeek(store, day, days);
    return false;
}

std::vector<std::string> HealthFixture::names() {
    return {"walker", "new-wearer", "wheelchair-user", "week-0",           "week-3",
            "week-7", "workouts",   "sharing",         "sharing-inactive", "demo"};
}
