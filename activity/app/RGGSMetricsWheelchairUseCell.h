#pragma once

#include "activity/app/RGGSMetricsCell.h"
#include "platform/health/VTCharacteristics.h"

#include <vector>

namespace ringdial {

// One row of the wheelchair wheel.
struct _RGGSWheelchairUse {
    VTWheelchairUse wheelchairUse;
    std::string localizedString;
};

// Whether the wearer uses a wheelchair.
class RGGSMetricsWheelchairUseCell : public RGGSMetricsCell {
public:
    std::string className() const override { return "RGGSMetricsWheelchairUseCell"; }
    VTWheelchairUse wheelchairUse() const { return wheelchairUse_; }
    void setWheelchairUse(VTWheelchairUse use) { wheelchairUse_ = use; }
    const std::vector<_RGGSWheelchairUse>& wheelchairUseOptions() const { return options_; }
    // Not set reads as no; a value no row has leaves the wheel as it is.
    void setPreloadedWheelchairUse(VTWheelchairUse use);

    int numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) override;
    std::string scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&, int index) override;
    void scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&, int index) override;

protected:
    void setUpWheel() override;

private:
    std::vector<_RGGSWheelchairUse> options_;
    VTWheelchairUse wheelchairUse_ = VTWheelchairUseNotSet;
};

} // namespace ringdial
