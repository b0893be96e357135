#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <optional>

namespace ringdial {

// The tile of the day's walking and running distance.
class RGDistanceView : public platform::ui::VGUITileView {
public:
    std::string className() const override { return "RGDistanceView"; }
    void setDistance(const VTQuantity& distance) { distance_ = distance; }
    const std::optional<VTQuantity>& distance() const { return distance_; }

private:
    std::optional<VTQuantity> distance_;
};

} // namespace ringdial
