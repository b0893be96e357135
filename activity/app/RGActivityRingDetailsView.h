#pragma once

#include "platform/ui/fitness/VGUITileView.h"

namespace ringdial {

// The tile of one ring's total and goal. Until its drawing lands it shows what it was given.
class RGActivityRingDetailsView : public platform::ui::VGUITileView {
public:
    std::string className() const override { return "RGActivityRingDetailsView"; }
    void setupForRingType(int ringType) { ringType_ = ringType; }
    void setWheelchairUser(bool wheelchairUser) { wheelchairUser_ = wheelchairUser; }
    void setValue(double value, double goal, double percentage, bool animated) {
        value_ = value;
        goal_ = goal;
        percentage_ = percentage;
        animated_ = animated;
    }
    int ringType() const { return ringType_; }
    bool wheelchairUser() const { return wheelchairUser_; }
    double value() const { return value_; }
    double goal() const { return goal_; }
    double percentage() const { return percentage_; }
    bool animated() const { return animated_; }

private:
    int ringType_ = -1;
    bool wheelchairUser_ = false;
    double value_ = 0, goal_ = 0, percentage_ = 0;
    bool animated_ = false;
};

} // namespace ringdial
