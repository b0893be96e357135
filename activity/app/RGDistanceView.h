/*
 * Declares a tile that owns a title and a value label and remembers the last distance it was
 * given.
 */
#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The tile of the day's walking and running distance.
class RGDistanceView : public platform::ui::VGUITileView {
public:
    explicit RGDistanceView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGDistanceView"; }
    void setDistance(const VTQuantity& distance);
    // Empty until setDistance is first called, which tells "not set" apart from a distance of
    // zero.
    const std::optional<VTQuantity>& distance() const { return distance_; }

    // This is the title line; the figure itself is in distanceValueLabel.
    const std::shared_ptr<platform::ui::WULabel>& distanceLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::WULabel>& distanceValueLabel() const { return valueLabel_; }

    void layoutSubviews() override;

private:
    std::optional<VTQuantity> distance_;
    std::shared_ptr<platform::ui::WULabel> titleLabel_, valueLabel_;
};

} // namespace ringdial
