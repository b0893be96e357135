/*
 * Converts and compares amounts by scaling each through its unit's factor to the dimension's base.
 */
#include "platform/health/VTQuantity.h"

#include <cmath>

double VTQuantity::doubleValueForUnit(const VTUnit& unit) const {
    if (!isCompatibleWithUnit(unit))
        return std::nan("");
    // 2 km read in metres is 2 * 1000 / 1 = 2000.
    return value_ * unit_.factorToBase() / unit.factorToBase();
}

int VTQuantity::compare(const VTQuantity& other) const {
    double mine = value_ * unit_.factorToBase();
    double theirs = isCompatibleWithUnit(other.unit_) ? other.value_ * other.unit_.factorToBase()
                                                      : other.value_;
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}
