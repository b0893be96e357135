#pragma once

#include "platform/foundation/Date.h"
#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTQuantity.h"

#include <optional>

namespace ringdial {

// What a metric picker hands back: a value, or nothing (nil or 0) when skipped.
class RGGSSetMetricTableViewControllerDelegate {
public:
    virtual ~RGGSSetMetricTableViewControllerDelegate() = default;
    virtual void dismiss() = 0;
    virtual void setBirthday(const std::optional<platform::Date>& birthday) = 0;
    virtual void setBiologicalSex(VTBiologicalSex sex) = 0;
    virtual void setWeight(const std::optional<VTQuantity>& weight) = 0;
    virtual void setHeight(const std::optional<VTQuantity>& height) = 0;
    virtual void setWheelchairUse(VTWheelchairUse use) = 0;
};

} // namespace ringdial
