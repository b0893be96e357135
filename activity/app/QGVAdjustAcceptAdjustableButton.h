#pragma once

#include "platform/ui/WUButton.h"

namespace ringdial {

// A button whose touch area can reach beyond its bounds (negative insets grow it).
class QGVAdjustAcceptAdjustableButton : public platform::ui::WUButton {
public:
    using WUButton::WUButton;
    std::string className() const override { return "QGVAdjustAcceptAdjustableButton"; }

    void setHitTargetInsets(const platform::ui::WUEdgeInsets& insets) {
        hitTargetInsets_ = insets;
        insetSet_ = true;
    }
    const platform::ui::WUEdgeInsets& hitTargetInsets() const { return hitTargetInsets_; }
    bool pointInside(platform::ui::Point p) const override;

private:
    bool insetSet_ = false;
    platform::ui::WUEdgeInsets hitTargetInsets_;
};

} // namespace ringdial
