#pragma once

#include "activity/app/QGVAdjustAcceptView.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VTQuantity.h"
#include "platform/ui/WUViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ringdial {

// The move-goal editor: at the end of set-up, where confirming ends set-up, and from the
// activity page, where confirming replaces the goal.
class QGVAdjustAcceptViewController : public platform::ui::WUViewController,
                                      public QGVAdjustAcceptButton {
public:
    explicit QGVAdjustAcceptViewController(bool forGoalAdjustment = false)
        : isGoalAdjustment_(forGoalAdjustment) {}
    ~QGVAdjustAcceptViewController() override;
    std::string className() const override { return "QGVAdjustAcceptViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Loads the view; the goal is kept to compare the confirmed one with.
    void setWeeklyGoal(const std::optional<VTQuantity>& goal);
    // The goal as the editor holds it now.
    const std::optional<VTQuantity>& weeklyGoal();
    const std::optional<VTQuantity>& initialWeeklyGoal() const { return initialWeeklyGoal_; }
    bool isGoalAdjustment() const { return isGoalAdjustment_; }
    bool isForGoalAdjustment() const { return isGoalAdjustment_; }
    QGVAdjustAcceptView& adjustView();

    void didSetFirstWeeklyGoal(const std::optional<VTQuantity>& goal) override;
    void _cancelButtonPressed();

private:
    std::optional<VTQuantity> goalToSave(const std::optional<VTQuantity>& goal);
    void recordAdjustment(double kilocalories, const std::optional<VTQuantity>& goal) const;

    bool isGoalAdjustment_;
    std::shared_ptr<VGUIModel> model_;
    std::optional<VTQuantity> initialWeeklyGoal_;
    uint64_t titleTapObserver_ = 0;
};

} // namespace ringdial
