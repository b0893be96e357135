/*
 * Builds the store's units as text, dimension and factor to the dimension's base, and finds one
 * again from its text. The base units carry factor 1, so a conversion multiplies by one factor and
 * divides by the other.
 */
#include "platform/health/VTUnit.h"

#include <array>

namespace {
constexpr double kKilojoulesPerKilocalorie = 4.184;
} // namespace

VTUnit VTUnit::kilocalorieUnit() {
    return VTUnit("kcal", Dimension::Energy, 1.0);
}
VTUnit VTUnit::kilojouleUnit() {
    // The factor is kilocalories per kilojoule, about 0.239, so 100 kcal divided by it reads as
    // 418.4 kJ.
    return VTUnit("kJ", Dimension::Energy, 1.0 / kKilojoulesPerKilocalorie);
}
VTUnit VTUnit::minuteUnit() {
    return VTUnit("min", Dimension::Time, 60.0);
}
VTUnit VTUnit::secondUnit() {
    return VTUnit("s", Dimension::Time, 1.0);
}
VTUnit VTUnit::countUnit() {
    return VTUnit("count", Dimension::Scalar, 1.0);
}
VTUnit VTUnit::meterUnit() {
    return VTUnit("m", Dimension::Length, 1.0);
}
std::optional<VTUnit> VTUnit::meterUnitWithMetricPrefix(int prefix) {
    switch (prefix) {
    case kMetricPrefixNone:
        return meterUnit();
    case kMetricPrefixCenti:
        return VTUnit("cm", Dimension::Length, 0.01);
    case kMetricPrefixKilo:
        return VTUnit("km", Dimension::Length, 1000.0);
    default:
        // Other prefixes give nothing rather than falling back to metres, which would silently
        // misscale the value.
        return std::nullopt;
    }
}
VTUnit VTUnit::inchUnit() {
    return VTUnit("in", Dimension::Length, 0.0254);
}
VTUnit VTUnit::mileUnit() {
    return VTUnit("mi", Dimension::Length, 1609.344);
}
VTUnit VTUnit::poundUnit() {
    return VTUnit("lb", Dimension::Mass, 0.45359237);
}
VTUnit VTUnit::stoneUnit() {
    // Fourteen pounds: 14 * 0.45359237 = 6.35029318 kg, so the two mass factors agree.
    return VTUnit("st", Dimension::Mass, 6.35029318);
}
VTUnit VTUnit::kilogramUnit() {
    return VTUnit("kg", Dimension::Mass, 1.0);
}

// The match is exact and case-sensitive: "kJ" is found, "kj" is not. The two dereferences below
// rely on the switch above handling centi and kilo; dropping either case there would dereference
// an empty optional.
std::optional<VTUnit> VTUnit::unitFromString(const std::string& text) {
    const std::array<VTUnit, 13> known = {kilocalorieUnit(),
                                          kilojouleUnit(),
                                          minuteUnit(),
                                          secondUnit(),
                                          countUnit(),
                                          meterUnit(),
                                          *meterUnitWithMetricPrefix(kMetricPrefixCenti),
                                          *meterUnitWithMetricPrefix(kMetricPrefixKilo),
                                          inchUnit(),
                                          mileUnit(),
                                          poundUnit(),
                                          stoneUnit(),
                                          kilogramUnit()};
    for (const VTUnit& unit : known)
        if (unit.unitString() == text)
            return unit;
    return std::nullopt;
}
