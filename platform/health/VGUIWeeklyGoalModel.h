#pragma once

#include "platform/health/VTHealthStore.h"

#include <functional>
#include <memory>
#include <optional>

// The move goal ("weekly goal" in the fitness framework's words): an energy quantity saved for
// a date, which later summaries carry as activeEnergyBurnedGoal.
class VGUIWeeklyGoalModel {
public:
    explicit VGUIWeeklyGoalModel(std::shared_ptr<VTHealthStore> store) : store_(std::move(store)) {}

    // Today's goal, or nothing when none was ever saved; called on the caller's thread.
    void fetchMostRecentWeeklyGoalWithCompletion(
        const std::function<void(std::optional<VTQuantity>)>& completion);
    // A nil goal, or one that is not an energy, is ignored (logged): nothing is saved.
    void saveNewWeeklyGoal(const std::optional<VTQuantity>& goal, VTActivitySummary::Date date);

private:
    std::shared_ptr<VTHealthStore> store_;
};
