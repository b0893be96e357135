/*
 * Stores the chosen energy unit as its unit string and reads it back on each call, with no cached
 * copy.
 */
#include "platform/health/VGUIUnitManager.h"

#include "platform/notify/Notify.h"

namespace {
constexpr const char* kEnergyUnitSetting = "VGUIActiveEnergyBurnedUnit";
} // namespace

VTUnit VGUIUnitManager::userActiveEnergyBurnedUnit() const {
    auto stored = store_->setting(kEnergyUnitSetting);
    // A missing or unknown string falls back to kilocalories.
    return stored && *stored == VTUnit::kilojouleUnit().unitString() ? VTUnit::kilojouleUnit()
                                                                     : VTUnit::kilocalorieUnit();
}

bool VGUIUnitManager::setUserActiveEnergyBurnedUnit(const VTUnit& unit) {
    if (!(unit == VTUnit::kilocalorieUnit()) && !(unit == VTUnit::kilojouleUnit()))
        return false;
    // Posted only after a successful write, so listeners who read back find the new unit.
    if (!store_->setSetting(kEnergyUnitSetting, unit.unitString()))
        return false;
    notify_post(kVGUIFitnessUnitPreferencesDidChangeNotification);
    return true;
}
