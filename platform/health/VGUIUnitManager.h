#pragma once

#include "platform/health/VTHealthStore.h"

#include <memory>

// The wearer's energy unit (kilocalories unless kilojoules were chosen), kept in the store
// under "VGUIActiveEnergyBurnedUnit" so every process formats alike. A change posts
// kVGUIFitnessUnitPreferencesDidChangeNotification through the hub.
class VGUIUnitManager {
public:
    explicit VGUIUnitManager(std::shared_ptr<VTHealthStore> store) : store_(std::move(store)) {}

    VTUnit userActiveEnergyBurnedUnit() const;
    // Only kcal and kJ are energy units a wearer chooses; false for any other.
    bool setUserActiveEnergyBurnedUnit(const VTUnit& unit);

private:
    std::shared_ptr<VTHealthStore> store_;
};

inline constexpr const char* kVGUIFitnessUnitPreferencesDidChangeNotification =
    "com.velbin.vigorui.unitPreferencesDidChange";
