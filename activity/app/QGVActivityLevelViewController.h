#pragma once

#include "activity/app/QGVActivityLevelView.h"
#include "platform/health/VTQuantity.h"
#include "platform/ui/WUViewController.h"

#include <vector>

namespace ringdial {

// The activity level chooser of set-up: the levels offered for the wearer's basal rate; the
// one chosen opens the move-goal editor at its energy.
class QGVActivityLevelViewController : public platform::ui::WUViewController,
                                       public QGVActivityLevelButton {
public:
    QGVActivityLevelViewController();
    std::string className() const override { return "QGVActivityLevelViewController"; }
    bool prefersStatusBarHidden() const { return false; }

    void setActivityLevels(std::vector<VTQuantity> levels);
    const std::vector<VTQuantity>& activityLevels() const { return levels_; }
    void loadView() override;
    void activityLevelButtonTappedWithWeeklyGoal(const VTQuantity& energy) override;
    QGVActivityLevelView* levelView() const;

private:
    std::vector<VTQuantity> levels_;
};

} // namespace ringdial
