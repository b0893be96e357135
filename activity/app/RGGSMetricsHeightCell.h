#pragma once

#include "activity/app/RGGSMetricsCell.h"
#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTQuantity.h"

#include <optional>

namespace ringdial {

// The wearer's height on a wheel: whole centimetres, or whole inches where the locale is not
// metric.
class RGGSMetricsHeightCell : public RGGSMetricsCell {
public:
    std::string className() const override { return "RGGSMetricsHeightCell"; }
    const std::optional<VTQuantity>& height() const { return height_; }
    void setHeight(std::optional<VTQuantity> h) { height_ = std::move(h); }
    bool useImperialUnits() const { return useImperialUnits_; }
    // No height starts from the usual one for the sex.
    void setPreloadedHeight(const std::optional<VTQuantity>& height, VTBiologicalSex sex);
    std::string stringFromScrollIndex(int index) const;

    int numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) override;
    std::string scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&, int index) override;
    void scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&, int index) override;

protected:
    void setUpWheel() override;

private:
    VTUnit wheelUnit() const;
    double firstValue() const { return useImperialUnits_ ? 24 : 60; }

    bool useImperialUnits_ = false;
    std::optional<VTQuantity> height_;
};

} // namespace ringdial
