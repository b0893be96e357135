#pragma once

#include "platform/foundation/Error.h"
#include "platform/health/VTCharacteristics.h"

#include <memory>

// The five personal metrics (and lean body mass) a set-up form edits, loaded from and
// committed to the wearer's characteristics.
class VGActivitySettingsController {
public:
    explicit VGActivitySettingsController(std::shared_ptr<VTHealthStore> store)
        : store_(std::move(store)) {}

    // The stored characteristics replace what the controller holds.
    void populateExistingCharacteristics() { values_ = VTCharacteristics::read(*store_); }
    // (sic) The platform's selector. False, with *error filled when given, when the store
    // cannot be written.
    bool commmitWithError(platform::Error* error);

    VTBiologicalSex biologicalSex() const { return values_.biologicalSex; }
    void setBiologicalSex(VTBiologicalSex sex) { values_.biologicalSex = sex; }
    std::optional<VTActivitySummary::Date> dateOfBirth() const { return values_.dateOfBirth; }
    void setDateOfBirth(std::optional<VTActivitySummary::Date> date) { values_.dateOfBirth = date; }
    std::optional<VTQuantity> weight() const { return values_.weight; }
    void setWeight(std::optional<VTQuantity> weight) { values_.weight = weight; }
    std::optional<VTQuantity> leanBodyMass() const { return values_.leanBodyMass; }
    void setLeanBodyMass(std::optional<VTQuantity> mass) { values_.leanBodyMass = mass; }
    std::optional<VTQuantity> height() const { return values_.height; }
    void setHeight(std::optional<VTQuantity> height) { values_.height = height; }
    VTWheelchairUse wheelchairUse() const { return values_.wheelchairUse; }
    void setWheelchairUse(VTWheelchairUse use) { values_.wheelchairUse = use; }

private:
    std::shared_ptr<VTHealthStore> store_;
    VTCharacteristics values_;
};
