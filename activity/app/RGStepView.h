#pragma once

#include "platform/ui/fitness/VGUITileView.h"

#include <cstdint>

namespace ringdial {

// The tile of the day's steps, or pushes for a wheelchair user.
class RGStepView : public platform::ui::VGUITileView {
public:
    std::string className() const override { return "RGStepView"; }
    void setSteps(int64_t steps) { steps_ = steps; }
    void setPushCount(int64_t pushes) { pushes_ = pushes; }
    void setWheelchairUser(bool wheelchairUser) { wheelchairUser_ = wheelchairUser; }
    int64_t steps() const { return steps_; }
    int64_t pushCount() const { return pushes_; }
    bool wheelchairUser() const { return wheelchairUser_; }

private:
    int64_t steps_ = 0, pushes_ = 0;
    bool wheelchairUser_ = false;
};

} // namespace ringdial
