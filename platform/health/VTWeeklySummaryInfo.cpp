/*
 * Walks the days of one fitness week, reads a summary for each from the store, and folds them into
 * a dictionary of week totals, daily energy and goal count. The amounts are added up as doubles in
 * fixed units and become integers only at the end.
 */
#include "platform/health/VTWeeklySummaryInfo.h"

#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTFitnessWeek.h"

platform::Dictionary VTWeeklySummaryInfoForDate(VTHealthStore& store,
                                                VTActivitySummary::Date date) {
    int64_t first = VTActivitySummaryIndexForDate(vt_startOfFitnessWeekBeforeDate(date));
    platform::Array totals;
    double energy = 0, distance = 0, minutes = 0, steps = 0, pushes = 0, flights = 0;
    int64_t achieved = 0;
    // Days are consecutive indexes, so the daily totals stay in calendar order, one entry per day.
    for (int64_t day = first; day < first + VTDaysInAWeek; ++day) {
        VTActivitySummary s = store.summaryForDayIndex(day);
        double kcal = s.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit());
        totals.push_back(kcal);
        energy += kcal;
        // The completion is a ratio: 1.0 means the goal was exactly met, and that day counts.
        if (s._activeEnergyCompletionPercentage() >= 1.0)
            ++achieved;
        steps += s.stepCount().doubleValueForUnit(VTUnit::countUnit());
        pushes += s._pushCount().doubleValueForUnit(VTUnit::countUnit());
        flights += s._flightsClimbed().doubleValueForUnit(VTUnit::countUnit());
        distance += s.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit());
        minutes += s.velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit());
    }
    platform::Dictionary info;
    // Looked up for the week's last day, so a goal saved midweek wins over an older one.
    if (auto goal =
            store.goalForDayIndex(VTQuantityKind::ActiveEnergyBurned, first + VTDaysInAWeek - 1))
        info[kVTWeeklySummaryInfoMostRecentGoalKey] = *goal;
    info[kVTWeeklySummaryInfoGoalAchievedCountKey] = achieved;
    info[kVTWeeklySummaryInfoDailyTotalsKey] = std::move(totals);
    info[kVTWeeklySummaryInfoTotalEnergyBurnKey] = energy;
    // The cast drops the fraction after summing: two days of 10.5 steps give 21, not 20.
    info[kVTWeeklySummaryInfoTotalStepsKey] = int64_t(steps);
    info[kVTWeeklySummaryInfoWheelchairUseKey] =
        int64_t(VTCharacteristics::read(store).wheelchairUse);
    info[kVTWeeklySummaryInfoTotalPushCountKey] = int64_t(pushes);
    info[kVTWeeklySummaryInfoTotalDistanceKey] = distance;
    info[kVTWeeklySummaryInfoFlightsClimbedKey] = int64_t(flights);
    info[kVTWeeklySummaryInfoTotalBriskMinutesKey] = minutes;
    return info;
}
