/*
 * Maps the rows of the wheel to whole heights and back, in inches or centimetres. The unit is
 * chosen once in setUpWheel, and the row count, the titles and the stored quantity follow from it
 * and from firstValue(). A preloaded height is turned into a row and goes through selectIndex,
 * which also stores it as the cell's height.
 */
#include "activity/app/RGGSMetricsHeightCell.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUILocale.h"
#include "platform/health/VGUISharedApplication.h"

#include <cmath>

namespace ringdial {

namespace {

constexpr int kCentiPrefix = 5;
constexpr int kImperialStyle = 1, kMetricStyle = 2;

} // namespace

void RGGSMetricsHeightCell::setUpWheel() {
    useImperialUnits_ = !VGUICurrentLocaleUsesMetricSystem();
    setTitle(RGLocalizedString("HEIGHT", "HEIGHT"));
}

VTUnit RGGSMetricsHeightCell::wheelUnit() const {
    if (useImperialUnits_)
        return VTUnit::inchUnit();
    return VTUnit::unitFromString("cm").value_or(*VTUnit::meterUnitWithMetricPrefix(kCentiPrefix));
}

int RGGSMetricsHeightCell::numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) {
    // Counting from firstValue(), the rows run from 24 to 106 inches, or from 60 to 269
    // centimetres.
    return useImperialUnits_ ? 83 : 210;
}

std::string RGGSMetricsHeightCell::stringFromScrollIndex(int index) const {
    const double value = firstValue() + index;
    const VTUnit unit =
        useImperialUnits_ ? VTUnit::inchUnit() : *VTUnit::meterUnitWithMetricPrefix(kCentiPrefix);
    return VGUIFormattingManager::localizedStringWithPersonHeight(
        VTQuantity::quantityWithUnit(unit, value),
        useImperialUnits_ ? kImperialStyle : kMetricStyle);
}

std::string RGGSMetricsHeightCell::scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&,
                                                                  int index) {
    return stringFromScrollIndex(index);
}

void RGGSMetricsHeightCell::scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&,
                                                               int index) {
    // Metric row 115 is stored as 60 + 115 = 175 cm.
    height_ = VTQuantity::quantityWithUnit(wheelUnit(), firstValue() + index);
}

void RGGSMetricsHeightCell::setPreloadedHeight(const std::optional<VTQuantity>& height,
                                               VTBiologicalSex sex) {
    const bool female = sex == VTBiologicalSexFemale;
    // NAN marks a missing height, so one test sends both a missing and a non-finite value to the
    // default.
    double value = height ? height->doubleValueForUnit(wheelUnit()) : NAN;
    if (!std::isfinite(value))
        value = useImperialUnits_ ? (female ? 64 : 69) : (female ? 162 : 175);
    // The fraction is dropped: 180.6 cm gives 120.6, so row 120 and 180 cm. A height below the
    // first row gives a negative index, which is left to the wheel.
    selectIndex(int(std::trunc(value - firstValue())));
}

} // namespace ringdial
