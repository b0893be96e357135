#pragma once

#include <optional>
#include <string>

// A unit of the health store. Each unit belongs to one dimension and converts to that
// dimension's base (kilocalorie, second, metre, kilogram, count) by a factor.
//
// Units: "kcal", "kJ", "min", "s", "count", "m", "cm", "km", "in", "mi", "lb", "st", "kg".
class VTUnit {
public:
    enum class Dimension { Energy, Time, Length, Mass, Scalar };
    // The prefixes meterUnitWithMetricPrefix takes (5 = centi, 9 = kilo).
    static constexpr int kMetricPrefixNone = 0;
    static constexpr int kMetricPrefixCenti = 5;
    static constexpr int kMetricPrefixKilo = 9;

    static VTUnit kilocalorieUnit();
    static VTUnit kilojouleUnit(); // the other energy unit a wearer may choose
    static VTUnit minuteUnit();
    static VTUnit secondUnit();
    static VTUnit countUnit();
    static VTUnit meterUnit();
    static std::optional<VTUnit> meterUnitWithMetricPrefix(int prefix);
    static VTUnit inchUnit();
    static VTUnit mileUnit();
    static VTUnit poundUnit();
    static VTUnit stoneUnit();
    static VTUnit kilogramUnit();
    // One of the unit strings above; nothing for any other text.
    static std::optional<VTUnit> unitFromString(const std::string& text);

    const std::string& unitString() const { return string_; }
    Dimension dimension() const { return dimension_; }
    // How many base units one of this unit is.
    double factorToBase() const { return factor_; }
    bool operator==(const VTUnit& other) const { return string_ == other.string_; }

private:
    VTUnit(std::string string, Dimension dimension, double factor)
        : string_(std::move(string)), dimension_(dimension), factor_(factor) {}

    std::string string_;
    Dimension dimension_;
    double factor_;
};
