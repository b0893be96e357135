/*
 * Keeps two yes-or-no settings as "1" and "0" in a health store. The store is looked up on every
 * call, so one handed to the shared application later takes over from the fallback.
 */
#include "platform/health/VGUISwitches.h"

#include "platform/health/VGUISharedApplication.h"

namespace {

constexpr const char* kTracking = "VGUIFitnessTrackingEnabled";
constexpr const char* kPresented = "VGUIHasPresentedRingExplanation";

std::shared_ptr<VTHealthStore> store() {
    auto shared = VGUISharedApplication().healthStore();
    return shared ? shared : VTHealthStore::vgui_sharedHealthStoreForSpindra();
}

bool flag(const char* key, bool otherwise) {
    // Only a missing key gives the default; any stored text other than "1" reads as false.
    auto value = store()->setting(key);
    return value ? *value == "1" : otherwise;
}

} // namespace

bool VGUIIsFitnessTrackingEnabled() {
    return flag(kTracking, true);
}
void VGUISetFitnessTrackingEnabled(bool enabled) {
    store()->setSetting(kTracking, enabled ? "1" : "0");
}
bool VGUINeedsActivityRingExplanation() {
    return !VGUIHasPresentedRingExplanation();
}
bool VGUIHasPresentedRingExplanation() {
    return flag(kPresented, false);
}
void VGUISetHasPresentedRingExplanation() {
    store()->setSetting(kPresented, "1");
}
