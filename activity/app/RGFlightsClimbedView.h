/*
 * Declares a tile that owns a title and a value label; the quantity it is given survives only as
 * the value's text.
 */
#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>

namespace ringdial {

// The tile of the day's flights of stairs.
class RGFlightsClimbedView : public platform::ui::VGUITileView {
public:
    explicit RGFlightsClimbedView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGFlightsClimbedView"; }
    void setFlightsClimbed(const VTQuantity& flights);

    // The title line, not the count. Both labels are made in the constructor, so neither accessor
    // waits for a first value.
    const std::shared_ptr<platform::ui::WULabel>& flightsClimbedLabel() const {
        return titleLabel_;
    }
    const std::shared_ptr<platform::ui::WULabel>& flightsClimbedValueLabel() const {
        return valueLabel_;
    }

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::WULabel> titleLabel_, valueLabel_;
};

} // namespace ringdial
