/*
 * Keeps the floor counting switch as a text setting in the health store, preferring the
 * application's store over the process-wide one.
 */
#include "platform/health/WMPedometer.h"

#include "platform/health/VGUISharedApplication.h"

namespace {

constexpr const char* kFloorCounting = "WMPedometerFloorCountingAvailable";

std::shared_ptr<VTHealthStore> store() {
    auto shared = VGUISharedApplication().healthStore();
    return shared ? shared : VTHealthStore::vgui_sharedHealthStoreForSpindra();
}

} // namespace

bool WMPedometer::isFloorCountingAvailable() {
    auto value = store()->setting(kFloorCounting);
    // An unset switch means available; a stored text other than "1" means not.
    return value ? *value == "1" : true;
}

void WMPedometer::setFloorCountingAvailableForFixture(bool available) {
    store()->setSetting(kFloorCounting, available ? "1" : "0");
}
