#pragma once

#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VTCharacteristics.h"

#include <array>
#include <optional>

// Basal metabolic rate in kilocalories a day. With a lean body mass: 370 + 21.6 × lean kg.
// Otherwise 10 × kg + 6.25 × cm − 5 × age + 5 (male), −161 (female) or −78 (other or not set),
// with 70 kg, 170 cm and 30 years for what is not known. A wheelchair user's rate is the same;
// the levels differ.
double VGUICalculateBMR(VTBiologicalSex sex, const std::optional<VTQuantity>& weight,
                        const std::optional<VTQuantity>& leanBodyMass,
                        const std::optional<VTQuantity>& height,
                        const std::optional<VTActivitySummary::Date>& dateOfBirth,
                        VTWheelchairUse wheelchairUse);

// Move goals for lightly, moderately and highly active days: 20, 30 and 40 % of the rate, in
// the wearer's energy unit, rounded to the goal editor's step (10 kcal, 20 kJ).
std::array<VTQuantity, 3> VGUIActivityLevelsForBMR(const VGUIFormattingManager& formatting,
                                                   double bmr);

// Whole years at the current local date (the birthday itself counts the new year).
int VGAgeInYearsForDateOfBirth(VTActivitySummary::Date dateOfBirth);

std::string VGUIWheelchairUseDisplayString(VTWheelchairUse use);
inline bool VGUIIsWheelchairUserForWheelchairUse(VTWheelchairUse use) {
    return use == VTWheelchairUseYes;
}
