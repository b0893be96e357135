/*
 * Turns wheel rows into weights and back, in the unit the mass formatter picks for a person.
 * setUpWheel settles that unit once, and the row count, values and titles all follow from it. It
 * must run before the wheel is preloaded or turned, because massUnit_ is empty until then. A turn
 * of the wheel stores the weight together with its unit.
 */
#include "activity/app/RGGSMetricsWeightCell.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/health/VGUIFormattingManager.h"

#include <cmath>

namespace ringdial {

namespace {

// Only there to make the formatter name its unit; the text it returns for this mass is dropped.
constexpr double kProbeKilograms = 60;

bool stones(JXMassFormatterUnit unit) {
    return unit == JXMassFormatterUnitStone;
}
bool pounds(JXMassFormatterUnit unit) {
    return unit == JXMassFormatterUnitPound;
}

} // namespace

void RGGSMetricsWeightCell::setUpWheel() {
    // Has to come before the unit is asked for, since a region may weigh people in another unit
    // than goods, such as stones.
    massFormatter_.setForPersonMassUse(true);
    massFormatter_.unitStringFromKilograms(kProbeKilograms, &localWeightUnit_);
    // Any unit but stones or pounds falls to kilograms, here and in the methods below; a further
    // unit needs a branch in each.
    if (stones(localWeightUnit_))
        massUnit_ = VTUnit::stoneUnit();
    else if (pounds(localWeightUnit_))
        massUnit_ = VTUnit::poundUnit();
    else
        massUnit_ = VTUnit::unitFromString("kg").value_or(VTUnit::kilogramUnit());
    setTitle(RGLocalizedString("WEIGHT", "WEIGHT"));
}

// With valueAtIndex this spans 2.0 to 71.9 stones, 30 to 999 pounds or 13 to 449 kilograms.
int RGGSMetricsWeightCell::numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) {
    if (stones(localWeightUnit_))
        return 700;
    return pounds(localWeightUnit_) ? 970 : 437;
}

double RGGSMetricsWeightCell::valueAtIndex(int index) const {
    if (stones(localWeightUnit_))
        return 2.0 + index / 10.0;
    return (pounds(localWeightUnit_) ? 30 : 13) + index;
}

// The inverse of valueAtIndex, cutting off what lies between rows: 75.6 kg gives 62, the row of 75
// kg, and 11.8 stones gives 118 - 20 = 98.
int RGGSMetricsWeightCell::indexForValue(double value) const {
    if (stones(localWeightUnit_))
        return int(std::trunc(value * 10 - 20));
    return int(std::trunc(value - (pounds(localWeightUnit_) ? 30 : 13)));
}

std::string RGGSMetricsWeightCell::stringFromScrollIndex(int index) const {
    const std::string number = VGUIFormattingManager::stringWithNumber(
        valueAtIndex(index), stones(localWeightUnit_) ? 2 : 1);
    const char* unit = stones(localWeightUnit_) ? "st" : pounds(localWeightUnit_) ? "lb" : "kg";
    return RGLocalizedFormat::fill("%@ %@", {number, RGLocalizedString(unit, unit)});
}

std::string RGGSMetricsWeightCell::scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&,
                                                                  int index) {
    return stringFromScrollIndex(index);
}

void RGGSMetricsWeightCell::scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&,
                                                               int index) {
    weight_ = VTQuantity::quantityWithUnit(*massUnit_, valueAtIndex(index));
}

void RGGSMetricsWeightCell::setPreloadedWeight(const std::optional<VTQuantity>& weight,
                                               VTBiologicalSex sex) {
    // Any other sex, unset included, takes the second of each pair of starting weights.
    const bool female = sex == VTBiologicalSexFemale;
    // A stored value that is not a number starts from the usual one too.
    double value = weight ? weight->doubleValueForUnit(*massUnit_) : NAN;
    // NAN stands for no weight, so one test covers both cases. The starting weights are already in
    // the wheel's unit: 166 lb lands on row 136.
    if (!std::isfinite(value)) {
        if (stones(localWeightUnit_))
            value = female ? 11.8 : 13.9;
        else if (pounds(localWeightUnit_))
            value = female ? 166 : 195;
        else
            value = female ? 75 : 88;
    }
    selectIndex(indexForValue(value));
}

} // namespace ringdial
