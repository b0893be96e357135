#pragma once

#include "platform/health/VGUIUnitManager.h"
#include "platform/health/VTWorkout.h"

#include <memory>
#include <optional>
#include <string>

// Display texts of numbers, energies, distances and heights, in the current locale.
//
// Our choices:
// - Decimal precision p shows p − 1 fraction digits: 1 is a whole number, 2 one decimal
//   ("5.0"); grouping as the locale groups; rounding half to even.
// - Unit styles: 0 the number alone, 1 and 2 the number and the short unit ("220 kcal",
//   "4.30 km"), 3 the number and the long unit ("220 kilocalories"). Energies are whole numbers.
// - Energy keys: localizationKeyForEnergyBaseKey appends "_KCAL" or "_KJ" for the wearer's unit.
// - Distances at natural scale: in a metric locale metres under 1 km, else kilometres with two
//   decimals; otherwise miles with two decimals.
// - Person height: unit style 1 is feet and inches ("5′ 9″"), 2 centimetres ("175 cm").
// - An absent energy is "--".
// - A workout's goal description is the value and its short unit with no space between them
//   (the tile puts one in after the value part): "5.00km", "30min", "300kcal"; an open goal is
//   "Open" with an empty value part. With the activity type appended: "30min Outdoor Run".
class VGUIFormattingManager {
public:
    explicit VGUIFormattingManager(std::shared_ptr<VGUIUnitManager> units)
        : units_(std::move(units)) {}

    const std::shared_ptr<VGUIUnitManager>& unitManager() const { return units_; }

    static std::string stringWithNumber(double number, int decimalPrecision);
    // A fraction as a whole percent (0.5 → "50%" in English).
    static std::string percentStringWithNumber(double fraction);

    std::string localizationKeyForEnergyBaseKey(const std::string& baseKey) const;
    std::string localizedStringWithActiveEnergy(const std::optional<VTQuantity>& energy,
                                                int unitStyle = 1) const;
    std::string localizedLongActiveEnergyUnitString() const;
    // Energy type 1 is active energy; the wearer's unit either way.
    std::string localizedStringWithEnergyInCalories(double kilocalories, int energyType,
                                                    int unitStyle) const;
    double energyBurnedInUserUnitForCalories(double kilocalories) const;

    // Distance type 1 is walking and running; the unit chosen goes to *usedUnit when given.
    std::string
    localizedNaturalScaleStringWithDistanceInMeters(double metres, int distanceType, int unitStyle,
                                                    std::optional<VTUnit>* usedUnit) const;
    std::string localizedGoalDescriptionForWorkout(const VTWorkout& workout, std::string* valuePart,
                                                   bool appendActivityType) const;
    static std::string localizedShortUnitStringForDistanceUnit(const VTUnit& unit);
    static std::string localizedStringWithPersonHeight(const VTQuantity& height, int unitStyle);

private:
    std::string withUnit(const std::string& number, const VTUnit& unit, int unitStyle) const;

    std::shared_ptr<VGUIUnitManager> units_;
};
