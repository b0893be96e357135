#pragma once

#include "keybag/daemon/LVEnvironment.h"

// Environments for tests that run the daemon's code without its user-switch server: what a
// lone daemon would do (no stakeholders, no switch under way, the platform's personas and
// volumes, a switch goes straight to the reboot step). Tests replace members with fakes.
namespace lockvaultd::testing {

LVSyncBubbleEnvironment standaloneBubbles();
// A data partition without user volumes: nothing to refresh or keep statistics of.
LVUserSessionVolumeEnvironment noVolumes();
// Straight to USRSwitchNow with the record's opaque data.
LVSwitchToUser switchNowDirectly();
LVEnvironment standaloneEnvironment();

} // namespace lockvaultd::testing
