#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/WUViewController.h"

#include <optional>

namespace ringdial {

// The move-goal editor: for now a plain screen holding the goal it was opened on.
class QGVAdjustAcceptViewController : public platform::ui::WUViewController {
public:
    explicit QGVAdjustAcceptViewController(bool forGoalAdjustment)
        : forGoalAdjustment_(forGoalAdjustment) {}
    std::string className() const override { return "QGVAdjustAcceptViewController"; }
    void setWeeklyGoal(std::optional<VTQuantity> goal) { goal_ = std::move(goal); }
    const std::optional<VTQuantity>& weeklyGoal() const { return goal_; }
    bool isForGoalAdjustment() const { return forGoalAdjustment_; }

private:
    bool forGoalAdjustment_;
    std::optional<VTQuantity> goal_;
};

} // namespace ringdial
