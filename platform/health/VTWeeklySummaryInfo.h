#pragma once

#include "platform/foundation/Value.h"
#include "platform/health/VTHealthStore.h"

// The weekly summary dictionary, defined once here for the app and the bulletin plug-in.
// Values: the most recent move goal in kcal (double; absent when no goal was ever saved), the
// days the goal was reached (integer), each day's active energy in kcal from the week's first
// day on (seven doubles), the week's energy (double), steps (integer), the wearer's wheelchair
// value (integer; 2 = a wheelchair user), pushes (integer), distance in metres (double),
// flights (integer) and exercise minutes (double).
inline constexpr const char* kVTWeeklySummaryInfoMostRecentGoalKey = "MostRecentGoal";
inline constexpr const char* kVTWeeklySummaryInfoGoalAchievedCountKey = "GoalAchievedCount";
inline constexpr const char* kVTWeeklySummaryInfoDailyTotalsKey = "DailyTotals";
inline constexpr const char* kVTWeeklySummaryInfoTotalEnergyBurnKey = "TotalEnergyBurn";
inline constexpr const char* kVTWeeklySummaryInfoTotalStepsKey = "TotalSteps";
inline constexpr const char* kVTWeeklySummaryInfoWheelchairUseKey = "WheelchairUse";
inline constexpr const char* kVTWeeklySummaryInfoTotalPushCountKey = "TotalPushCount";
inline constexpr const char* kVTWeeklySummaryInfoTotalDistanceKey = "TotalDistance";
inline constexpr const char* kVTWeeklySummaryInfoFlightsClimbedKey = "FlightsClimbed";
inline constexpr const char* kVTWeeklySummaryInfoTotalBriskMinutesKey = "TotalBriskMinutes";

// The fitness week that holds `date`, from its first day through the seventh.
platform::Dictionary VTWeeklySummaryInfoForDate(VTHealthStore& store, VTActivitySummary::Date date);
