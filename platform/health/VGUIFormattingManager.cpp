/*
 * Turns numbers, energies, distances, heights and workout goals into text. Numbers end up in
 * format, through an ICU formatter built anew from the current locale on each call, so a locale
 * change shows at the next call. The energy unit comes from units_, the distance unit from the
 * locale. A missing energy or a number that is not finite becomes "--".
 */
#include "platform/health/VGUIFormattingManager.h"

#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUILocale.h"

#include <cmath>
#include <unicode/numberformatter.h>

namespace {

std::string format(const icu::number::LocalizedNumberFormatter& formatter, double number) {
    if (!std::isfinite(number))
        return "--";
    // ICU calls do nothing once the status holds a failure, so one check after both is enough. A
    // failure gives an empty string.
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = formatter.formatDouble(number, status);
    std::string out;
    formatted.toString(status).toUTF8String(out);
    return U_FAILURE(status) ? std::string() : out;
}

// Ties round to the even digit: without decimals, 2.5 becomes 2 and 3.5 becomes 4.
icu::number::LocalizedNumberFormatter localeFormatter() {
    return icu::number::NumberFormatter::withLocale(
               icu::Locale(platform::JXLocale::currentLocaleIdentifier().c_str()))
        .roundingMode(UNUM_ROUND_HALFEVEN);
}

std::string longUnitName(const VTUnit& unit) {
    if (unit == VTUnit::kilojouleUnit())
        return "kilojoules";
    if (unit == VTUnit::kilocalorieUnit())
        return "kilocalories";
    if (unit == VTUnit::meterUnit())
        return "metres";
    if (unit == VTUnit::mileUnit())
        return "miles";
    // Kilometres are recognised by their unit string; a unit not named here keeps its own symbol.
    return unit.unitString() == "km" ? "kilometres" : unit.unitString();
}

} // namespace

std::string VGUIFormattingManager::stringWithNumber(double number, int decimalPrecision) {
    // The precision is one more than the number of decimals: 1 gives none and 3 gives two. Zero
    // and negative values also give none. Trailing zeros stay, so 5 with precision 3 is "5.00" in
    // an English locale.
    int digits = std::max(0, decimalPrecision - 1);
    return format(localeFormatter().precision(icu::number::Precision::fixedFraction(digits)),
                  number);
}

// Takes a fraction, which the scale multiplies by 100: 0.756 shows as 76 percent. Values over 1
// are not capped, so 1.5 shows as 150 percent.
std::string VGUIFormattingManager::percentStringWithNumber(double fraction) {
    return format(localeFormatter()
                      .unit(icu::NoUnit::percent())
                      .scale(icu::number::Scale::powerOfTen(2))
                      .precision(icu::number::Precision::integer()),
                  fraction);
}

std::string
VGUIFormattingManager::localizationKeyForEnergyBaseKey(const std::string& baseKey) const {
    return baseKey +
           (units_->userActiveEnergyBurnedUnit() == VTUnit::kilojouleUnit() ? "_KJ" : "_KCAL");
}

std::string VGUIFormattingManager::withUnit(const std::string& number, const VTUnit& unit,
                                            int unitStyle) const {
    // Style 0 is the bare number, 3 adds the long unit name, and other values add the symbol.
    if (unitStyle == 0)
        return number;
    return number + " " + (unitStyle == 3 ? longUnitName(unit) : unit.unitString());
}

std::string
VGUIFormattingManager::localizedStringWithActiveEnergy(const std::optional<VTQuantity>& energy,
                                                       int unitStyle) const {
    VTUnit unit = units_->userActiveEnergyBurnedUnit();
    // Checked before the conversion; the placeholder is returned without a unit.
    if (!energy || !energy->isCompatibleWithUnit(unit))
        return "--";
    return withUnit(stringWithNumber(energy->doubleValueForUnit(unit), 1), unit, unitStyle);
}

std::string VGUIFormattingManager::localizedLongActiveEnergyUnitString() const {
    return longUnitName(units_->userActiveEnergyBurnedUnit());
}

