#pragma once

#include "platform/health/VTActivitySummary.h"

// Calendar helpers of the fitness week, in the local time zone. Weekdays are numbered 1
// (Sunday) to 7 (Saturday). The fitness week starts on Monday (2) unless the store's setting
// "VTFirstDayOfWeekForWeeklyGoalCalculations" says another day.
inline constexpr int VTDaysInAWeek = 7;

int VTFirstDayOfWeekForWeeklyGoalCalculations();
// For fixtures: false for a number outside 1…7.
bool VTSetFirstDayOfWeekForWeeklyGoalCalculations(int weekday);

// Local midnight of the day `days` after `date`'s day.
VTActivitySummary::Date vt_startOfDateByAddingDays(int days, VTActivitySummary::Date date);
// Local midnight of the first day of the fitness week that holds `date`.
VTActivitySummary::Date vt_startOfFitnessWeekBeforeDate(VTActivitySummary::Date date);
