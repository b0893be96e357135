#pragma once

#include "platform/health/VTUnit.h"

// An amount in a unit. Conversions stay inside the unit's dimension.
class VTQuantity {
public:
    static VTQuantity quantityWithUnit(const VTUnit& unit, double value) {
        return VTQuantity(unit, value);
    }

    // NaN when `unit` is of another dimension.
    double doubleValueForUnit(const VTUnit& unit) const;
    bool isCompatibleWithUnit(const VTUnit& unit) const {
        return unit.dimension() == unit_.dimension();
    }
    // -1, 0 or 1; quantities of different dimensions compare by their values as given.
    int compare(const VTQuantity& other) const;
    bool _isZero() const { return value_ == 0.0; }
    const VTUnit& unit() const { return unit_; }

private:
    VTQuantity(VTUnit unit, double value) : unit_(std::move(unit)), value_(value) {}

    VTUnit unit_;
    double value_;
};
