/*
 * Holds the process's health store with the managers built from it. Setting a store replaces all
 * three under one lock, and a null store clears them all.
 */
#include "platform/health/VGUISharedApplication.h"

void VGUISharedApplicationState::setHealthStore(std::shared_ptr<VTHealthStore> store) {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    units_ = store_ ? std::make_shared<VGUIUnitManager>(store_) : nullptr;
    formatting_ = units_ ? std::make_shared<VGUIFormattingManager>(units_) : nullptr;
}

std::shared_ptr<VTHealthStore> VGUISharedApplicationState::healthStore() const {
    std::lock_guard lock(mutex_);
    return store_;
}

std::shared_ptr<VGUIUnitManager> VGUISharedApplicationState::unitManager() const {
    std::lock_guard lock(mutex_);
    return units_;
}

std::shared_ptr<VGUIFormattingManager> VGUISharedApplicationState::formattingManager() const {
    std::lock_guard lock(mutex_);
    return formatting_;
}

VGUISharedApplicationState& VGUISharedApplication() {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* state = new VGUISharedApplicationState();
    return *state;
}
