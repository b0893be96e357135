#pragma once

#include "platform/health/VTHealthStore.h"

#include <optional>

// The wearer's characteristics as the store keeps them, in its settings: sex and wheelchair
// use as their numbers, the date of birth in seconds since 1970, weight and lean body mass in
// kilograms, height in centimetres.
enum VTBiologicalSex : int {
    VTBiologicalSexNotSet = 0,
    VTBiologicalSexFemale = 1,
    VTBiologicalSexMale = 2,
    VTBiologicalSexOther = 3,
};
enum VTWheelchairUse : int {
    VTWheelchairUseNotSet = 0,
    VTWheelchairUseNo = 1,
    VTWheelchairUseYes = 2,
};

struct VTCharacteristics {
    VTBiologicalSex biologicalSex = VTBiologicalSexNotSet;
    std::optional<VTActivitySummary::Date> dateOfBirth;
    std::optional<VTQuantity> weight;
    std::optional<VTQuantity> leanBodyMass;
    std::optional<VTQuantity> height;
    VTWheelchairUse wheelchairUse = VTWheelchairUseNotSet;

    // A stored value that does not read (another process wrote nonsense) is left unset.
    static VTCharacteristics read(VTHealthStore& store);
    bool write(VTHealthStore& store) const;
};
