/*
 * Loads and saves the wearer's characteristics as text settings of the health store. read parses
 * each setting by itself, so one unreadable value leaves only its own field unset. write produces
 * text that read accepts, with an empty string for a field that has no value, so both must use the
 * same keys and units.
 */
#include "platform/health/VTCharacteristics.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr const char* kSex = "VTCharacteristic.biologicalSex";
constexpr const char* kBirth = "VTCharacteristic.dateOfBirth";
constexpr const char* kWeight = "VTCharacteristic.weight";
constexpr const char* kLeanMass = "VTCharacteristic.leanBodyMass";
constexpr const char* kHeight = "VTCharacteristic.height";
constexpr const char* kWheelchair = "VTCharacteristic.wheelchairUse";

// The whole text must be a number: "72kg" is refused because parsing stops before the end.
// from_chars also accepts "inf" and "nan", hence the isfinite test.
std::optional<double> number(VTHealthStore& store, const char* key) {
    auto text = store.setting(key);
    if (!text || text->empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<VTQuantity> amount(VTHealthStore& store, const char* key, const VTUnit& unit) {
    auto value = number(store, key);
    // Zero and negative measurements count as unset.
    if (!value || *value <= 0)
        return std::nullopt;
    return VTQuantity::quantityWithUnit(unit, *value);
}

// A quantity of another dimension is written as empty text, just like a missing one.
std::string text(const std::optional<VTQuantity>& q, const VTUnit& unit) {
    return q && q->isCompatibleWithUnit(unit) ? std::to_string(q->doubleValueForUnit(unit)) : "";
}

} // namespace

VTCharacteristics VTCharacteristics::read(VTHealthStore& store) {
    VTCharacteristics c;
    VTUnit centimetre = *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixCenti);
    // The range is checked before the cast so that only declared enumerators result; a fraction is
    // cut off, so "2.7" reads as 2.
    if (auto sex = number(store, kSex); sex && *sex >= 0 && *sex <= 3)
        c.biologicalSex = VTBiologicalSex(int(*sex));
    if (auto birth = number(store, kBirth))
        c.dateOfBirth = VTActivitySummary::Date(std::chrono::seconds(int64_t(*birth)));
    c.weight = amount(store, kWeight, VTUnit::kilogramUnit());
    c.leanBodyMass = amount(store, kLeanMass, VTUnit::kilogramUnit());
    c.height = amount(store, kHeight, centimetre);
    if (auto use = number(store, kWheelchair); use && *use >= 0 && *use <= 2)
        c.wheelchairUse = VTWheelchairUse(int(*use));
    return c;
}

bool VTCharacteristics::write(VTHealthStore& store) const {
    VTUnit centimetre = *VTUnit::meterUnitWithMetricPrefix(VTUnit::kMetricPrefixCenti);
    std::string birth = dateOfBirth
                            ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                 dateOfBirth->time_since_epoch())
                                                 .count())
                            : "";
    // Stops at the first setting that fails, with the earlier ones already stored. Each stored
    // setting posts its own change notification.
    return store.setSetting(kSex, std::to_string(int(biologicalSex))) &&
           store.setSetting(kBirth, birth) &&
           store.setSetting(kWeight, text(weight, VTUnit::kilogramUnit())) &&
           store.setSetting(kLeanMass, text(leanBodyMass, VTUnit::kilogramUnit())) &&
           store.setSetting(kHeight, text(height, centimetre)) &&
           store.setSetting(kWheelchair, std::to_string(int(wheelchairUse)));
}
