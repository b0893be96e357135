#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <cstdint>
#include <memory>

namespace ringdial {

// The tile of the day's steps, or pushes for a wheelchair user. Both pairs keep their latest
// number; the wheelchair flag chooses the one shown.
class RGStepView : public platform::ui::VGUITileView {
public:
    explicit RGStepView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGStepView"; }
    void setSteps(int64_t steps);
    void setPushCount(int64_t pushes);
    void setWheelchairUser(bool wheelchairUser);
    bool wheelchairUser() const { return wheelchairUser_; }

    const std::shared_ptr<platform::ui::WULabel>& stepsLabel() const { return stepsLabel_; }
    const std::shared_ptr<platform::ui::WULabel>& stepsValueLabel() const {
        return stepsValueLabel_;
    }
    const std::shared_ptr<platform::ui::WULabel>& pushCountLabel() const { return pushLabel_; }
    const std::shared_ptr<platform::ui::WULabel>& pushCountValueLabel() const {
        return pushValueLabel_;
    }

    void layoutSubviews() override;

private:
    void showNumber(platform::ui::WULabel& label, int64_t number);

    bool wheelchairUser_ = false;
    std::shared_ptr<platform::ui::WULabel> stepsLabel_, stepsValueLabel_;
    std::shared_ptr<platform::ui::WULabel> pushLabel_, pushValueLabel_;
};

} // namespace ringdial
