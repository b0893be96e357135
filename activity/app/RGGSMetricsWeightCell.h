#pragma once

#include "activity/app/RGGSMetricsCell.h"
#include "platform/health/JXMassFormatter.h"
#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTQuantity.h"

#include <optional>

namespace ringdial {

// The wearer's weight on a wheel in the region's unit for a person's mass: whole kilograms or
// pounds, or stones to a tenth.
class RGGSMetricsWeightCell : public RGGSMetricsCell {
public:
    std::string className() const override { return "RGGSMetricsWeightCell"; }
    const std::optional<VTQuantity>& weight() const { return weight_; }
    void setWeight(std::optional<VTQuantity> w) { weight_ = std::move(w); }
    JXMassFormatterUnit localWeightUnit() const { return localWeightUnit_; }
    const VTUnit& massUnit() const { return *massUnit_; }
    // No weight starts from the usual one for the sex.
    void setPreloadedWeight(const std::optional<VTQuantity>& weight, VTBiologicalSex sex);
    std::string stringFromScrollIndex(int index) const;

    int numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) override;
    std::string scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&, int index) override;
    void scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&, int index) override;

protected:
    void setUpWheel() override;

private:
    double valueAtIndex(int index) const;
    int indexForValue(double value) const;

    JXMassFormatter massFormatter_;
    JXMassFormatterUnit localWeightUnit_ = JXMassFormatterUnitKilogram;
    std::optional<VTUnit> massUnit_;
    std::optional<VTQuantity> weight_;
};

} // namespace ringdial
