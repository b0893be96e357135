/*
 * Reads and saves the daily active energy goal through the health store. Reading wraps the stored
 * number as kilocalories and calls the completion before returning.
 */
#include "platform/health/VGUIWeeklyGoalModel.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/SystemLog.h"

#include <syslog.h>

void VGUIWeeklyGoalModel::fetchMostRecentWeeklyGoalWithCompletion(
    const std::function<void(std::optional<VTQuantity>)>& completion) {
    auto today = VTActivitySummaryIndexForDate(platform::Clock::wallNow());
    auto goal = store_->goalForDayIndex(VTQuantityKind::ActiveEnergyBurned, today);
    completion(goal ? std::optional(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), *goal))
                    : std::nullopt);
}

void VGUIWeeklyGoalModel::saveNewWeeklyGoal(const std::optional<VTQuantity>& goal,
                                            VTActivitySummary::Date date) {
    // The empty case is tested first, since the unit check dereferences the goal. A kilojoule goal
    // passes and is handed on in its own unit.
    if (!goal || !goal->isCompatibleWithUnit(VTUnit::kilocalorieUnit())) {
        platform::log::syslogLine(LOG_NOTICE, "weekly goal model: no energy goal to save");
        return;
    }
    store_->saveGoal(VTQuantityKind::ActiveEnergyBurned, *goal, date);
}
