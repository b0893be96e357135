#pragma once

#include "platform/tube/Service.h"

namespace workspaced {

class WSInstaller;
class WSRegistry;

// The daemon's protocol, one row per endpoint: look-ups on the registry queue, installs on
// the install queue.
platform::tube::Service WSMakeService(WSRegistry& registry, WSInstaller& installer,
                                      std::shared_ptr<platform::dispatch::Queue> installQueue);

} // namespace workspaced
