#pragma once

#include "activity/app/RGGSMetricsCell.h"
#include "platform/health/VTCharacteristics.h"

#include <vector>

namespace ringdial {

// One row of the sex wheel.
struct _RGGSBiologicalSexChoice {
    VTBiologicalSex sex;
    std::string localizedString;
};

// Female, male or other.
class RGGSMetricsSexCell : public RGGSMetricsCell {
public:
    std::string className() const override { return "RGGSMetricsSexCell"; }
    VTBiologicalSex biologicalSex() const { return biologicalSex_; }
    void setBiologicalSex(VTBiologicalSex sex) { biologicalSex_ = sex; }
    const std::vector<_RGGSBiologicalSexChoice>& biologicalSexOptions() const { return options_; }
    // Not set reads as female; a value no row has leaves the wheel as it is.
    void setPreloadedSex(VTBiologicalSex sex);

    int numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) override;
    std::string scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&, int index) override;
    void scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&, int index) override;

protected:
    void setUpWheel() override;

private:
    std::vector<_RGGSBiologicalSexChoice> options_;
    VTBiologicalSex biologicalSex_ = VTBiologicalSexNotSet;
};

} // namespace ringdial