std::string VGUIFormattingManager::localizedStringWithEnergyInCalories(double kilocalories, int,
                                                                       int unitStyle) const {
    // The precision argument is ignored: energies are shown without decimals.
    return localizedStringWithActiveEnergy(
        VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kilocalories), unitStyle);
}

double VGUIFormattingManager::energyBurnedInUserUnitForCalories(double kilocalories) const {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kilocalories)
        .doubleValueForUnit(units_->userActiveEnergyBurnedUnit());
}

std::string VGUIFormattingManager::localizedNaturalScaleStringWithDistanceInMeters(
    double metres, int, int unitStyle, std::optional<VTUnit>* usedUnit) const {
    // Metric locales use metres below 1000 and kilometres from there on; others use miles at every
    // length.
    VTUnit unit =
        VGUICurrentLocaleUsesMetricSystem()
            ? (metres < 1000 ? VTUnit::meterUnit()
                             : *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixKilo))
            : VTUnit::mileUnit();
    // Lets a caller that asks for the bare number (style 0) add the matching unit itself.
    if (usedUnit)
        *usedUnit = unit;
    double amount =
        VTQuantity::quantityWithUnit(VTUnit::meterUnit(), metres).doubleValueForUnit(unit);
    // Metres have no decimals, kilometres and miles have two: 999 m stays "999", 1500 m becomes
    // "1.50" in an English locale.
    return withUnit(stringWithNumber(amount, unit == VTUnit::meterUnit() ? 1 : 3), unit, unitStyle);
}

std::string VGUIFormattingManager::localizedShortUnitStringForDistanceUnit(const VTUnit& unit) {
    return unit.unitString();
}

std::string VGUIFormattingManager::localizedStringWithPersonHeight(const VTQuantity& height,
                                                                   int unitStyle) {
    if (unitStyle == 1) {
        // The whole height is rounded to inches before it is split, so the inches part never
        // reaches 12: 71.8 inches become 72, shown as 6′ 0″.
        long inches = std::lround(height.doubleValueForUnit(VTUnit::inchUnit()));
        return stringWithNumber(double(inches / 12), 1) + "′ " +
               stringWithNumber(double(inches % 12), 1) + "″";
    }
    VTUnit centimetre = *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixCenti);
    return stringWithNumber(height.doubleValueForUnit(centimetre), 1) + " cm";
}

// Builds the number and the unit separately, so that valuePart can receive the number alone. For a
// distance or time goal that is absent or in an incompatible unit the value stays empty, as it
// does for other goal types.
std::string VGUIFormattingManager::localizedGoalDescriptionForWorkout(
    const VTWorkout& workout, std::string* valuePart, bool appendActivityType) const {
    std::string value, unit;
    switch (workout.goalType) {
    case VTWorkoutGoalTypeDistance:
        if (workout.goal && workout.goal->isCompatibleWithUnit(VTUnit::meterUnit())) {
            std::optional<VTUnit> used;
            value = localizedNaturalScaleStringWithDistanceInMeters(
                workout.goal->doubleValueForUnit(VTUnit::meterUnit()), 1, 0, &used);
            // The call above fills used on every path, so it can be read without a check.
            unit = used->unitString();
        }
        break;
    case VTWorkoutGoalTypeTime:
        if (workout.goal && workout.goal->isCompatibleWithUnit(VTUnit::minuteUnit())) {
            value = stringWithNumber(workout.goal->doubleValueForUnit(VTUnit::minuteUnit()), 1);
            unit = "min";
        }
        break;
    case VTWorkoutGoalTypeEnergy:
        value = localizedStringWithActiveEnergy(workout.goal, 0);
        unit = units_->userActiveEnergyBurnedUnit().unitString();
        break;
    default:
        break;
    }
    if (valuePart)
        *valuePart = value;
    // An empty value reads "Open". Otherwise the number and unit are joined without a space: a
    // goal of 30 minutes gives "30min", and valuePart gets "30".
    std::string description = value.empty() ? "Open" : value + unit;
    if (appendActivityType)
        description += " " + VGUILocalizedNameForActivityType(workout.workoutActivityType,
                                                              workout.swimmingLocationType,
                                                              workout.indoorWorkout);
    return description;
}
