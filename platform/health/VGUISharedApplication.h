#pragma once

#include "platform/health/VGUIFormattingManager.h"

#include <memory>
#include <mutex>

// The fitness framework's per-process state: the health store the app handed over, its unit
// manager and formatting manager (made with the store).
class VGUISharedApplicationState {
public:
    void setHealthStore(std::shared_ptr<VTHealthStore> store);
    std::shared_ptr<VTHealthStore> healthStore() const;
    // Null until a store was set.
    std::shared_ptr<VGUIUnitManager> unitManager() const;
    std::shared_ptr<VGUIFormattingManager> formattingManager() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<VGUIUnitManager> units_;
    std::shared_ptr<VGUIFormattingManager> formatting_;
};

VGUISharedApplicationState& VGUISharedApplication();
