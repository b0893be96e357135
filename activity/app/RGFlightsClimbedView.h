#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <optional>

namespace ringdial {

// The tile of the day's flights of stairs.
class RGFlightsClimbedView : public platform::ui::VGUITileView {
public:
    std::string className() const override { return "RGFlightsClimbedView"; }
    void setFlightsClimbed(const VTQuantity& flights) { flights_ = flights; }
    const std::optional<VTQuantity>& flightsClimbed() const { return flights_; }

private:
    std::optional<VTQuantity> flights_;
};

} // namespace ringdial
