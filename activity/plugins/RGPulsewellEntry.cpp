// The module's entry: the health daemon makes the principal object with itself and keeps it
// for as long as it runs.
#include "activity/plugins/RGPulsewellPlugin.h"

extern "C" __attribute__((visibility("default"))) void* RGPulsewellPluginCreate(void* vitalhost) {
    auto plugin =
        pulsewell::RGPulsewellPlugin::initWithVitalhost(*static_cast<VQVitalhost*>(vitalhost));
    if (!plugin)
        return nullptr;
    static auto* held = new std::shared_ptr<pulsewell::RGPulsewellPlugin>(std::move(plugin));
    return static_cast<VQHealthExtensionsPlugin*>(held->get());
}
