/*
 * Finds local day and week starts by arithmetic on day indexes instead of adding seconds, so days
 * of 23 or 25 hours do not shift the result.
 */
#include "platform/health/VTFitnessWeek.h"

#include "platform/health/VGUISharedApplication.h"

#include <string>

namespace {

constexpr const char* kFirstDay = "VTFirstDayOfWeekForWeeklyGoalCalculations";

std::shared_ptr<VTHealthStore> store() {
    auto shared = VGUISharedApplication().healthStore();
    return shared ? shared : VTHealthStore::vgui_sharedHealthStoreForSpindra();
}

// 1 January 2001 (day index 0) was a Monday (weekday 2).
int weekdayOfIndex(int64_t index) {
    // The added 7 keeps the remainder positive for days before 2001: index -1 gives (-1 + 8) % 7 +
    // 1 = 1, a Sunday.
    return int(((index % 7) + 7 + 1) % 7) + 1;
}

} // namespace

int VTFirstDayOfWeekForWeeklyGoalCalculations() {
    auto stored = store()->setting(kFirstDay);
    // Anything but a single digit from 1 to 7 falls back to Monday.
    if (stored && stored->size() == 1 && (*stored)[0] >= '1' && (*stored)[0] <= '7')
        return (*stored)[0] - '0';
    return 2;
}

bool VTSetFirstDayOfWeekForWeeklyGoalCalculations(int weekday) {
    return weekday >= 1 && weekday <= 7 && store()->setSetting(kFirstDay, std::to_string(weekday));
}

VTActivitySummary::Date vt_startOfDateByAddingDays(int days, VTActivitySummary::Date date) {
    return VTStartOfDayForIndex(VTActivitySummaryIndexForDate(date) + days);
}

VTActivitySummary::Date vt_startOfFitnessWeekBeforeDate(VTActivitySummary::Date date) {
    int64_t index = VTActivitySummaryIndexForDate(date);
    // On a Sunday (1) with weeks starting on Monday (2), back is (1 - 2 + 7) % 7 = 6; on the first
    // day itself it is 0.
    int back = (weekdayOfIndex(index) - VTFirstDayOfWeekForWeeklyGoalCalculations() + 7) % 7;
    return VTStartOfDayForIndex(index - back);
}
