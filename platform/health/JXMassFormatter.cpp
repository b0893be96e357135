/*
 * Picks stones, pounds or kilograms from the current locale and gives the unit's short name.
 */
#include "platform/health/JXMassFormatter.h"

#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUILocale.h"

#include <unicode/locid.h>

namespace {

JXMassFormatterUnit unitForLocale(bool forPersonMass) {
    icu::Locale locale(platform::JXLocale::currentLocaleIdentifier().c_str());
    std::string region = locale.getCountry();
    // Tested before the metric question, which would otherwise decide for Britain too and never
    // give stones.
    if (forPersonMass && region == "GB")
        return JXMassFormatterUnitStone;
    return VGUICurrentLocaleUsesMetricSystem() ? JXMassFormatterUnitKilogram
                                               : JXMassFormatterUnitPound;
}

} // namespace

// The amount plays no part, so small masses get the same unit as large ones; unit may be null.
std::string JXMassFormatter::unitStringFromKilograms(double, JXMassFormatterUnit* unit) const {
    JXMassFormatterUnit chosen = unitForLocale(forPersonMass_);
    if (unit)
        *unit = chosen;
    switch (chosen) {
    case JXMassFormatterUnitStone:
        return "st";
    case JXMassFormatterUnitPound:
        return "lb";
    default:
        return "kg";
    }
}
