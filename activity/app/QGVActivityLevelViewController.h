#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/WUViewController.h"

#include <vector>

namespace ringdial {

// The activity level chooser of set-up: for now a plain screen holding the levels offered.
class QGVActivityLevelViewController : public platform::ui::WUViewController {
public:
    std::string className() const override { return "QGVActivityLevelViewController"; }
    void setActivityLevels(std::vector<VTQuantity> levels) { levels_ = std::move(levels); }
    const std::vector<VTQuantity>& activityLevels() const { return levels_; }

private:
    std::vector<VTQuantity> levels_;
};

} // namespace ringdial
