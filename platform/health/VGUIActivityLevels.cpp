/*
 * Estimates a daily energy rate from body measurements and derives three move goals from such a
 * rate. VGUICalculateBMR takes the age from VGAgeInYearsForDateOfBirth, so its result depends on
 * the current date. VGUIActivityLevelsForBMR expects the rate in kilocalories and converts it to
 * the wearer's unit itself.
 */
#include "platform/health/VGUIActivityLevels.h"

#include "platform/dispatch/Clock.h"

#include <cmath>
#include <ctime>

namespace {

std::tm localDate(VTActivitySummary::Date date) {
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

} // namespace

double VGUICalculateBMR(VTBiologicalSex sex, const std::optional<VTQuantity>& weight,
                        const std::optional<VTQuantity>& leanBodyMass,
                        const std::optional<VTQuantity>& height,
                        const std::optional<VTActivitySummary::Date>& dateOfBirth,
                        VTWheelchairUse) {
    // A usable lean body mass decides alone and the other inputs are ignored: 60 kg gives 370 +
    // 1296 = 1666.
    if (leanBodyMass && leanBodyMass->isCompatibleWithUnit(VTUnit::kilogramUnit()))
        return 370 + 21.6 * leanBodyMass->doubleValueForUnit(VTUnit::kilogramUnit());
    VTUnit centimetre = *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixCenti);
    // A quantity in an incompatible unit is treated as not known, which keeps it away from the
    // conversion.
    double kg = weight && weight->isCompatibleWithUnit(VTUnit::kilogramUnit())
                    ? weight->doubleValueForUnit(VTUnit::kilogramUnit())
                    : 70;
    double cm = height && height->isCompatibleWithUnit(centimetre)
                    ? height->doubleValueForUnit(centimetre)
                    : 170;
    double age = dateOfBirth ? VGAgeInYearsForDateOfBirth(*dateOfBirth) : 30;
    double offset = sex == VTBiologicalSexMale ? 5 : (sex == VTBiologicalSexFemale ? -161 : -78);
    // With nothing known: 700 + 1062.5 - 150 - 78 = 1534.5.
    return 10 * kg + 6.25 * cm - 5 * age + offset;
}

std::array<VTQuantity, 3> VGUIActivityLevelsForBMR(const VGUIFormattingManager& formatting,
                                                   double bmr) {
    VTUnit unit = formatting.unitManager()->userActiveEnergyBurnedUnit();
    double step = unit == VTUnit::kilojouleUnit() ? 20 : 10;
    // Converted first and rounded after, so the goal is a multiple of the step in the unit shown.
    // A rate of 1534.5 in kilocalories gives 306.9, 460.35 and 613.8, rounded to 310, 460 and 610.
    auto level = [&](double share) {
        double amount = formatting.energyBurnedInUserUnitForCalories(bmr * share);
        return VTQuantity::quantityWithUnit(unit, std::round(amount / step) * step);
    };
    return {level(0.2), level(0.3), level(0.4)};
}

int VGAgeInYearsForDateOfBirth(VTActivitySummary::Date dateOfBirth) {
    std::tm birth = localDate(dateOfBirth), today = localDate(platform::Clock::wallNow());
    int years = today.tm_year - birth.tm_year;
    // One year less while this year's birthday is still ahead. Someone born on 29 February turns a
    // year older on 1 March in a common year.
    if (today.tm_mon < birth.tm_mon ||
        (today.tm_mon == birth.tm_mon && today.tm_mday < birth.tm_mday))
        --years;
    return years;
}

std::string VGUIWheelchairUseDisplayString(VTWheelchairUse use) {
    switch (use) {
    case VTWheelchairUseNo:
        return "No";
    case VTWheelchairUseYes:
        return "Yes";
    default:
        return "Not Set";
    }
}
